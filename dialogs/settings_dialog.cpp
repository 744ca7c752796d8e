#include "settings_dialog.h"
#include "ui_settings_dialog.h"

#include "busy_cursor.h"
#include "driver/ImuDriver.h"
#include "driver/LinkCapacity.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>

#include <boost/system/system_error.hpp>

#include <array>
#include <exception>
#include <utility>

namespace {

using BoxBits = std::array<std::pair<QCheckBox*, int>, 8>;

BoxBits boxBits(const Ui::SettingsDialog* ui) {
    return {{{ui->check_ang_rates, imu::OUT_ANGULAR_RATES},
             {ui->check_lin_acc, imu::OUT_LINEAR_ACCELERATIONS},
             {ui->check_quaternion, imu::OUT_QUATERNION},
             {ui->check_pressure, imu::OUT_PRESSURE},
             {ui->check_covariance, imu::OUT_COVARIANCE},
             {ui->check_euler, imu::OUT_EULER_ANGLES},
             {ui->check_mag, imu::OUT_MAGNETIC_FIELD},
             {ui->check_sync, imu::OUT_SYNC}}};
}

constexpr unsigned short bit(int n) { return static_cast<unsigned short>(1u << n); }

}  // namespace

SettingsDialog::SettingsDialog(imu* device, QWidget* parent)
    : QDialog(parent), ui(new Ui::SettingsDialog), driver(device) {
    ui->setupUi(this);
    connect(ui->push_save, &QPushButton::clicked, this, &SettingsDialog::onSaveClicked);
    connect(ui->push_factory, &QPushButton::clicked, this, &SettingsDialog::onFactoryClicked);
    connect(ui->push_cancel, &QPushButton::clicked, this, &SettingsDialog::onCancelClicked);
    connect(ui->comboBox_preset, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SettingsDialog::onPresetChanged);
    populateCombosIfEmpty();
    addCapacityNote();
    // An unplugged adapter throws here; the box waits until the dialog is up.
    runReportingSerialErrors(this, [this] { loadFromDeviceToUi(); }, true);
}

SettingsDialog::~SettingsDialog() { delete ui; }

bool SettingsDialog::runReportingSerialErrors(QWidget* parent, const std::function<void()>& step,
                                              bool showLater) {
    QString title;
    QString text;
    try {
        step();
        return true;
    } catch (const boost::system::system_error& e) {
        title = tr("Serial Error");
        text = tr("Serial set_option failed:\n%1").arg(QString::fromLocal8Bit(e.what()));
    } catch (const std::exception& e) {
        title = tr("Error");
        text = QString::fromLocal8Bit(e.what());
    }
    auto show = [parent, title, text] { QMessageBox::critical(parent, title, text); };
    if (showLater)
        QTimer::singleShot(0, parent, show);
    else
        show();
    return false;
}

void SettingsDialog::changeEvent(QEvent* event) {
    // Item texts are set again by index, so selections and check states stay.
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        updateCapacityNote();
    }
    QDialog::changeEvent(event);
}

void SettingsDialog::populateCombosIfEmpty() {
    if (ui->comboBox_baud->count() == 0) {
        ui->comboBox_baud->addItems(
            {tr("115200"), tr("230400"), tr("460800"), tr("921600"), tr("1000000")});
    }
    if (ui->comboBox_quaternion_rate->count() == 0) {
        ui->comboBox_quaternion_rate->addItems(
            {tr("50 Hz"), tr("100 Hz"), tr("200 Hz"), tr("500 Hz"), tr("1000 Hz")});
    }
}

void SettingsDialog::loadFromDeviceToUi() {
    if (!driver) return;
    {
        BusyCursor busy;
        driver->loadSettings();  // failed reads show as unchanged selections
    }
    if (const unsigned int baud = driver->getBaudRate()) {
        const int index = ui->comboBox_baud->findText(QString::number(baud));
        if (index >= 0) ui->comboBox_baud->setCurrentIndex(index);
    }
    if (const unsigned short rate = driver->getDataRate()) {
        const int index = ui->comboBox_quaternion_rate->findText(QString::number(rate) + " Hz");
        if (index >= 0) ui->comboBox_quaternion_rate->setCurrentIndex(index);
    }
    if (const unsigned short mask = driver->getOutputs()) applyOutputsMask(mask);
    const int custom = ui->comboBox_preset->findText(tr("Custom"));
    if (custom >= 0) ui->comboBox_preset->setCurrentIndex(custom);
}

unsigned short SettingsDialog::buildOutputsMask() const {
    unsigned short mask = 0;
    for (const auto& [box, n] : boxBits(ui))
        if (box->isChecked()) mask |= bit(n);
    return mask;
}

void SettingsDialog::applyOutputsMask(unsigned short mask) {
    for (const auto& [box, n] : boxBits(ui)) box->setChecked((mask & bit(n)) != 0);
}

void SettingsDialog::onPresetChanged(int index) {
    const QString name = ui->comboBox_preset->itemText(index);
    const unsigned short inertial = bit(imu::OUT_QUATERNION) | bit(imu::OUT_LINEAR_ACCELERATIONS) |
                                    bit(imu::OUT_ANGULAR_RATES) | bit(imu::OUT_MAGNETIC_FIELD);
    unsigned short mask = 0;  // "Custom" and unknown names
    if (name == tr("Custom"))
        mask = 0;
    else if (name == tr("Quaternion only"))
        mask = bit(imu::OUT_QUATERNION);
    else if (name == tr("Euler angles only"))
        mask = bit(imu::OUT_EULER_ANGLES);
    else if (name == tr("Quaternion + inertial data"))
        mask = inertial;
    else if (name == tr("Quaternion + inertial data + barometer"))
        mask = inertial | bit(imu::OUT_PRESSURE);
    else if (name == tr("Full output"))
        for (const auto& entry : boxBits(ui)) mask |= bit(entry.second);
    applyOutputsMask(mask);
}

bool SettingsDialog::parseRate(unsigned short& rate) const {
    QString text = ui->comboBox_quaternion_rate->currentText().trimmed();
    text.remove(QRegularExpression(QStringLiteral("\\s*Hz\\s*$")));
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 10);
    rate = (ok && value <= 0xFFFFu) ? static_cast<unsigned short>(value) : 0;
    return rate != 0;
}

bool SettingsDialog::parseBaud(unsigned int& baud) const {
    bool ok = false;
    const qulonglong value = ui->comboBox_baud->currentText().trimmed().toULongLong(&ok, 10);
    baud = (ok && value <= 0xFFFFFFFFu) ? static_cast<unsigned int>(value) : 0;
    return baud != 0;
}

// Beside the output selection: a line that says when the outputs at the data rate
// need more than the baud rate carries, before anything is saved.
void SettingsDialog::addCapacityNote() {
    capacityNote = new QLabel(ui->groupBox_outputs);
    capacityNote->setObjectName(QStringLiteral("label_capacity"));
    capacityNote->setWordWrap(true);
    capacityNote->setStyleSheet(QStringLiteral("color: #c0392b;"));
    ui->verticalLayout_outputs_group->addWidget(capacityNote);
    connect(ui->comboBox_baud, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SettingsDialog::updateCapacityNote);
    connect(ui->comboBox_quaternion_rate, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SettingsDialog::updateCapacityNote);
    for (const auto& [box, n] : boxBits(ui))
        connect(box, &QCheckBox::toggled, this, &SettingsDialog::updateCapacityNote);
    updateCapacityNote();
}

void SettingsDialog::updateCapacityNote() {
    if (!capacityNote) return;
    unsigned short rate = 0;
    unsigned int baud = 0;
    const unsigned short mask = buildOutputsMask();
    if (!parseRate(rate) || !parseBaud(baud) || !linkcap::exceedsLine(mask, rate, baud)) {
        capacityNote->clear();
        capacityNote->hide();
        return;
    }
    const double needed = linkcap::neededBytesPerSecond(mask, rate) / 1000.0;
    const double carried = linkcap::carriedBytesPerSecond(baud) / 1000.0;
    // Whole kB/s unless that would show the two as equal.
    const int decimals = qRound(needed) == qRound(carried) ? 1 : 0;
    capacityNote->setText(tr("Needs about %1 kB/s; %2 baud carries %3 kB/s.")
                              .arg(QString::number(needed, 'f', decimals), QString::number(baud),
                                   QString::number(carried, 'f', decimals)));
    capacityNote->show();
}

void SettingsDialog::warn(const QString& title, const QString& text) {
    QMessageBox::warning(this, title, text);
}

void SettingsDialog::onSaveClicked() {
    if (!driver) {
        reject();
        return;
    }
    unsigned short rate = 0;
    if (!parseRate(rate)) {
        warn(tr("Invalid Data Rate"), tr("Please select a valid data rate."));
        return;
    }
    unsigned int baud = 0;
    if (!parseBaud(baud)) {
        warn(tr("Invalid Baud Rate"), tr("Please select a valid baud rate."));
        return;
    }
    const unsigned short mask = buildOutputsMask();

    QString failure;  // empty when every step succeeded
    const bool ran = runReportingSerialErrors(this, [&] {
        BusyCursor busy;
        if (!driver->setDataRate(rate)) {
            failure = tr("Failed to set Data Rate.");
            return;
        }
        // Loading consumed the fresh baud reply, so the line speed in use (the
        // device's speed, since it talks to us) stands in for it.
        unsigned int current = driver->getBaudRate();
        if (current == 0) current = driver->getLineBaudRate();
        if (current != 0 && current != baud && !driver->setBaudRate(baud)) {
            failure = tr("Failed to change Baud Rate.");
            return;
        }
        if (!driver->setOutputs(mask)) {
            failure = tr("Failed to set Outputs.");
            return;
        }
        if (!driver->saveSettings()) failure = tr("Failed to save settings to device.");
    });
    if (!ran) return;
    if (!failure.isEmpty()) {
        warn(tr("Device Error"), failure);
        return;
    }
    accept();
}

void SettingsDialog::onFactoryClicked() {
    if (!driver) {
        reject();
        return;
    }
    bool reverted = false;
    try {
        BusyCursor busy;
        reverted = driver->revertToFactorySettings();
    } catch (const std::exception& e) {
        QMessageBox::critical(this, tr("Error"), QString::fromLocal8Bit(e.what()));
        return;
    }
    if (!reverted) {
        warn(tr("Device Error"), tr("Factory reset failed."));
        return;
    }
    QMessageBox::information(this, tr("Device Factory Settings"),
                             tr("Reverting to factory settings is successful.\n"
                                "Please restart the device in order for the settings to take "
                                "effect."));
    accept();
}

void SettingsDialog::onCancelClicked() { reject(); }
