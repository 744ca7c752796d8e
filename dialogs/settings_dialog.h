#pragma once
// Reads and writes the connected device's data rate, baud rate and output mask
// through the device session; the dialog only shows what the session reports.

#include <QDialog>

#include <functional>

class DeviceSession;
class DeviceWorkPanel;
class QEvent;
class QLabel;
struct SessionReply;
namespace Ui {
class SettingsDialog;
}

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // session is borrowed and may be null.
    SettingsDialog(DeviceSession* session, QWidget* parent);
    ~SettingsDialog() override;

    // Runs step and turns a serial error or any other standard exception into a
    // critical box parented to parent, shown at once or from the event loop
    // (showLater). Returns false when it caught one.
    static bool runReportingSerialErrors(QWidget* parent, const std::function<void()>& step,
                                         bool showLater = false);

    // Ends any pending device work with the dialog.
    void done(int result) override;

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void onSaveClicked();
    void onFactoryClicked();
    void onCancelClicked();
    void onPresetChanged(int index);
    void updateCapacityNote();
    void onSessionFinished(const SessionReply& reply);

private:
    enum class Pending { None, Read, Save, Factory };
    void populateCombosIfEmpty();
    void startRead();
    void showRead(const SessionReply& reply);
    void showSaved(const SessionReply& reply);
    void showReverted(const SessionReply& reply);
    void begin(Pending what, quint64 ticket);
    void updateButtons();
    void reportSerialError(const QString& text);
    unsigned short buildOutputsMask() const;
    void applyOutputsMask(unsigned short mask);
    bool parseRate(unsigned short& rate) const;
    bool parseBaud(unsigned int& baud) const;
    void warn(const QString& title, const QString& text);
    void addCapacityNote();

    Ui::SettingsDialog* ui;
    QLabel* capacityNote = nullptr;
    DeviceSession* session;
    DeviceWorkPanel* workPanel;
    Pending pending = Pending::None;
    quint64 ticket = 0;
    bool settingsRead = false;
    unsigned int requestedBaud = 0;
};
