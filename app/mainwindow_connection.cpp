// Port scan, connection with baud-rate detection, disconnect and the status line.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "app/plot_choice.h"

#include <QInputDialog>
#include <QKeySequence>
#include <QShortcut>
#include <QTimer>
#include <QSerialPortInfo>

#include <algorithm>
#include <vector>

#include "app/app_log.h"
#include "app/app_settings.h"
#include "app/spoken_value.h"
#include "app/stable_port_names.h"
#include "session/device_session.h"
#include "session/link_supervisor.h"
#include "session/open_failure_reason.h"

namespace {

constexpr float ZERO_THRESHOLD = 0.02f;
constexpr int NOTICE_MS = 10000;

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

std::shared_ptr<PauseClock>& pauseClockForNewWindows() {
    static std::shared_ptr<PauseClock> clock;
    return clock;
}

MainWindow::Timing& timingForNewWindows() {
    static MainWindow::Timing timing;
    return timing;
}

}  // namespace

void MainWindow::setPortSource(std::function<QStringList()> names, QString directory) {
    portSource().names = std::move(names);
    portSource().directory = std::move(directory);
}

void MainWindow::setPauseClock(std::shared_ptr<PauseClock> clock) { pauseClockForNewWindows() = std::move(clock); }

std::shared_ptr<PauseClock> MainWindow::newWindowPauseClock() { return pauseClockForNewWindows(); }

void MainWindow::setTiming(Timing timing) { timingForNewWindows() = timing; }

MainWindow::Timing MainWindow::newWindowTiming() { return timingForNewWindows(); }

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
    const QString found = (ports.isEmpty() ? stableNames : ports).join(QStringLiteral(", "));
    if (!found.isEmpty())
        showStatus([found] { return tr("Scan complete: %1").arg(found); });
    else
        showStatus([] { return tr("No USB serial ports found!"); });
    statusHeld = true;
    return ports;
}

void MainWindow::on_actionScan_triggered() {
    scanSerialPorts();
}

void MainWindow::showStatus(std::function<QString()> text) {
    // Kept, so that a language switch says the same thing in the new language.
    statusText = std::move(text);
    ++statusShown;
    noticeShown = false;
    spokenvalue::show(ui->label_status, statusText());
}

// A result worth reading, held against the rate ticks for a while; then the line
// shows the connection again, unless something else was said meanwhile.
void MainWindow::showNotice(std::function<QString()> text) {
    showStatus(std::move(text));
    noticeShown = true;
    statusHeld = true;
    const quint64 shown = statusShown;
    QTimer::singleShot(timing.noticeMs > 0 ? timing.noticeMs : NOTICE_MS, this, [this, shown] {
        if (shown != statusShown) return;
        noticeShown = false;
        statusHeld = false;
        if (connected) showConnectedStatus();
    });
}

void MainWindow::setProbeRunning(bool running) {
    // The window stays live during the probe; a second Connect or a Scan started
    // inside it would pull the port from under it. Disconnect stops it.
    ui->actionScan->setEnabled(!running);
    ui->actionConnect_2->setEnabled(!running);
    ui->actionDisconnect_4->setEnabled(true);
    // Escape stops a probe, as Disconnect does.
    if (!probeStopKey) {
        probeStopKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        connect(probeStopKey, &QShortcut::activated, this, &MainWindow::on_actionDisconnect_4_triggered);
    }
    probeStopKey->setEnabled(running);
}

void MainWindow::on_actionConnect_2_triggered() {
    const QStringList choices = ports + stableNames;
    if (choices.isEmpty()) {
        showStatus([] { return tr("Please run Scan first, no ports available."); });
        return;
    }
    bool ok = false;
    const int last = std::max(0, static_cast<int>(choices.indexOf(AppSettings::lastPort().mid(deviceDirectory.size()))));
    const QString name = QInputDialog::getItem(this, tr("Select Serial Port"), tr("Available Ports:"),
                                               choices, last, false, &ok);
    if (!ok || name.isEmpty()) {
        showStatus([] { return tr("Connection cancelled"); });
        return;
    }
    connectToPort(deviceDirectory + name, 0);
}

void MainWindow::connectToPort(const QString& path, int rate) {
    if (probeTicket) return;
    closeRecording();  // a connection ends the recording playing in the window
    stopWatching();
    link->probeStarted(reconnecting);
    // A fresh connect offers the plot's default again; a reconnect keeps the choice.
    if (!reconnecting) plotChoice->reset();
    connected = false;
    updateUiConnectionState(false);
    setProbeRunning(true);
    statusHeld = true;
    portPath = path;
    // A rate given on the command line first, else the one this port last ran at.
    const int first = rate != 0 ? rate : AppSettings::rememberedBaud(path);
    showProbeStep(first != 0 ? first : DeviceSession::candidateRates().front());
    probeTicket = session->connectDevice(path, first);
}

void MainWindow::showProbeStep(int rate) {
    const QString path = portPath;
    if (reconnecting)
        showStatus([path] { return tr("Reconnecting to %1…").arg(path); });
    else
        showStatus([path, rate] { return tr("Trying %1 @ %2 baud...").arg(path, QString::number(rate)); });
}

void MainWindow::onSessionStep(quint64 ticket, DeviceTask task, int detail) {
    // A step of a probe already stopped is old news.
    if (task == DeviceTask::Probe && ticket == probeTicket && ticket != 0) showProbeStep(detail);
}

void MainWindow::onSessionFinished(const SessionReply& reply) {
    if (reply.ticket == 0) return;
    if (reply.ticket == probeTicket) probeFinished(reply);
    else if (reply.ticket == openerTicket) calibrationOpenerFinished(reply);
    else if (reply.ticket == zeroThresholdTicket) zeroThresholdFinished(reply);
}

// The driver resends within the session's bounds; what is left is told, since the
// values then read near zero are not held at zero.
void MainWindow::zeroThresholdFinished(const SessionReply& reply) {
    zeroThresholdTicket = 0;
    if (reply.ok() || reply.outcome == SessionReply::Outcome::Cancelled ||
        reply.outcome == SessionReply::Outcome::Disconnected || !connected)
        return;
    qCInfo(imuAppLog, "the device did not confirm the zero threshold");
    showNotice([] { return tr("The device did not confirm the zero threshold (%1)").arg(double(ZERO_THRESHOLD)); });
}

void MainWindow::probeFinished(const SessionReply& reply) {
    probeTicket = 0;
    reconnecting = false;
    setProbeRunning(false);
    if (reply.outcome == SessionReply::Outcome::Cancelled) return;  // Disconnect said so
    if (!reply.ok()) {
        link->connectionClosed();
        connected = false;
        qCInfo(imuAppLog, "no device answered on %s", qUtf8Printable(portPath));
        // Held: the failure stays until the operator does something, not until the
        // next rate tick, which may already be queued.
        statusHeld = true;
        updateUiConnectionState(false);
        if (!reply.opened && reply.openError) {
            const boost::system::error_code error = reply.openError;
            const std::string path = portPath.toStdString();
            showStatus([error, path] {
                return tr("%1: %2").arg(tr("Connection failed (no valid baud found)"), openFailureReason(error, path));
            });
        } else {
            showStatus([] { return tr("Connection failed (no valid baud found)"); });
        }
        return;
    }
    connected = true;
    statusHeld = false;
    baudRate = static_cast<int>(reply.lineBaud);
    qCInfo(imuAppLog, "connected to %s at %d baud", qUtf8Printable(portPath), baudRate);
    showConnectedStatus();
    updateUiConnectionState(true);
    zeroThresholdTicket = session->setZeroThreshold(ZERO_THRESHOLD);
    link->connectionUp(portPath, baudRate);
    emit connectionUp();
}

void MainWindow::on_actionDisconnect_4_triggered() {
    link->connectionClosed();
    // Whatever was asked of the device ends Cancelled, the probe too; then the
    // session closes the port.
    probeTicket = 0;
    openerTicket = 0;
    zeroThresholdTicket = 0;
    reconnecting = false;
    session->disconnectDevice();
    connected = false;
    statusHeld = false;
    setProbeRunning(false);
    updateUiConnectionState(false);
    showStatus([] { return tr("Not connected"); });
}

void MainWindow::rateWrite(QString text) {
    // A tick counted before the loss may arrive after it.
    if (link->awaitingReturn()) text = tr("Receiving %1 Hz").arg(0);
    spokenvalue::show(ui->label_datarate, text);
    if (statusHeld) return;
    if (ros2Watch) {
        showWatchStatus();
        return;
    }
    if (!connected) {
        statusText = nullptr;
        spokenvalue::show(ui->label_status, tr("Not connected"));
        return;
    }
    showConnectedStatus();
}

void MainWindow::showConnectedStatus() {
    // The settings dialog may have moved the line to another speed.
    const unsigned int lineBaud = session->feed().counts().lineBaud;
    if (lineBaud != 0) baudRate = static_cast<int>(lineBaud);
    if (link && link->isSilent()) {
        const int seconds = link->silentSeconds();
        showStatus([seconds] { return tr("No data from the device for %1 s").arg(seconds); });
        return;
    }
    const QString path = portPath;
    const int baud = baudRate;
    const QString ros2 = ros2PublishStatus();
    showStatus([path, baud, ros2] {
        const QString line = tr("Connected to %1 @ %2 baud").arg(path, QString::number(baud));
        return ros2.isEmpty() ? line : tr("%1; %2").arg(line, ros2);
    });
}
