#pragma once
// Shows the connected device's identity and configuration, read through the device
// session when the dialog opens and again 500 ms after each read has ended. A read
// that fails keeps the last values on show.

#include <QDialog>

class DeviceSession;
class DeviceWorkPanel;
class QEvent;
class QShowEvent;
class QTimer;
struct SessionReply;
namespace Ui {
class DeviceInfoDialog;
}

class DeviceInfoDialog : public QDialog {
    Q_OBJECT
public:
    // session is borrowed and may be null.
    DeviceInfoDialog(DeviceSession* session, QWidget* parent);
    ~DeviceInfoDialog() override;

    void done(int result) override;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void onCloseClicked();
    void updateFromDevice();
    void onSessionFinished(const SessionReply& reply);

private:
    void cancelPending();

    Ui::DeviceInfoDialog* ui;
    DeviceSession* session;
    QTimer* refreshTimer;
    DeviceWorkPanel* workPanel;
    quint64 ticket = 0;
    bool ended = false;
    bool askedOnce = false;
};
