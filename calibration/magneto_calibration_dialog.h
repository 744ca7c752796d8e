#pragma once
// Placeholder until the calibration dialog lands; keeps the constructor the window uses.
#include <QDialog>
class imu;

class MagnetoCalibrationDialog : public QDialog {
    Q_OBJECT
public:
    MagnetoCalibrationDialog(imu* device, QWidget* parent, unsigned short prevMask);
};
