#include "settings_dialog.h"
#include "ui_settings_dialog.h"

#include "device_work_panel.h"
#include "driver/LinkCapacity.h"
#include "session/device_session.h"
#include "session/device_task_text.h"

#include <QBoxLayout>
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

// Output mask bit numbers, as the device defines them.
enum OutputBit {
    OUT_ANGULAR_RATES = 0,
    OUT_LINEAR_ACCELERATIONS = 1,
    OUT_QUATERNION = 2,
    OUT_PRESSURE = 3,
    OUT_COVARIANCE = 4,
    OUT_EULER_ANGLES = 5,
    OUT_MAGNETIC_FIELD = 6,
    OUT_SYNC = 7,
};

BoxBits boxBits(const Ui::SettingsDialog* ui) {
    return {{{ui->check_ang_rates, OUT_ANGULAR_RATES},
             {ui->check_lin_acc, OUT_LINEAR_ACCELERATIONS},
             {ui->check_quaternion, OUT_QUATERNION},
             {ui->check_pressure, OUT_PRESSURE},
             {ui->check_covariance, OUT_COVARIANCE},
             {ui->check_euler, OUT_EULER_ANGLES},
             {ui->check_mag, OUT_MAGNETIC_FIELD},
             {ui->check_sync, OUT_SYNC}}};
}

constexpr unsigned short bit(int n) { return static_cast<unsigned short>(1u << n); }

}  // namespace

SettingsDialog::SettingsDialog(DeviceSession* deviceSession, QWidget* parent)
    : QDialog(parent), ui(new Ui::SettingsDialog), session(deviceSession) {
    ui->setupUi(this);
    // Under the form, above the buttons.
    workPanel = new DeviceWorkPanel(ui->verticalLayout_detail,
                                    ui->verticalLayout_detail->indexOf(ui->horizontalLayout_buttons), this);
    connect(workPanel, &DeviceWorkPanel::cancelRequested, this, [this] {
        if (session && ticket) session->cancel(ticket);
    });
    connect(workPanel, &DeviceWorkPanel::retryRequested, this, &SettingsDialog::startRead);
    if (session) {
        connect(session, &DeviceSession::finished, this, &SettingsDialog::onSessionFinished);
        // A save runs several steps; the line follows the one in progress.
        connect(session, &DeviceSession::stepStarted, this, [this](quint64 t, DeviceTask task, int) {
            if (t == ticket && ticket != 0) workPanel->showBusy(task);
        });
    }
    connect(ui->push_save, &QPushButton::clicked, this, &SettingsDialog::onSaveClicked);
    connect(ui->push_factory, &QPushButton::clicked, this, &SettingsDialog::onFactoryClicked);
    connect(ui->push_cancel, &QPushButton::clicked, this, &SettingsDialog::onCancelClicked);
    connect(ui->comboBox_preset, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SettingsDialog::onPresetChanged);
    populateCombosIfEmpty();
    addCapacityNote();
    if (session) startRead();
}

SettingsDialog::~SettingsDialog() {
    if (session && ticket) session->cancel(ticket);
    delete ui;
}

void SettingsDialog::done(int result) {
    if (session && ticket) session->cancel(ticket);
    ticket = 0;
    pending = Pending::None;
    QDialog::done(result);
}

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

void SettingsDialog::begin(Pending what, quint64 t) {
    pending = what;
    ticket = t;
    updateButtons();
}

// Nothing the device has not reported is ever written: Save waits for a read.
// The factory revert needs no read, but neither button starts work over other work.
void SettingsDialog::updateButtons() {
    const bool idle = pending == Pending::None;
    ui->push_save->setEnabled(idle && (settingsRead || !session));
    ui->push_factory->setEnabled(idle);
}

void SettingsDialog::startRead() {
    if (!session || pending != Pending::None) return;
    begin(Pending::Read, session->readSettings());
    workPanel->showBusy(DeviceTask::ReadSettings);
}

void SettingsDialog::onSessionFinished(const SessionReply& reply) {
    if (reply.ticket != ticket || ticket == 0) return;
    const Pending what = pending;
    ticket = 0;
    pending = Pending::None;
    workPanel->clear();
    updateButtons();
    if (what == Pending::Read) showRead(reply);
    if (what == Pending::Save) showSaved(reply);
    if (what == Pending::Factory) showReverted(reply);
}

void SettingsDialog::reportSerialError(const QString& text) {
    QMessageBox::critical(this, tr("Serial Error"), tr("Serial set_option failed:\n%1").arg(text));
}

void SettingsDialog::showRead(const SessionReply& reply) {
    if (reply.outcome == SessionReply::Outcome::Disconnected) {
        workPanel->showMessage(DeviceTaskText::outcome(reply), false);
        return;
    }
    if (reply.outcome == SessionReply::Outcome::Cancelled) {
        workPanel->showMessage(DeviceTaskText::outcome(reply), true);
        return;
    }
    if (!reply.ok()) {
        workPanel->showMessage(tr("Could not read the device's settings."), true);
        if (reply.outcome == SessionReply::Outcome::Error) reportSerialError(reply.errorText);
        return;
    }
    settingsRead = true;
    updateButtons();
    const DeviceSettingsReport& s = reply.settings;
    if (s.baudRate) {
        const int index = ui->comboBox_baud->findText(QString::number(s.baudRate));
        if (index >= 0) ui->comboBox_baud->setCurrentIndex(index);
    }
    if (s.dataRate) {
        const int index = ui->comboBox_quaternion_rate->findText(QString::number(s.dataRate) + " Hz");
        if (index >= 0) ui->comboBox_quaternion_rate->setCurrentIndex(index);
    }
    if (s.outputs) applyOutputsMask(s.outputs);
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
    const unsigned short inertial = bit(OUT_QUATERNION) | bit(OUT_LINEAR_ACCELERATIONS) |
                                    bit(OUT_ANGULAR_RATES) | bit(OUT_MAGNETIC_FIELD);
    unsigned short mask = 0;  // "Custom" and unknown names
    if (name == tr("Custom"))
        mask = 0;
    else if (name == tr("Quaternion only"))
        mask = bit(OUT_QUATERNION);
    else if (name == tr("Euler angles only"))
        mask = bit(OUT_EULER_ANGLES);
    else if (name == tr("Quaternion + inertial data"))
        mask = inertial;
    else if (name == tr("Quaternion + inertial data + barometer"))
        mask = inertial | bit(OUT_PRESSURE);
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
    if (!session) {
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
    if (pending != Pending::None || !settingsRead) return;
    SettingsChange change;
    change.dataRate = rate;
    change.baudRate = baud;
    change.outputs = buildOutputsMask();
    requestedBaud = baud;
    begin(Pending::Save, session->writeSettings(change));
    workPanel->showBusy(DeviceTask::WriteDataRate);
}

void SettingsDialog::showSaved(const SessionReply& reply) {
    if (reply.ok()) {
        accept();
        return;
    }
    switch (reply.outcome) {
    case SessionReply::Outcome::Cancelled:
    case SessionReply::Outcome::Disconnected:
        workPanel->showMessage(DeviceTaskText::outcome(reply), false);
        return;
    case SessionReply::Outcome::Error:
        reportSerialError(reply.errorText);
        return;
    default:
        break;
    }
    workPanel->showMessage(DeviceTaskText::outcome(reply), false);
    QString failure;
    switch (reply.task) {
    case DeviceTask::WriteDataRate: failure = tr("Failed to set Data Rate."); break;
    case DeviceTask::ChangeBaud:
        // The driver went back to the speed the device still talks at.
        if (reply.lineBaud != 0 && reply.lineBaud != requestedBaud)
            failure = tr("The device did not switch to %1 baud; it stays at %2 baud.")
                          .arg(requestedBaud)
                          .arg(reply.lineBaud);
        else
            failure = tr("Failed to change Baud Rate.");
        break;
    case DeviceTask::WriteOutputs: failure = tr("Failed to set Outputs."); break;
    default: failure = tr("Failed to save settings to device."); break;
    }
    warn(tr("Device Error"), failure);
}

void SettingsDialog::onFactoryClicked() {
    if (!session) {
        reject();
        return;
    }
    if (pending != Pending::None) return;
    begin(Pending::Factory, session->revertToFactory());
    workPanel->showBusy(DeviceTask::FactoryRevert);
}

void SettingsDialog::showReverted(const SessionReply& reply) {
    if (reply.outcome == SessionReply::Outcome::Cancelled || reply.outcome == SessionReply::Outcome::Disconnected) {
        workPanel->showMessage(DeviceTaskText::outcome(reply), false);
        return;
    }
    if (reply.outcome == SessionReply::Outcome::Error) {
        QMessageBox::critical(this, tr("Error"), reply.errorText);
        return;
    }
    if (!reply.ok()) {
        workPanel->showMessage(DeviceTaskText::outcome(reply), false);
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
