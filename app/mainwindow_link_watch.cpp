// A device that goes away, comes back at the same path, or stops sending.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "app/plot_choice.h"

#include <QLabel>

#include "driver/ImuDriver.h"
#include "session/device_session.h"
#include "session/port_watcher.h"
#include "session/silence_detector.h"

namespace {

struct ValueLabel {
    QLabel* Ui::MainWindow::*label;
    int outputBit;
};

const ValueLabel VALUE_LABELS[] = {
    {&Ui::MainWindow::label_quat, imu::OUT_QUATERNION},
    {&Ui::MainWindow::label_euler, imu::OUT_EULER_ANGLES},
    {&Ui::MainWindow::label_linAcceleration, imu::OUT_LINEAR_ACCELERATIONS},
    {&Ui::MainWindow::label_angularRate, imu::OUT_ANGULAR_RATES},
    {&Ui::MainWindow::label_magfield, imu::OUT_MAGNETIC_FIELD},
    {&Ui::MainWindow::label_covariance, imu::OUT_COVARIANCE},
    {&Ui::MainWindow::label_pressure, imu::OUT_PRESSURE},
};

}  // namespace

void MainWindow::createLinkWatch() {
    portWatcher = new PortWatcher(this);
    connect(portWatcher, &PortWatcher::portAppeared, this, &MainWindow::onPortAppeared);
    silence = new SilenceDetector(this);
    connect(silence, &SilenceDetector::silenceStarted, this, &MainWindow::showSilence);
    connect(silence, &SilenceDetector::silenceContinues, this, &MainWindow::showSilence);
    connect(silence, &SilenceDetector::silenceEnded, this, &MainWindow::endSilence);
    connect(session, &DeviceSession::deviceLost, this, &MainWindow::onDeviceLost);
    connect(session, &DeviceSession::outputsKnown, this, &MainWindow::onOutputsKnown);
}

// The poll runs only while connected, so a device that is gone costs no timer.
void MainWindow::startWatchingStream() {
    boost::shared_ptr<imu> device = imuDevice;
    silence->setStreamingExpected(knownOutputs != 0);
    silence->startPolling([device] { return device->linkStats().frames; });
}

void MainWindow::stopWatchingStream() {
    silence->stopPolling();
    silence->setStreamingExpected(false);
}

void MainWindow::onDeviceLost(const QString&) {
    // A probe that loses its port fails on its own and says so.
    if (!connected || probeTicket) return;
    connected = false;
    statusHeld = true;
    stopWatchingStream();
    updateUiConnectionState(false);
    // The values stay as they were: the last the device sent.
    ui->label_status->setText(tr("Device disconnected"));
    ui->label_datarate->setText(tr("Receiving %1 Hz").arg(0));
    portWatcher->start(portPath);
}

void MainWindow::onPortAppeared(const QString& path) {
    if (connected || probeTicket || path != portPath) return;
    reconnecting = true;
    connectToPort(path, baudRate);
}

// The calibration dialog's restore of the outputs may have failed with the
// device gone; the device that came back still has the dialog's selection.
void MainWindow::afterReconnect() {
    if (session->outputsLeftUnwritten()) session->setOutputs(session->unwrittenOutputs());
}

void MainWindow::onOutputsKnown(unsigned short mask) {
    knownOutputs = mask;
    plotChoice->setKnownOutputs(mask);
    for (const ValueLabel& v : VALUE_LABELS) {
        if (!(mask & (1u << v.outputBit))) (ui->*v.label)->setText(tr("None"));
    }
    if (connected) silence->setStreamingExpected(mask != 0);
}

void MainWindow::showSilence(int) {
    markValuesStale(true);
    if (connected && !statusHeld) showConnectedStatus();
}

void MainWindow::endSilence() {
    markValuesStale(false);
    if (connected && !statusHeld) showConnectedStatus();
}

// Greyed by the style, as a disabled label is drawn.
void MainWindow::markValuesStale(bool stale) {
    for (const ValueLabel& v : VALUE_LABELS) (ui->*v.label)->setEnabled(!stale);
}
