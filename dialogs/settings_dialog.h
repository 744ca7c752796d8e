#pragma once
// Reads and writes the connected device's data rate, baud rate and output mask
// through the device session; the dialog only shows what the session reports.
// Save writes only what the user changed; profiles save what the device has and
// apply a file after showing what it would change.

#include <QDialog>

#include <functional>
#include <vector>

#include "profile/profile_applier.h"
#include "profile/profile_diff.h"
#include "session/device_task.h"

class DeviceSession;
class DeviceWorkPanel;
class QComboBox;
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

    // The file halves of Save Profile… and Load Profile…, after the file dialog.
    // False when nothing was written or started.
    bool saveProfileTo(const QString& path);
    bool loadProfileFrom(const QString& path);

    // Ends any pending device work with the dialog.
    void done(int result) override;

    // The speeds the baud list offers, slowest first: those Connect tries.
    static std::vector<unsigned int> offeredBaudRates();
    // What a save wrote, then that it went to the flash, in the current language.
    static QString savedText(const std::vector<profile::Setting>& written);

signals:
    // A save (or an applied profile) reached the device's flash; the dialog has closed.
    void settingsSaved(const std::vector<profile::Setting>& written);

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void onSaveClicked();
    void onFactoryClicked();
    void onCancelClicked();
    void onSaveProfileClicked();
    void onLoadProfileClicked();
    void onPresetChanged(int index);
    void updateCapacityNote();
    void onSessionFinished(const SessionReply& reply);
    void onApplierFinished(const ProfileApplier::Result& result);

private:
    enum class Pending { None, Read, Save, Factory, Profile, Flash };
    void populateCombosIfEmpty();
    void startRead();
    void showRead(const SessionReply& reply);
    void showSaved(const ProfileApplier::Result& result);
    void showProfileApplied(const ProfileApplier::Result& result);
    void showFlashed(const SessionReply& reply);
    bool reportApplierFailure(const ProfileApplier::Result& result);
    void showReverted(const SessionReply& reply);
    void begin(Pending what, quint64 ticket);
    void updateButtons();
    void reportSerialError(const QString& text);
    unsigned short buildOutputsMask() const;
    void applyOutputsMask(unsigned short mask);
    bool parseRate(unsigned short& rate) const;
    bool parseBaud(unsigned int& baud) const;
    void showDeviceValue(QComboBox* combo, unsigned int value, const QString& listed, const QString& unlisted);
    void retranslateDeviceValues();
    static QString writtenText(const std::vector<profile::Setting>& written);
    bool confirmOverload(unsigned short outputs, unsigned short rate, unsigned int& baud);
    QString profileErrorText(const profile::ProfileError& e, const QString& path) const;
    void warn(const QString& title, const QString& text);
    void addCapacityNote();

    Ui::SettingsDialog* ui;
    QLabel* capacityNote = nullptr;
    DeviceSession* session;
    DeviceWorkPanel* workPanel;
    ProfileApplier* applier = nullptr;
    Pending pending = Pending::None;
    quint64 ticket = 0;
    bool settingsRead = false;
    // What the device reported in the last read: Save compares the form with it.
    profile::DeviceValues reported;
    unsigned int reportedSerial = 0;
    unsigned short reportedFirmware = 0, reportedHardware = 0;
    unsigned int requestedBaud = 0;
    std::vector<profile::Setting> written;  // by the save or profile under way
};
