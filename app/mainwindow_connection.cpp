// Port scan, connection with baud-rate detection, disconnect and the status line.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QSerialPortInfo>
#include <QThread>

#include <cstring>
#include <iterator>
#include <vector>

#include <boost/system/system_error.hpp>

#include "app/open_failure_reason.h"
#include "app/stable_port_names.h"
#include "driver/ImuDriver.h"

namespace {

constexpr int CANDIDATE_BAUD_RATES[] = {921600, 460800, 230400, 115200, 57600};
constexpr int POLLS_PER_CANDIDATE = 40;
constexpr int POLL_INTERVAL_MS = 50;
constexpr int PAUSE_AFTER_SILENT_MS = 200;
constexpr float ZERO_THRESHOLD = 0.02f;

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
    // Events are processed during the probe; a second Connect, a Scan or a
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
    const QString name = QInputDialog::getItem(this, tr("Select Serial Port"), tr("Available Ports:"),
                                               choices, 0, false, &ok);
    if (!ok || name.isEmpty()) {
        ui->label_status->setText(tr("Connection cancelled"));
        return;
    }
    connectToPort(deviceDirectory + name, 0);
}

void MainWindow::connectToPort(const QString& path, int requestedRate) {
    // The driver keeps an open port as it is, so a probe over a live connection
    // would "prove" every rate with the old connection's data.
    if (connected) {
        closeConnection();
        connected = false;
    }

    setProbeRunning(true);
    statusHeld = true;
    const std::string devicePath = path.toUtf8().toStdString();
    std::vector<int> candidates(std::begin(CANDIDATE_BAUD_RATES), std::end(CANDIDATE_BAUD_RATES));
    if (requestedRate != 0) candidates = {requestedRate};
    int provenRate = 0;
    bool openedOnce = false;
    boost::system::error_code openError;
    for (int rate : candidates) {
        ui->label_status->setText(tr("Trying %1 @ %2 baud...").arg(path, QString::number(rate)));
        QCoreApplication::processEvents();
        bool opened = false;
        try {
            opened = imuDevice->connect(devicePath, rate, 8, 0, 1);
        } catch (const boost::system::system_error& e) {
            if (std::strncmp(e.what(), "open", 4) == 0) openError = e.code();
            opened = false;
        } catch (const std::exception&) {
            opened = false;
        }
        if (!opened) continue;
        openedOnce = true;

        // A quaternion decoded on the previous connection can still be marked fresh
        // in the driver and would "prove" this rate. Any pass of the update loop
        // that began after the open has consumed it, so only a sighting after
        // such a pass counts.
        const unsigned passesAtOpen = updatePasses.load();
        bool settled = false;
        dataReceived = false;
        for (int poll = 0; poll < POLLS_PER_CANDIDATE; ++poll) {
            QThread::msleep(POLL_INTERVAL_MS);
            QCoreApplication::processEvents();
            if (!settled) {
                settled = updatePasses.load() - passesAtOpen >= 2;
                if (settled) dataReceived = false;
                continue;
            }
            if (dataReceived) {
                provenRate = rate;
                break;
            }
        }
        if (provenRate != 0) break;
        closeConnection();
        QThread::msleep(PAUSE_AFTER_SILENT_MS);
    }

    if (provenRate == 0) {
        connected = false;
        // Held: the failure stays until the operator does something, not until the
        // next rate tick, which may already be queued.
        statusHeld = true;
        updateUiConnectionState(false);
        const QString failed = tr("Connection failed (no valid baud found)");
        if (!openedOnce && openError)
            ui->label_status->setText(tr("%1: %2").arg(failed, openFailureReason(openError)));
        else
            ui->label_status->setText(failed);
        setProbeRunning(false);
        return;
    }

    ui->label_status->setText(tr("Connected to %1 @ %2 baud").arg(path, QString::number(provenRate)));
    portPath = path;
    connected = true;
    statusHeld = false;
    baudRate = provenRate;
    updateUiConnectionState(true);
    try {
        imuDevice->setZeroThreshold(ZERO_THRESHOLD);
    } catch (const std::exception&) {
        // A port that fails right after the proof shows up in the next operation.
    }
    setProbeRunning(false);
    emit connectionUp();
}

void MainWindow::on_actionDisconnect_4_triggered() {
    closeConnection();
    connected = false;
    updateUiConnectionState(false);
    ui->label_status->setText(tr("Not connected"));
}

void MainWindow::rateWrite(QString text) {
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
    ui->label_status->setText(tr("Connected to %1 @ %2 baud").arg(portPath, QString::number(baudRate)));
}
