#pragma once
// Placeholder until the dialog lands; keeps the constructor the window uses.
#include <QDialog>
class imu;

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(imu* device, QWidget* parent);
};
