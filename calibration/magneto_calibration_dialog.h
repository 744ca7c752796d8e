#pragma once
// Magnetometer calibration: collects raw samples (or downloads the device's own),
// fits an ellipsoid, grades it, and writes the correction to the device.
// GUI thread only; every device call blocks it.

#include <QDialog>
#include <QString>

#include <array>
#include <vector>

#include <QElapsedTimer>

#include <Eigen/Core>

#include "calibration_result.h"

class imu;
class QTimer;
class Ui_MagnetoCalibrationDialog;

class MagnetoCalibrationDialog : public QDialog {
    Q_OBJECT
public:
    MagnetoCalibrationDialog(imu* device, QWidget* parent, unsigned short prevMask);
    ~MagnetoCalibrationDialog() override;

    Eigen::Matrix3f fitEllipsoidGN(const std::vector<std::array<float, 3>>& samples,
                                   Eigen::Vector3f& bias);
    void computeQualityMetrics(const std::vector<std::array<float, 3>>& samples,
                               const Eigen::Vector3f& bias, const Eigen::Matrix3f& U,
                               float& avg, float& std);
    static QString qualityLabel(float std);

    // Read-only state, for tests and screenshots.
    bool isCollecting() const { return collecting; }
    const std::vector<std::array<float, 3>>& collectedSamples() const { return samples; }
    Eigen::Vector3f fittedBias() const { return bias; }
    Eigen::Matrix3f correctionMatrix() const { return correction; }
    // The result the fields show and Apply sends; null before any fit.
    const magcal::CalibrationResult* currentResult() const { return haveResult ? &result : nullptr; }

    // What Export Samples... and Import Samples... do once a file is chosen.
    bool exportSamplesTo(const QString& path);
    bool importSamplesFrom(const QString& path);

    void done(int result) override;

private slots:
    void onCloseClicked();
    void startCalibration();
    void stopCalibration();
    void updateMagData();
    void applyCalibration();
    void saveDevice();
    void on_pushButton_clicked();
    void on_push_close_clicked();
    void exportSamples();
    void importSamples();

protected:
    void changeEvent(QEvent* event) override;

private:
    void log(const QString& line);
    void refitAndShow();
    void stopAndReport();
    void loadFromDevice();
    void restoreOutputs();
    void setLoadingState(bool on);
    void takeResult(const magcal::CalibrationResult& r);
    void updateApplyEnabled();
    qint64 collectionElapsed() const;
    QString chooseFile(bool save);
    template <typename F> void guarded(F&& body);

    Ui_MagnetoCalibrationDialog* form;
    imu* device;
    QTimer* sampleTimer;
    unsigned short prevMask;
    bool collecting = false;
    std::vector<std::array<float, 3>> samples;
    Eigen::Vector3f bias = Eigen::Vector3f::Zero();
    Eigen::Vector3f scale = Eigen::Vector3f::Ones();
    Eigen::Matrix3f ellipsoid = Eigen::Matrix3f::Identity();
    Eigen::Matrix3f correction = Eigen::Matrix3f::Identity();

    bool outputsRestored = false;
    // A close asked for during a load waits until the load has stopped, so the
    // load cannot overwrite the restored outputs afterwards.
    bool loading = false;
    bool closeRequested = false;
    int pendingResult = QDialog::Rejected;
    bool saveWasEnabled = false;

    // No result: Apply sends the neutral correction. With one, Apply sends exactly
    // it, and only when it is not graded Bad.
    bool haveResult = false;
    magcal::CalibrationResult result;
    QElapsedTimer collectionClock;
    qint64 collectedForMs = -1;  // the last collection's length; -1 for loaded samples
};
