// What the window shows of a device that goes away, comes back at the same path,
// or stops sending; the link supervisor tells it.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "app/app_log.h"
#include "app/plot_choice.h"
#include "app/spoken_value.h"

#include <QLabel>

#include "session/device_session.h"
#include "session/link_supervisor.h"
#include "session/live_items.h"

namespace {

// A member pointer names the label, so the table can be a constant that exists before any window;
// it is applied to ui where it is used.
struct ValueLabel {
    QLabel* Ui::MainWindow::*label;
    int outputBit;
};

const ValueLabel VALUE_LABELS[] = {
    {&Ui::MainWindow::label_quat, OutputBit::QUATERNION},
    {&Ui::MainWindow::label_euler, OutputBit::EULER_ANGLES},
    {&Ui::MainWindow::label_linAcceleration, OutputBit::LINEAR_ACCELERATIONS},
    {&Ui::MainWindow::label_angularRate, OutputBit::ANGULAR_RATES},
    {&Ui::MainWindow::label_magfield, OutputBit::MAGNETIC_FIELD},
    {&Ui::MainWindow::label_covariance, OutputBit::COVARIANCE},
    {&Ui::MainWindow::label_pressure, OutputBit::PRESSURE},
};

}  // namespace

void MainWindow::createLinkWatch() {
    // Silence is told from the bytes arriving, not from frames decoded: a frame
    // held back until it proves false is still a device that sends.
    const LiveFeed* feed = &session->feed();
    link = new LinkSupervisor(session, [feed] { return feed->counts().bytes; }, this);
    connect(link, &LinkSupervisor::deviceLost, this, &MainWindow::onDeviceLost);
    connect(link, &LinkSupervisor::deviceReturned, this, &MainWindow::onDeviceReturned);
    connect(link, &LinkSupervisor::silenceStarted, this, &MainWindow::showSilence);
    connect(link, &LinkSupervisor::silenceContinues, this, &MainWindow::showSilence);
    connect(link, &LinkSupervisor::silenceEnded, this, &MainWindow::endSilence);
    connect(link, &LinkSupervisor::outputsKnown, this, &MainWindow::onOutputsKnown);
}

void MainWindow::onDeviceLost() {
    qCInfo(imuAppLog, "device on %s lost", qUtf8Printable(portPath));
    connected = false;
    statusHeld = true;
    updateUiConnectionState(false);
    // The values stay as they were: the last the device sent.
    showStatus([] { return tr("Device disconnected"); });
    spokenvalue::show(ui->label_datarate, tr("Receiving %1 Hz").arg(0));
}

void MainWindow::onDeviceReturned(const QString& path, int rate) {
    // connectToPort returns early while a probe runs, so setting reconnecting first would make
    // that probe's steps read as a reconnection.
    if (connected || probeTicket) return;
    // Must be set before the call: connectToPort reads it to keep the plot choice and to word the
    // status.
    reconnecting = true;
    connectToPort(path, rate);
}

void MainWindow::onOutputsKnown(unsigned short mask) {
    plotChoice->setKnownOutputs(mask);
    for (const ValueLabel& v : VALUE_LABELS) {
        if (!(mask & (1u << v.outputBit))) spokenvalue::show(ui->*v.label, tr("None"));
    }
}

// The argument is unused because showConnectedStatus asks the supervisor for the seconds itself.
// Held messages win over the silence text.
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
