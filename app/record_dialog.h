#pragma once
// Asks where to record: a CSV file of the decoded data and, optionally, the raw
// bytes as read from the port.

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

class RecordDialog : public QDialog {
    Q_OBJECT
public:
    explicit RecordDialog(QWidget* parent = nullptr);

    // Proposes the usual file names in this folder (the home folder when empty).
    void setFolder(const QString& folder);
    QString csvPath() const;
    QString rawPath() const;  // empty unless "Record raw bytes" is checked

public slots:
    void accept() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void browseCsv();
    void browseRaw();
    void updateState();
    void retranslate();

    QLabel* csvLabel;
    QLineEdit* csvEdit;
    QPushButton* csvBrowse;
    QCheckBox* rawCheck;
    QLineEdit* rawEdit;
    QPushButton* rawBrowse;
    QDialogButtonBox* buttons;
};
