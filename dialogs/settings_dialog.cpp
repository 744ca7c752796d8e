#include "settings_dialog.h"
SettingsDialog::SettingsDialog(imu*, QWidget* parent) : QDialog(parent) {}
