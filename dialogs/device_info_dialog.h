#pragma once
// Shows the connected device's identity and configuration, refreshed twice a
// second while open. Runs on the GUI thread; each refresh blocks it for one
// parameter read.

#include <QDialog>

class imu;
class QEvent;
class QShowEvent;
class QTimer;
namespace Ui {
class DeviceInfoDialog;
}

class DeviceInfoDialog : public QDialog {
    Q_OBJECT
public:
    // device is borrowed and may be null.
    DeviceInfoDialog(imu* device, QWidget* parent);
    ~DeviceInfoDialog() override;

    void done(int result) override;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void onCloseClicked();
    void updateFromDevice();

private:
    Ui::DeviceInfoDialog* ui;
    imu* driver;
    QTimer* refreshTimer;
    bool filled = false;  // the fields show values read once
};
