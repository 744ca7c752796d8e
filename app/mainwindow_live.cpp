// The update thread: fresh measurements to label texts, and the data rate.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <cstdint>
#include <limits>

#include "app/plot_choice.h"
#include "app/spoken_value.h"
#include "driver/imu_driver.h"
#include "session/link_supervisor.h"

namespace {
// Upper bound of one sleep between passes; keeps the rate tick near one second
// and the stop request answered quickly when no frames arrive.
constexpr int IDLE_WAIT_MS = 50;
constexpr int LABEL_INTERVAL_MS = 100;
}

QString MainWindow::formatValues(const std::vector<float>& values) {
    QString text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) text += QLatin1String(", ");
        text += QStringLiteral("%1").arg(double(values[i]), 0, 'g', -1);
    }
    return text;
}

// Update thread. Each getter reports a value once per arrival; the labels show
// the newest of them about ten times a second, which is as fast as anyone reads
// numbers (at 1000 Hz a text per value would flood the GUI thread). The rate
// still counts every quaternion, or every data frame when none carries one. Between passes the thread sleeps until the
// driver has decoded another frame.
void MainWindow::updateImuData() {
    using Text = void (MainWindow::*)(QString);
    struct Shown {
        Text signal;
        std::vector<float> newest;
    };
    Shown shown[] = {{&MainWindow::DataQuaternionWrite, {}}, {&MainWindow::DataEulerWrite, {}},
                     {&MainWindow::DataAccelerationWrite, {}}, {&MainWindow::DataAngularRateWrite, {}},
                     {&MainWindow::DataMagneticFieldWrite, {}}, {&MainWindow::DataCovarianceWrite, {}},
                     {&MainWindow::DataPressureWrite, {}}};
    enum { QUATERNION, EULER, ACCELERATION, RATES, FIELD, COVARIANCE, PRESSURE };
    const auto keep = [&shown](int which, std::vector<float> value) {
        if (!value.empty()) shown[which].newest = std::move(value);
    };
    // The plot keeps every measurement (angles come by the quaternion signal).
    using Measurement = RpyPlotter::Measurement;
    const auto plot = [this](Measurement m, const std::vector<float>& v) {
        if (v.empty()) return;
        plotChoice->take(m, v[0], v.size() > 1 ? v[1] : 0.0f, v.size() > 2 ? v[2] : 0.0f);
    };
    QElapsedTimer sinceLabels;
    bool quiet = false;  // the last wait ended without a frame
    std::uint64_t framesSeen = 0;
    imuDevice->waitForNewFrame(&framesSeen, 0);
    std::uint64_t framesAtTick = framesSeen;
    std::uint64_t quaternionsCounted = imuDevice->quaternionsDecoded();
    while (!stopUpdates.load()) {
        std::vector<float> quaternion = imuDevice->getQuaternion();
        if (!quaternion.empty()) {
            // The label shows the newest value only, but the rate counts every
            // quaternion: one read can bring several frames at once.
            const std::uint64_t decoded = imuDevice->quaternionsDecoded();
            frameCount += static_cast<int>(decoded - quaternionsCounted);
            quaternionsCounted = decoded;
            plotChoice->noteSeen(Measurement::Angles);
            keep(QUATERNION, std::move(quaternion));
        }
        keep(EULER, imuDevice->getEuler());
        std::vector<float> accelerations = imuDevice->getAccelerations();
        plot(Measurement::LinearAcceleration, accelerations);
        keep(ACCELERATION, std::move(accelerations));
        std::vector<float> rates = imuDevice->getRates();
        plot(Measurement::AngularRate, rates);
        keep(RATES, std::move(rates));
        std::vector<float> field = imuDevice->getMagneticField();
        plot(Measurement::MagneticField, field);
        keep(FIELD, std::move(field));
        keep(COVARIANCE, imuDevice->getCovariances());
        const float pressure = imuDevice->getAltitude();
        if (!(pressure > std::numeric_limits<float>::max())) {
            plot(Measurement::Pressure, {pressure});
            keep(PRESSURE, {pressure});
        }

        // When the stream pauses or ends, what is held back is shown at once.
        if (quiet || !sinceLabels.isValid() || sinceLabels.elapsed() >= LABEL_INTERVAL_MS) {
            bool any = false;
            for (Shown& s : shown) {
                if (s.newest.empty()) continue;
                emit(this->*s.signal)(formatValues(s.newest));
                s.newest.clear();
                any = true;
            }
            if (any) sinceLabels.start();
        }

        if (rateTimer.elapsed() > 999) {
            const int count = frameCount;
            frameCount = 0;
            const std::uint64_t frames = framesSeen - framesAtTick;
            framesAtTick = framesSeen;
            rateTimer.restart();
            // Without quaternions the data frames tell the rate.
            if (count == 0 && frames != 0)
                emit dataRateWrite(tr("Receiving %1 frames/s").arg(frames));
            else
                emit dataRateWrite(tr("Receiving %1 Hz").arg(count));
        }
        quiet = !imuDevice->waitForNewFrame(&framesSeen, IDLE_WAIT_MS);
    }
}

// A value still on its way after its output was switched off is not shown.
bool MainWindow::outputShown(int bit) const {
    const int known = link->knownOutputs();
    return known < 0 || (known & (1 << bit));
}

void MainWindow::QuaternionWrite(QString text) {
    if (outputShown(imu::OUT_QUATERNION)) spokenvalue::show(ui->label_quat, text);
}
void MainWindow::EulerWrite(QString text) {
    if (outputShown(imu::OUT_EULER_ANGLES)) spokenvalue::show(ui->label_euler, text);
}
void MainWindow::AccelerationWrite(QString text) {
    if (outputShown(imu::OUT_LINEAR_ACCELERATIONS)) spokenvalue::show(ui->label_linAcceleration, text);
}
void MainWindow::AngularRateWrite(QString text) {
    if (outputShown(imu::OUT_ANGULAR_RATES)) spokenvalue::show(ui->label_angularRate, text);
}
void MainWindow::MagneticFieldWrite(QString text) {
    if (outputShown(imu::OUT_MAGNETIC_FIELD)) spokenvalue::show(ui->label_magfield, text);
}
void MainWindow::CovarianceWrite(QString text) {
    if (outputShown(imu::OUT_COVARIANCE)) spokenvalue::show(ui->label_covariance, text);
}
void MainWindow::PressureWrite(QString text) {
    if (outputShown(imu::OUT_PRESSURE)) spokenvalue::show(ui->label_pressure, text);
}
