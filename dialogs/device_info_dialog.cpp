#include "device_info_dialog.h"
DeviceInfoDialog::DeviceInfoDialog(imu*, QWidget* parent) : QDialog(parent) {}
