#pragma once
// Placeholder until the dialog lands; keeps the constructor the window uses.
#include <QDialog>
class imu;

class DeviceInfoDialog : public QDialog {
    Q_OBJECT
public:
    DeviceInfoDialog(imu* device, QWidget* parent);
};
