#pragma once
#include <QDialog>

QT_BEGIN_NAMESPACE
namespace Ui {
class HelpDialog;
}
QT_END_NAMESPACE

// The built-in user guide. Static content; follows language changes.
class HelpDialog : public QDialog {
    Q_OBJECT
public:
    explicit HelpDialog(QWidget* parent = nullptr);
    ~HelpDialog() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void setupHelpContent();
    QString keyboardSection() const;

    Ui::HelpDialog* ui;
};
