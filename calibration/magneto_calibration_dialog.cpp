#include "magneto_calibration_dialog.h"
MagnetoCalibrationDialog::MagnetoCalibrationDialog(imu*, QWidget* parent, unsigned short)
    : QDialog(parent) {}
