#include "magneto_calibration_dialog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QTimer>
#include <QVector3D>

#include <exception>

#include <boost/system/system_error.hpp>

#include "calibration_presenter.h"
#include "dialogs/busy_cursor.h"
#include "driver/ImuDriver.h"
#include "ellipsoid_fit.h"
#include "quality_metrics.h"
#include "sample_file.h"
#include "ui_magneto_calibration_dialog.h"

namespace {

constexpr int SAMPLE_INTERVAL_MS = 200;
constexpr std::size_t MIN_SAMPLES_FOR_VIEW = 20;  // the view shows a fit above this
constexpr unsigned int BLOCK_BYTES = 128;
constexpr unsigned int BLOCK_TAIL = 96;

}  // namespace

MagnetoCalibrationDialog::MagnetoCalibrationDialog(imu* device, QWidget* parent,
                                                   unsigned short prevMask)
    : QDialog(parent),
      form(new Ui_MagnetoCalibrationDialog),
      device(device),
      sampleTimer(new QTimer(this)),
      prevMask(prevMask) {
    form->setupUi(this);

    connect(form->push_close, &QPushButton::clicked, this, &MagnetoCalibrationDialog::onCloseClicked);
    connect(form->push_start_calib, &QPushButton::clicked, this,
            &MagnetoCalibrationDialog::startCalibration);
    connect(form->push_stop_calib, &QPushButton::clicked, this,
            &MagnetoCalibrationDialog::stopCalibration);
    connect(form->push_apply_calib, &QPushButton::clicked, this,
            &MagnetoCalibrationDialog::applyCalibration);
    connect(form->push_save_device, &QPushButton::clicked, this, &MagnetoCalibrationDialog::saveDevice);
    connect(sampleTimer, &QTimer::timeout, this, &MagnetoCalibrationDialog::updateMagData);
    connect(form->push_export_samples, &QPushButton::clicked, this, &MagnetoCalibrationDialog::exportSamples);
    connect(form->push_import_samples, &QPushButton::clicked, this, &MagnetoCalibrationDialog::importSamples);

    sampleTimer->start(SAMPLE_INTERVAL_MS);
    form->push_save_device->setEnabled(false);
    samples.clear();
    qDebug() << "Mask:" << prevMask;
}

MagnetoCalibrationDialog::~MagnetoCalibrationDialog() {
    delete form;
}

Eigen::Matrix3f MagnetoCalibrationDialog::fitEllipsoidGN(
    const std::vector<std::array<float, 3>>& samples, Eigen::Vector3f& bias) {
    return magcal::fitEllipsoidGN(samples, bias);
}

void MagnetoCalibrationDialog::computeQualityMetrics(
    const std::vector<std::array<float, 3>>& samples, const Eigen::Vector3f& bias,
    const Eigen::Matrix3f& U, float& avg, float& std) {
    magcal::qualityMetrics(samples, bias, U, avg, std);
    if (samples.empty()) return;
    form->avgNormLineEdit->setText(QString::number(avg, 'f', 4));
    form->stdDevLineEdit->setText(QString::number(std, 'f', 4));
    form->samplesLineEdit->setText(QString::number(static_cast<int>(samples.size())));
    form->qualityLineEdit->setText(qualityLabel(std));
}

QString MagnetoCalibrationDialog::qualityLabel(float std) {
    switch (magcal::gradeFor(std)) {
    case magcal::Grade::Good:
        return tr("Good");
    case magcal::Grade::Acceptable:
        return tr("Acceptable");
    case magcal::Grade::Bad:
        break;
    }
    return tr("Bad");
}

void MagnetoCalibrationDialog::log(const QString& line) {
    form->plainTextEdit->appendPlainText(line);
}

// No driver error may reach the event loop: it becomes a line of the log.
template <typename F> void MagnetoCalibrationDialog::guarded(F&& body) {
    try {
        body();
    } catch (const boost::system::system_error& e) {
        log(tr("Serial error: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (const std::exception& e) {
        log(tr("Device error: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

void MagnetoCalibrationDialog::takeResult(const magcal::CalibrationResult& r) {
    result = r;
    haveResult = true;
    bias = r.bias;
    ellipsoid = r.A;
    correction = r.U;
    scale = r.scale();
    updateApplyEnabled();
}

void MagnetoCalibrationDialog::updateApplyEnabled() {
    form->push_apply_calib->setEnabled(!loading && (!haveResult || result.applicable()));
}

qint64 MagnetoCalibrationDialog::collectionElapsed() const {
    return collecting ? collectionClock.elapsed() : collectedForMs;
}

// The fields follow the live fit, so they always show what Apply would send.
void MagnetoCalibrationDialog::refitAndShow() {
    if (samples.size() <= MIN_SAMPLES_FOR_VIEW) {
        form->openGLSphere->setSamples({}, {});
        if (collecting) CalibrationPresenter::showCollecting(*form, static_cast<int>(samples.size()), collectionElapsed());
        return;
    }
    takeResult(magcal::calibrate(samples));
    CalibrationPresenter::show(*form, result, collectionElapsed());
    std::vector<QVector3D> corrected;
    corrected.reserve(samples.size());
    for (const auto& p : samples) {
        const Eigen::Vector3f q = correction * (Eigen::Vector3f(p[0], p[1], p[2]) - bias);
        corrected.emplace_back(q[0], q[1], q[2]);
    }
    form->openGLSphere->setSamples({}, corrected);
}

void MagnetoCalibrationDialog::onCloseClicked() {
    qDebug() << "Close button clicked. Restoring outputs with prevMask =" << prevMask;
    close();
}

void MagnetoCalibrationDialog::on_push_close_clicked() {}

// Every way out (Close, the window's close button, Escape) passes here.
void MagnetoCalibrationDialog::done(int result) {
    if (loading) {
        closeRequested = true;
        pendingResult = result;
        return;
    }
    restoreOutputs();
    QDialog::done(result);
}

void MagnetoCalibrationDialog::restoreOutputs() {
    if (outputsRestored || !device) return;
    outputsRestored = true;
    guarded([&] {
        BusyCursor busy;
        device->setOutputs(prevMask);
    });
}

void MagnetoCalibrationDialog::startCalibration() {
    samples.clear();
    collecting = true;
    collectionClock.start();
    log(tr("Calibration started..."));
    form->openGLSphere->setSamples({}, {});
    // An earlier result must not stay on show (or be applied) during a new collection.
    takeResult(magcal::CalibrationResult{});
    CalibrationPresenter::showCollecting(*form, 0, 0);
}

void MagnetoCalibrationDialog::stopCalibration() {
    guarded([&] { stopAndReport(); });
}

void MagnetoCalibrationDialog::stopAndReport() {
    if (collecting) collectedForMs = collectionClock.elapsed();
    collecting = false;
    log(tr("Calibration stopped."));
    if (samples.empty()) {
        log(tr("No samples collected!"));
        return;
    }
    takeResult(magcal::calibrate(samples));
    CalibrationPresenter::show(*form, result, collectedForMs);
    log(tr("Final Quality: avg|p|=%1, std|p|=%2, N=%3, %4")
            .arg(QString::number(result.mean, 'g', 6), QString::number(result.std, 'g', 6),
                 QString::number(static_cast<int>(samples.size())), CalibrationPresenter::gradeText(result)));
}

void MagnetoCalibrationDialog::updateMagData() {
    if (!device || !collecting) return;
    guarded([&] {
        const std::vector<float> raw = device->getMagneticFieldRaw();
        if (raw.size() < 3) return;
        samples.push_back({raw[0], raw[1], raw[2]});
        refitAndShow();
    });
}

void MagnetoCalibrationDialog::applyCalibration() {
    if (haveResult && !result.applicable()) {
        log(tr("A result graded Bad is not applied."));
        return;
    }
    float offset[3] = {-bias[0], -bias[1], -bias[2]};
    float matrix[9];
    for (int i = 0; i < 9; ++i) matrix[i] = correction.data()[i];  // column-major

    bool ok = false;
    guarded([&] {
        if (!device) return;
        BusyCursor busy;
        ok = device->setMagneticFieldCalibrationData(offset, matrix);
    });
    if (!ok) {
        log(tr("Failed to apply calibration to device."));
        form->push_save_device->setEnabled(false);
        return;
    }
    QString line = tr("Applied calibration: Bias = [%1, %2, %3], "
                      "L = [%4, %5, %6, %7, %8, %9, %10, %11, %12]");
    for (float v : offset) line = line.arg(QString::number(v, 'f', 4));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) line = line.arg(QString::number(correction(row, col), 'E', 4));
    log(line);
    form->push_save_device->setEnabled(true);
}

void MagnetoCalibrationDialog::saveDevice() {
    bool ok = false;
    guarded([&] {
        if (!device) return;
        BusyCursor busy;
        ok = device->saveSettings();
    });
    log(ok ? tr("Calibration saved to device flash.") : tr("Failed to save calibration to device."));
}

void MagnetoCalibrationDialog::on_pushButton_clicked() {
    if (!device || collecting || loading) return;
    setLoadingState(true);
    guarded([&] { loadFromDevice(); });
    setLoadingState(false);
    if (closeRequested) done(pendingResult);
}

// While a load runs, the buttons that would start another device exchange or
// change the samples under it are off; Close stays live and ends the load.
void MagnetoCalibrationDialog::setLoadingState(bool on) {
    loading = on;
    if (on) saveWasEnabled = form->push_save_device->isEnabled();
    for (QPushButton* b : {form->push_start_calib, form->push_stop_calib, form->pushButton,
                           form->push_apply_calib, form->push_import_samples})
        b->setEnabled(!on);
    form->push_save_device->setEnabled(on ? false : saveWasEnabled);
    updateApplyEnabled();
}

void MagnetoCalibrationDialog::loadFromDevice() {
    BusyCursor busy;
    device->loadSettings();
    const unsigned short remembered = device->getOutputs();
    device->setOutputs(0);

    const unsigned int total = device->getCalibrationDataSize();
    log(tr("Reading %1 bytes ...").arg(total));
    if (total == 0) {
        log(tr("The device has no recorded samples."));
        device->setOutputs(remembered);
        return;
    }

    std::vector<float> buffer;
    for (unsigned int start = 0;;) {
        const unsigned int end = start + BLOCK_BYTES;
        const unsigned int second = end <= total ? end : total + BLOCK_TAIL - end;
        const std::vector<float> block = device->getCalibrationData(start, second);
        buffer.insert(buffer.end(), block.begin(), block.end());
        log(tr("Reading block %1").arg(start));
        if (block.empty()) log(tr(" Read failed"));
        QCoreApplication::processEvents();
        // The outputs are restored by the close itself.
        if (closeRequested) return;
        // end < start: the offset wrapped past 2^32 on a size near the limit.
        if (end >= total || end < start) break;
        start = end;
    }
    log(tr("Data load successful from device: %1 points").arg(buffer.size() / 3));

    samples.clear();
    collectedForMs = -1;
    samples.reserve(buffer.size() / 3);
    for (std::size_t i = 0; i + 2 < buffer.size(); i += 3)
        samples.push_back({buffer[i], buffer[i + 1], buffer[i + 2]});
    refitAndShow();
    stopAndReport();
    device->setOutputs(remembered);
}

void MagnetoCalibrationDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        form->retranslateUi(this);
        // The fields keep their contents; the labels were emptied by the form.
        if (collecting && samples.size() <= MIN_SAMPLES_FOR_VIEW)
            CalibrationPresenter::showCollectingLabels(*form, static_cast<int>(samples.size()), collectionElapsed());
        else if (haveResult && !samples.empty())
            CalibrationPresenter::showLabels(*form, result, collectionElapsed());
    }
    QDialog::changeEvent(event);
}
