#include "device_info_dialog.h"
#include "ui_device_info_dialog.h"

#include "busy_cursor.h"
#include "driver/ImuDriver.h"

#include <QEvent>
#include <QShowEvent>
#include <QTimer>

#include <exception>

namespace {
constexpr int REFRESH_MS = 500;
}

DeviceInfoDialog::DeviceInfoDialog(imu* device, QWidget* parent)
    : QDialog(parent), ui(new Ui::DeviceInfoDialog), driver(device), refreshTimer(new QTimer(this)) {
    ui->setupUi(this);
    connect(ui->push_close, &QPushButton::clicked, this, &DeviceInfoDialog::onCloseClicked);
    connect(refreshTimer, &QTimer::timeout, this, &DeviceInfoDialog::updateFromDevice);
    refreshTimer->start(REFRESH_MS);
    updateFromDevice();
}

DeviceInfoDialog::~DeviceInfoDialog() { delete ui; }

void DeviceInfoDialog::done(int result) {
    // However the dialog ends (Close, the window's close button, Escape), the
    // device is not polled for a dialog nobody sees.
    refreshTimer->stop();
    QDialog::done(result);
}

void DeviceInfoDialog::showEvent(QShowEvent* event) {
    if (!event->spontaneous() && !refreshTimer->isActive()) refreshTimer->start(REFRESH_MS);
    QDialog::showEvent(event);
}

void DeviceInfoDialog::changeEvent(QEvent* event) {
    // The field contents follow at the next refresh.
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
    QDialog::changeEvent(event);
}

void DeviceInfoDialog::onCloseClicked() { close(); }

void DeviceInfoDialog::updateFromDevice() {
    if (!driver) return;
    // Refreshing a device that is gone: the last values stay on show.
    if (filled && !driver->isConnected()) return;
    try {
        BusyCursor busy;
        driver->loadSettings();  // a failed read shows as 0
    } catch (const std::exception&) {
        // An unplugged adapter: the last values stay on show.
        return;
    }
    const unsigned int baud = driver->getBaudRate();
    const unsigned int serial = driver->getSerialNumber();
    const unsigned short firmware = driver->getFirmwareVersion();
    const unsigned short rate = driver->getDataRate();
    const unsigned short outputs = driver->getOutputs();
    const bool connected = driver->isConnected();

    ui->line_baud->setText(QString::number(baud));
    // The connected device path (ENGINEERING.md, decision 11).
    ui->line_com->setText(connected ? QString::fromStdString(driver->getPortName()) : QString());
    ui->line_sn->setText(QString::number(serial, 16));
    ui->line_fw->setText(QString::number(firmware >> 8, 16) + QLatin1Char('.') +
                         QString::number(firmware & 0xFF, 16));
    ui->plainText_received->clear();
    ui->plainText_received->appendPlainText(tr("Data rate: %1 Hz").arg(rate));
    ui->plainText_received->appendPlainText(tr("Outputs: 0x%1").arg(outputs, 0, 16));
    filled = true;
}
