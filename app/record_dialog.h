#pragma once
// Asks where to record: a file of the decoded data, CSV or MCAP (ROS 2 messages,
// chosen by the format box or by a name ending in .mcap), and, optionally, the
// raw bytes as read from the port.

#include <QDialog>

class QCheckBox;
class QComboBox;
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
    // The decoded data's file; a name ending in .mcap records MCAP.
    QString csvPath() const;
    QString rawPath() const;  // empty unless "Record raw bytes" is checked

public slots:
    void accept() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void browseCsv();
    void formatChosen();
    void followPath();
    void browseRaw();
    void updateState();
    void retranslate();

    QLabel* formatLabel;
    QComboBox* formatBox;
    QLabel* csvLabel;
    QLineEdit* csvEdit;
    QPushButton* csvBrowse;
    QCheckBox* rawCheck;
    QLineEdit* rawEdit;
    QPushButton* rawBrowse;
    QDialogButtonBox* buttons;
};
