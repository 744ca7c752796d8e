// The update thread: fresh measurements to label texts, and the data rate.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <cstdint>
#include <limits>

#include "driver/ImuDriver.h"

namespace {
// Upper bound of one sleep between passes; keeps the rate tick near one second
// and the stop request answered quickly when no frames arrive.
constexpr int IDLE_WAIT_MS = 50;
}

QString MainWindow::formatValues(const std::vector<float>& values) {
    QString text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) text += QLatin1String(", ");
        text += QStringLiteral("%1").arg(double(values[i]), 0, 'g', -1);
    }
    return text;
}

// Update thread. Each getter reports a value once per arrival, so every pass
// shows exactly what is new; between passes the thread sleeps until the driver
// has decoded another frame.
void MainWindow::updateImuData() {
    std::uint64_t framesSeen = 0;
    std::uint64_t quaternionsCounted = imuDevice->quaternionsDecoded();
    while (!stopUpdates.load()) {
        const std::vector<float> quaternion = imuDevice->getQuaternion();
        if (!quaternion.empty()) {
            emit DataQuaternionWrite(formatValues(quaternion));
            // The label shows the newest value only, but the rate counts every
            // quaternion: one read can bring several frames at once.
            const std::uint64_t decoded = imuDevice->quaternionsDecoded();
            frameCount += static_cast<int>(decoded - quaternionsCounted);
            quaternionsCounted = decoded;
            dataReceived = true;
        }
        const std::vector<float> euler = imuDevice->getEuler();
        if (!euler.empty()) emit DataEulerWrite(formatValues(euler));
        const std::vector<float> accelerations = imuDevice->getAccelerations();
        if (!accelerations.empty()) emit DataAccelerationWrite(formatValues(accelerations));
        const std::vector<float> rates = imuDevice->getRates();
        if (!rates.empty()) emit DataAngularRateWrite(formatValues(rates));
        const std::vector<float> field = imuDevice->getMagneticField();
        if (!field.empty()) emit DataMagneticFieldWrite(formatValues(field));
        const std::vector<float> covariances = imuDevice->getCovariances();
        if (!covariances.empty()) emit DataCovarianceWrite(formatValues(covariances));
        const float pressure = imuDevice->getAltitude();
        if (!(pressure > std::numeric_limits<float>::max())) emit DataPressureWrite(formatValues({pressure}));

        if (rateTimer.elapsed() > 999) {
            const int count = frameCount;
            frameCount = 0;
            rateTimer.restart();
            emit dataRateWrite(tr("Receiving %1 Hz").arg(count));
        }
        updatePasses.fetch_add(1);
        imuDevice->waitForNewFrame(&framesSeen, IDLE_WAIT_MS);
    }
}

void MainWindow::QuaternionWrite(QString text) { ui->label_quat->setText(text); }
void MainWindow::EulerWrite(QString text) { ui->label_euler->setText(text); }
void MainWindow::AccelerationWrite(QString text) { ui->label_linAcceleration->setText(text); }
void MainWindow::AngularRateWrite(QString text) { ui->label_angularRate->setText(text); }
void MainWindow::MagneticFieldWrite(QString text) { ui->label_magfield->setText(text); }
void MainWindow::CovarianceWrite(QString text) { ui->label_covariance->setText(text); }
void MainWindow::PressureWrite(QString text) { ui->label_pressure->setText(text); }
