#pragma once
#include <QDialog>

class QPushButton;

QT_BEGIN_NAMESPACE
namespace Ui {
class AboutDialog;
}
QT_END_NAMESPACE

// Name, version, rights notice, logo and the maker's contact details, and the
// OpenGL renderer the window draws with once it is told.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

    // GL_RENDERER (empty when none was found), whether it rasterises in
    // software, and the most frames a second the 3D view draws with it.
    void setRenderer(const QString& renderer, bool software, double maxFramesPerSecond);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUiTexts();
    QString rendererText() const;

    Ui::AboutDialog* ui;
    QPushButton* closeButton = nullptr;
    bool rendererKnown_ = false;  // the line stays hidden until the window sets it
    QString renderer_;
    bool software_ = false;
    double maxFramesPerSecond_ = 0.0;
};
