// Port scan, connection with baud-rate detection, disconnect and the status line.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QInputDialog>
#include <QSerialPortInfo>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include <boost/system/system_error.hpp>

#include "app/app_settings.h"
#include "app/open_failure_reason.h"
#include "app/stable_port_names.h"
#include "driver/ImuDriver.h"
#include "session/device_session.h"
#include "session/port_watcher.h"
#include "session/silence_detector.h"

namespace {

const std::vector<int> CANDIDATE_BAUD_RATES = {921600, 460800, 230400, 115200, 57600};
constexpr int LISTEN_PER_RATE_MS = 2000;
constexpr float ZERO_THRESHOLD = 0.02f;
constexpr quint64 PROBE_STARTING = ~quint64(0);  // no session ticket is ever this

QStringList systemPortNames() {
    QStringList names;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos) names.append(info.portName());
    return names;
}

struct PortSource {
    std::function<QStringList()> names = systemPortNames;
    QString directory = QStringLiteral("/dev/");
};

PortSource& portSource() {
    static PortSource source;
    return source;
}

}  // namespace

void MainWindow::setPortSource(std::function<QStringList()> names, QString directory) {
    portSource().names = std::move(names);
    portSource().directory = std::move(directory);
}

void MainWindow::currentPortSource(std::function<QStringList()>* names, QString* directory) {
    *names = portSource().names;
    *directory = portSource().directory;
}

QStringList MainWindow::scanSerialPorts() {
    ports.clear();
    const QStringList names = availablePortNames ? availablePortNames() : QStringList();
    for (const QString& name : names) {
        if (name.startsWith(QLatin1String("ttyUSB")) || name.startsWith(QLatin1String("ttyACM")))
            ports.append(name);
    }
    stableNames = stablePortNames(deviceDirectory);
    if (!ports.isEmpty())
        ui->label_status->setText(tr("Scan complete: %1...").arg(ports.join(QStringLiteral(", "))));
    else if (!stableNames.isEmpty())
        ui->label_status->setText(tr("Scan complete: %1...").arg(stableNames.join(QStringLiteral(", "))));
    else
        ui->label_status->setText(tr("No USB serial ports found!"));
    statusHeld = true;
    return ports;
}

void MainWindow::on_actionScan_triggered() {
    scanSerialPorts();
}

void MainWindow::closeConnection() {
    try {
        imuDevice->disconnect();
    } catch (const std::exception&) {
        // The driver is disconnected even when closing the port reports an error.
    }
}

void MainWindow::setProbeRunning(bool running) {
    // The window stays live during the probe; a second Connect, a Scan or a
    // Disconnect started inside it would pull the port from under it.
    ui->actionScan->setEnabled(!running);
    ui->actionConnect_2->setEnabled(!running);
    ui->actionDisconnect_4->setEnabled(!running);
}

void MainWindow::on_actionConnect_2_triggered() {
    const QStringList choices = ports + stableNames;
    if (choices.isEmpty()) {
        ui->label_status->setText(tr("Please run Scan first, no ports available."));
        return;
    }
    bool ok = false;
    const int last = std::max(0, static_cast<int>(choices.indexOf(AppSettings::lastPort().mid(deviceDirectory.size()))));
    const QString name = QInputDialog::getItem(this, tr("Select Serial Port"), tr("Available Ports:"),
                                               choices, last, false, &ok);
    if (!ok || name.isEmpty()) {
        ui->label_status->setText(tr("Connection cancelled"));
        return;
    }
    connectToPort(deviceDirectory + name, 0);
}

void MainWindow::connectToPort(const QString& path, int rate) {
    if (probeTicket) return;
    // Another port or a fresh connect: the device that went away is no longer awaited.
    portWatcher->stop();
    stopWatchingStream();
    if (!reconnecting) knownOutputs = -1;
    // The driver keeps an open port as it is, so a probe over a live connection
    // would "prove" every rate with the old connection's data; the session's
    // probe closes it first.
    connected = false;
    updateUiConnectionState(false);
    setProbeRunning(true);
    statusHeld = true;
    portPath = path;
    probeFallsBack = rate != 0;
    probeRates = rate != 0 ? std::vector<int>{rate} : ratesTriedFirst(CANDIDATE_BAUD_RATES, AppSettings::rememberedBaud(path));
    probeNext = 0;
    probeOpenedOnce = false;
    probeOpenError.clear();
    probeNextRate();
}

// One rate per request, so each "Trying" line is on show while its rate is tried,
// also for a port that fails at once.
void MainWindow::probeNextRate() {
    const int rate = probeRates[probeNext++];
    if (reconnecting && probeFallsBack)
        ui->label_status->setText(tr("Reconnecting to %1…").arg(portPath));
    else
        ui->label_status->setText(tr("Trying %1 @ %2 baud...").arg(portPath, QString::number(rate)));
    // The request starts after a pass of the event loop has shown the line.
    probeTicket = PROBE_STARTING;
    QTimer::singleShot(1, this, [this, rate] {
        if (probeTicket == PROBE_STARTING) probeTicket = session->probe(portPath, {rate}, LISTEN_PER_RATE_MS);
    });
}

void MainWindow::onSessionFinished(const SessionReply& reply) {
    if (reply.ticket == 0) return;
    if (reply.ticket == probeTicket) probeFinished(reply);
    else if (reply.ticket == openerTicket) calibrationOpenerStep(reply);
}

void MainWindow::probeFinished(const SessionReply& reply) {
    probeTicket = 0;
    probeOpenedOnce = probeOpenedOnce || reply.opened;
    if (reply.openError) probeOpenError = reply.openError;
    if (!reply.ok() && reply.outcome != SessionReply::Outcome::Cancelled) {
        if (probeNext < probeRates.size()) {
            probeNextRate();
            return;
        }
        if (probeFallsBack) {
            probeFallsBack = false;
            probeRates = CANDIDATE_BAUD_RATES;
            probeNext = 0;
            probeNextRate();
            return;
        }
    }
    const bool wasReconnecting = reconnecting;
    reconnecting = false;
    if (!reply.ok()) {
        connected = false;
        // Held: the failure stays until the operator does something, not until the
        // next rate tick, which may already be queued.
        statusHeld = true;
        updateUiConnectionState(false);
        const QString failed = tr("Connection failed (no valid baud found)");
        if (!probeOpenedOnce && probeOpenError)
            ui->label_status->setText(tr("%1: %2").arg(failed, openFailureReason(probeOpenError)));
        else
            ui->label_status->setText(failed);
        setProbeRunning(false);
        return;
    }
    ui->label_status->setText(tr("Connected to %1 @ %2 baud").arg(portPath, QString::number(reply.lineBaud)));
    connected = true;
    statusHeld = false;
    baudRate = static_cast<int>(reply.lineBaud);
    updateUiConnectionState(true);
    // Its result is not used: a port that fails right after the proof shows up in
    // the next operation.
    session->setZeroThreshold(ZERO_THRESHOLD);
    if (wasReconnecting) afterReconnect();
    setProbeRunning(false);
    startWatchingStream();
    emit connectionUp();
}

void MainWindow::on_actionDisconnect_4_triggered() {
    portWatcher->stop();
    stopWatchingStream();
    closeConnection();
    connected = false;
    updateUiConnectionState(false);
    ui->label_status->setText(tr("Not connected"));
}

void MainWindow::rateWrite(QString text) {
    // A tick counted before the loss may arrive after it.
    if (portWatcher->isWatching()) text = tr("Receiving %1 Hz").arg(0);
    ui->label_datarate->setText(text);
    if (statusHeld) return;
    if (!connected) {
        ui->label_status->setText(tr("Not connected"));
        return;
    }
    showConnectedStatus();
}

void MainWindow::showConnectedStatus() {
    // The settings dialog may have moved the line to another speed.
    const unsigned int lineBaud = imuDevice->getLineBaudRate();
    if (lineBaud != 0) baudRate = static_cast<int>(lineBaud);
    if (silence && silence->isSilent()) {
        ui->label_status->setText(tr("No data from the device for %1 s").arg(silence->silentSeconds()));
        return;
    }
    ui->label_status->setText(tr("Connected to %1 @ %2 baud").arg(portPath, QString::number(baudRate)));
}
