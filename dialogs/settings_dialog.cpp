/*
 * Shows a form for a connected device's settings, fills it from a read and turns the user's edits
 * or a profile file into a write plan. One piece of device work runs at a time: pending names it,
 * and ticket identifies it when the session runs it directly, while applier runs leave ticket at
 * 0. The reply comes back through onSessionFinished or onApplierFinished, which reset that state
 * before handing over to the matching show method. A successful read sets settingsRead and
 * reported, and saving, profiles and the button states depend on both. With a null session the
 * form still opens, but Save and the factory button just close it.
 */
#include "settings_dialog.h"
#include "ui_settings_dialog.h"

#include "profile_changes_dialog.h"
#include "screen_fit.h"
#include "driver/link_capacity.h"
#include "session/device_session.h"
#include "session/device_task_text.h"
#include "session/live_items.h"
#include "widgets/device_work_panel.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>

#include <boost/system/system_error.hpp>

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

namespace {

using BoxBits = std::array<std::pair<QCheckBox*, int>, 9>;

// The single map between check boxes and output bits: building a mask, applying one and wiring the
// capacity note all walk it. The array length is fixed in BoxBits, so a new output needs a new
// length as well as a new row; a length without its row would leave a null box that the loops
// dereference.
BoxBits boxBits(const Ui::SettingsDialog* ui) {
    return {{{ui->check_ang_rates, OutputBit::ANGULAR_RATES},
             {ui->check_lin_acc, OutputBit::LINEAR_ACCELERATIONS},
             {ui->check_quaternion, OutputBit::QUATERNION},
             {ui->check_pressure, OutputBit::PRESSURE},
             {ui->check_covariance, OutputBit::COVARIANCE},
             {ui->check_euler, OutputBit::EULER_ANGLES},
             {ui->check_mag, OutputBit::MAGNETIC_FIELD},
             {ui->check_sync, OutputBit::SYNC},
             {ui->check_mag_raw, OutputBit::MAGNETIC_FIELD_RAW}}};
}

// n is a bit position, not a mask: bit(3) is 8. It must stay within 0 to 15, since higher bits are
// cut off by the cast to 16 bits.
constexpr unsigned short bit(int n) { return static_cast<unsigned short>(1u << n); }

// Kept apart from the translated text, so a translation cannot alter the pattern; the file dialogs
// insert it to get "Profiles (*.json)".
const QString PROFILE_FILTER = QStringLiteral("*.json");

// The work line's first words, before the applier's first step reports itself.
DeviceTask firstTask(const ProfileApplier::Plan& plan) {
    const std::vector<profile::Setting> writes = ProfileApplier::writes(plan);
    // A plan that writes nothing is announced as a read, and so is a setting the switch does not
    // list.
    if (writes.empty()) return DeviceTask::ReadSettings;
    switch (writes.front()) {
    case profile::Setting::DataRate: return DeviceTask::WriteDataRate;
    case profile::Setting::Outputs: return DeviceTask::WriteOutputs;
    case profile::Setting::ZeroThreshold: return DeviceTask::ZeroThreshold;
    case profile::Setting::Correction: return DeviceTask::ApplyCalibration;
    case profile::Setting::BaudRate: return DeviceTask::ChangeBaud;
    }
    return DeviceTask::ReadSettings;
}

}  // namespace

// The order matters here: the form's widgets must exist before anything is connected, the lists
// must be filled before the capacity note reads them, and the first read starts last, when its
// reply has a complete form to fill.
SettingsDialog::SettingsDialog(DeviceSession* deviceSession, QWidget* parent)
    : QDialog(parent), ui(new Ui::SettingsDialog), session(deviceSession) {
    ui->setupUi(this);
    // Under the form, above the buttons.
    workPanel = new DeviceWorkPanel(ui->verticalLayout_detail,
                                    ui->verticalLayout_detail->indexOf(ui->horizontalLayout_buttons), this);
    // Work may be under way in either of two places: a direct session request, known by a nonzero
    // ticket, or a run of the applier, during which ticket is 0. Both are told to stop.
    connect(workPanel, &DeviceWorkPanel::cancelRequested, this, [this] {
        if (session && ticket) session->cancel(ticket);
        if (applier) applier->cancel();
    });
    connect(workPanel, &DeviceWorkPanel::retryRequested, this, &SettingsDialog::startRead);
    // Without a session there is no applier either, which is why later code tests applier before
    // cancelling it.
    if (session) {
        applier = new ProfileApplier(session, this);
        connect(applier, &ProfileApplier::finished, this, &SettingsDialog::onApplierFinished);
        connect(applier, &ProfileApplier::stepStarted, workPanel, &DeviceWorkPanel::showBusy);
        connect(session, &DeviceSession::finished, this, &SettingsDialog::onSessionFinished);
        // A save runs several steps; the line follows the one in progress.
        connect(session, &DeviceSession::stepStarted, this, [this](quint64 t, DeviceTask task, int) {
            // Steps of requests made by others on the same session carry other tickets and must
            // not change this dialog's line. The test against 0 keeps idle times and applier runs
            // out; the applier reports its steps through its own signal.
            if (t == ticket && ticket != 0) workPanel->showBusy(task);
        });
    }
    connect(ui->push_save, &QPushButton::clicked, this, &SettingsDialog::onSaveClicked);
    connect(ui->push_factory, &QPushButton::clicked, this, &SettingsDialog::onFactoryClicked);
    connect(ui->push_cancel, &QPushButton::clicked, this, &SettingsDialog::onCancelClicked);
    connect(ui->push_save_profile, &QPushButton::clicked, this, &SettingsDialog::onSaveProfileClicked);
    connect(ui->push_load_profile, &QPushButton::clicked, this, &SettingsDialog::onLoadProfileClicked);
    connect(ui->comboBox_preset, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SettingsDialog::onPresetChanged);
    // Filled before addCapacityNote makes its connections, so adding the items triggers no
    // recalculation and the note's first calculation finds values to parse.
    populateCombosIfEmpty();
    addCapacityNote();
    // The form scrolls when the screen is too small for it; the buttons stay in view.
    screenfit::scrollItems(ui->verticalLayout_detail, 0, ui->verticalLayout_detail->indexOf(ui->verticalSpacer_detail) + 1);
    screenfit::keepOnScreen(this);
    // Needed for the null session, where no read follows to set the buttons. With a session it
    // disables Save until settingsRead is true.
    updateButtons();
    if (session) startRead();
}

// Ascending order is part of the contract: confirmOverload takes the first rate that fits as the
// slowest one that is enough. The values become unsigned to compare directly with the parsed baud
// rate.
std::vector<unsigned int> SettingsDialog::offeredBaudRates() {
    std::vector<unsigned int> rates;
    for (int rate : DeviceSession::candidateRates()) rates.push_back(static_cast<unsigned int>(rate));
    std::sort(rates.begin(), rates.end());
    return rates;
}

// Covers a dialog destroyed without passing through done(), so no request is left running for it.
SettingsDialog::~SettingsDialog() {
    if (session && ticket) session->cancel(ticket);
    if (applier) applier->cancel();
    // Frees only the struct of pointers; the widgets themselves are children of the dialog and go
    // with it.
    delete ui;
}

// accept() and reject() both end here, so each way of closing the dialog through them stops its
// work.
void SettingsDialog::done(int result) {
    if (session && ticket) session->cancel(ticket);
    if (applier) applier->cancel();
    // With ticket 0 and pending None, a reply that arrives later is ignored by both finish
    // handlers instead of opening boxes for a closed dialog.
    ticket = 0;
    pending = Pending::None;
    QDialog::done(result);
}

// Exceptions that do not derive from std::exception are not caught and pass on to the caller.
bool SettingsDialog::runReportingSerialErrors(QWidget* parent, const std::function<void()>& step,
                                              bool showLater) {
    QString title;
    QString text;
    try {
        step();
        return true;
    } catch (const boost::system::system_error& e) {
        // The system_error handler has to stand before the std::exception one, which is its base
        // and would otherwise take serial errors too.
        title = tr("Serial Error");
        text = tr("Serial set_option failed:\n%1").arg(QString::fromLocal8Bit(e.what()));
    } catch (const std::exception& e) {
        title = tr("Error");
        text = QString::fromLocal8Bit(e.what());
    }
    // Captures by value because the box may be shown after this function has returned and its
    // locals are gone.
    auto show = [parent, title, text] { QMessageBox::critical(parent, title, text); };
    // The delayed form lets the caller unwind before the modal box starts its own event loop.
    // parent is also the timer's context, so the box is dropped if parent is destroyed first.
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
        // The device's own entries and the capacity note are made at run time, so retranslateUi
        // does not know them and they are rebuilt here. The note comes last because it parses the
        // list texts.
        retranslateDeviceValues();
        updateCapacityNote();
    }
    QDialog::changeEvent(event);
}

void SettingsDialog::populateCombosIfEmpty() {
    // Every speed the device can be set to is one Connect finds it at.
    if (ui->comboBox_baud->count() == 0) {
        for (unsigned int rate : offeredBaudRates()) ui->comboBox_baud->addItem(QString::number(rate));
        // A starting choice only; the first successful read replaces it with the speed the device
        // reports.
        ui->comboBox_baud->setCurrentText(QStringLiteral("115200"));
    }
    // Each list is filled only when it is empty, so entries already defined in the form are kept
    // and not doubled.
    if (ui->comboBox_quaternion_rate->count() == 0) {
        ui->comboBox_quaternion_rate->addItems(
            {tr("50 Hz"), tr("100 Hz"), tr("200 Hz"), tr("500 Hz"), tr("1000 Hz")});
    }
}

// The session call that yields t has already returned when t is stored here, so a reply can be
// matched only if it arrives after that call. Work run by the applier passes 0.
void SettingsDialog::begin(Pending what, quint64 t) {
    pending = what;
    ticket = t;
    updateButtons();
}

// Nothing the device has not reported is ever written: Save waits for a read.
// The factory revert needs no read, but neither button starts work over other work.
void SettingsDialog::updateButtons() {
    const bool idle = pending == Pending::None;
    // Without a session Save stays enabled, because onSaveClicked then only closes the dialog.
    ui->push_save->setEnabled(idle && (settingsRead || !session));
    ui->push_factory->setEnabled(idle);
    // Profiles need a completed read in both directions: saving stores the reported values, and
    // loading compares the file with them.
    ui->push_save_profile->setEnabled(idle && settingsRead && session);
    ui->push_load_profile->setEnabled(idle && settingsRead && session);
}

// Also the slot for the panel's retry request. It does nothing while other work is pending, so
// callers must have reset pending to None first.
void SettingsDialog::startRead() {
    if (!session || pending != Pending::None) return;
    begin(Pending::Read, session->readSettings());
    workPanel->showBusy(DeviceTask::ReadSettings);
}

void SettingsDialog::onSessionFinished(const SessionReply& reply) {
    // The session's finished signal reaches this slot for requests made elsewhere too, including
    // the applier's; only the ticket kept by begin counts, and 0 matches nothing.
    if (reply.ticket != ticket || ticket == 0) return;
    // The state is reset before the show methods run, since they may open modal boxes, during
    // which the event loop keeps delivering signals. The panel is cleared first as well, so that a
    // message set by a show method stays visible.
    const Pending what = pending;
    ticket = 0;
    pending = Pending::None;
    workPanel->clear();
    updateButtons();
    if (what == Pending::Read) showRead(reply);
    if (what == Pending::Factory) showReverted(reply);
    if (what == Pending::Flash) showFlashed(reply);
}

void SettingsDialog::onApplierFinished(const ProfileApplier::Result& result) {
    const Pending what = pending;
    // Only these two kinds of work run through the applier. A result that comes after done() has
    // reset pending stops here.
    if (what != Pending::Save && what != Pending::Profile) return;
    // Must be None before showProfileApplied runs, because that may call startRead, which refuses
    // to start over pending work.
    pending = Pending::None;
    workPanel->clear();
    updateButtons();
    if (what == Pending::Save) showSaved(result);
    if (what == Pending::Profile) showProfileApplied(result);
}

void SettingsDialog::reportSerialError(const QString& text) {
    QMessageBox::critical(this, tr("Serial Error"), tr("Serial set_option failed:\n%1").arg(text));
}

// The failure branches return without touching settingsRead, so a failed first read leaves Save
// disabled. Only an Error outcome opens a box with the session's own text; the others stay in the
// work panel.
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
    // A read that lost the baud value to an earlier consumer: the line's speed is the device's.
    reported = {s.dataRate, s.outputs, s.baudRate ? s.baudRate : reply.lineBaud};
    reportedSerial = s.serialNumber;
    reportedFirmware = s.firmwareVersion;
    reportedHardware = s.hardwareVersion;
    // Zero means no speed is known, and the list then keeps its current choice. The data rate is
    // treated the same way.
    if (reported.baudRate)
        showDeviceValue(ui->comboBox_baud, reported.baudRate, QString::number(reported.baudRate), tr("%1 (device)"));
    if (s.dataRate)
        showDeviceValue(ui->comboBox_quaternion_rate, s.dataRate, QString::number(s.dataRate) + " Hz",
                        tr("%1 Hz (device)"));
    applyOutputsMask(s.outputs);
    const int custom = ui->comboBox_preset->findText(tr("Custom"));
    if (custom >= 0) ui->comboBox_preset->setCurrentIndex(custom);
}

// A value the lists lack is shown as the device's own entry, and stays chosen
// until the user picks another; nothing is rounded to a listed value.
void SettingsDialog::showDeviceValue(QComboBox* combo, unsigned int value, const QString& listed,
                                     const QString& unlisted) {
    // Item data tells the two kinds of entry apart: listed ones have none, the device's own entry
    // carries its number. With 50, 100, 200, 500 and 1000 Hz listed, a device at 250 Hz matches
    // nothing, so "250 Hz (device)" is added with data 250 and selected.
    int index = -1;
    for (int i = 0; i < combo->count() && index < 0; ++i)
        if (!combo->itemData(i).isValid() && combo->itemText(i) == listed) index = i;
    if (index < 0) {
        // Removes an earlier device entry, so the list holds at most one. Running backwards keeps
        // the indexes still to be visited valid after a removal.
        for (int i = combo->count() - 1; i >= 0; --i)
            if (combo->itemData(i).isValid()) combo->removeItem(i);
        combo->addItem(unlisted.arg(value), value);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

void SettingsDialog::retranslateDeviceValues() {
    // These texts must match the ones showRead passes to showDeviceValue. The number comes from
    // the item data, so no old text has to be parsed.
    const std::pair<QComboBox*, QString> combos[] = {{ui->comboBox_baud, tr("%1 (device)")},
                                                     {ui->comboBox_quaternion_rate, tr("%1 Hz (device)")}};
    for (const auto& [combo, text] : combos)
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemData(i).isValid()) combo->setItemText(i, text.arg(combo->itemData(i).toUInt()));
}

// Can hold only bits that have a check box. Bits the device reports beyond those are lost here,
// which onSaveClicked allows for when it compares.
unsigned short SettingsDialog::buildOutputsMask() const {
    unsigned short mask = 0;
    for (const auto& [box, n] : boxBits(ui))
        if (box->isChecked()) mask |= bit(n);
    return mask;
}

// Sets each box, so a clear bit unchecks its box, and bits without a box are ignored. Each box
// that changes also recalculates the capacity note; the last change leaves it right for the whole
// mask.
void SettingsDialog::applyOutputsMask(unsigned short mask) {
    for (const auto& [box, n] : boxBits(ui)) box->setChecked((mask & bit(n)) != 0);
}

void SettingsDialog::onPresetChanged(int index) {
    // Presets are recognised by their shown text in the current language, so each name compared
    // below must be translated exactly like the list item.
    const QString name = ui->comboBox_preset->itemText(index);
    const unsigned short inertial = bit(OutputBit::QUATERNION) | bit(OutputBit::LINEAR_ACCELERATIONS) |
                                    bit(OutputBit::ANGULAR_RATES) | bit(OutputBit::MAGNETIC_FIELD);
    unsigned short mask = 0;  // "Custom" and unknown names
    if (name == tr("Custom"))
        mask = 0;
    else if (name == tr("Quaternion only"))
        mask = bit(OutputBit::QUATERNION);
    else if (name == tr("Euler angles only"))
        mask = bit(OutputBit::EULER_ANGLES);
    else if (name == tr("Quaternion + inertial data"))
        mask = inertial;
    else if (name == tr("Quaternion + inertial data + barometer"))
        mask = inertial | bit(OutputBit::PRESSURE);
    else if (name == tr("Full output"))
        mask = 0xFF;  // the eight streamed outputs; the raw field is for calibration
    applyOutputsMask(mask);
}

// rate is written in both outcomes and is 0 on failure; callers must test the result. Zero itself
// counts as invalid.
bool SettingsDialog::parseRate(unsigned short& rate) const {
    // A device entry is taken from its data, because its text ends in "(device)" and would not
    // parse as a number.
    const QVariant device = ui->comboBox_quaternion_rate->currentData();
    if (device.isValid()) {
        rate = static_cast<unsigned short>(device.toUInt());
        return rate != 0;
    }
    QString text = ui->comboBox_quaternion_rate->currentText().trimmed();
    // Turns "200 Hz" into "200"; a bare number passes unchanged.
    text.remove(QRegularExpression(QStringLiteral("\\s*Hz\\s*$")));
    bool ok = false;
    // Parsed in 64 bits so that a value too large is rejected and not wrapped: 70000 fails the
    // range test, while a plain cast to 16 bits would give 4464. Empty or negative text fails to
    // parse and also ends as 0.
    const qulonglong value = text.toULongLong(&ok, 10);
    rate = (ok && value <= 0xFFFFu) ? static_cast<unsigned short>(value) : 0;
    return rate != 0;
}

// Follows the same rules as parseRate with a 32-bit limit: 4294967297 is refused where a cast
// would turn it into 1.
bool SettingsDialog::parseBaud(unsigned int& baud) const {
    const QVariant device = ui->comboBox_baud->currentData();
    if (device.isValid()) {
        baud = device.toUInt();
        return baud != 0;
    }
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
    // The note depends on three inputs, the speed, the data rate and the boxes, so a change to one
    // of them recalculates it.
    connect(ui->comboBox_baud, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SettingsDialog::updateCapacityNote);
    connect(ui->comboBox_quaternion_rate, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SettingsDialog::updateCapacityNote);
    for (const auto& [box, n] : boxBits(ui))
        connect(box, &QCheckBox::toggled, this, &SettingsDialog::updateCapacityNote);
    updateCapacityNote();
}

void SettingsDialog::updateCapacityNote() {
    // changeEvent calls this too, and the label is null until addCapacityNote has made it.
    if (!capacityNote) return;
    unsigned short rate = 0;
    unsigned int baud = 0;
    const unsigned short mask = buildOutputsMask();
    // Both values are parsed before the capacity check, so that check never sees a zero rate or
    // speed. An unreadable value just hides the note; onSaveClicked is where the user is told
    // about it.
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

// The checks run from the form's values to the user's consent, and each one returns before
// anything is sent. Only after the last question is the plan built and started.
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
    // Repeats the condition that enables the button, so the rule also holds where the write
    // begins.
    if (pending != Pending::None || !settingsRead) return;
    const unsigned short mask = buildOutputsMask();
    // The form cannot show output bits it does not know, so they are masked off before comparing.
    // Otherwise such a bit would look like an edit the user never made.
    const bool outputsChanged = mask != (reported.outputs & profile::KNOWN_OUTPUT_BITS);
    // Asked only when the user changed the outputs; a device that already sends no orientation can
    // have its data rate saved without this question. Cancel is the default.
    if (outputsChanged && !(mask & (bit(OutputBit::QUATERNION) | bit(OutputBit::EULER_ANGLES)))) {
        const auto answer = QMessageBox::question(
            this, tr("No Orientation Output"),
            tr("Neither the quaternion nor the Euler angles are selected, so the device will send no "
               "orientation: the 3D view and the plot stay still.\nSave these outputs anyway?"),
            QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer != QMessageBox::Save) return;
    }
    // Unchanged outputs go back exactly as reported, including bits without a check box, so the
    // plan shows no difference there.
    const unsigned short outputs = outputsChanged ? mask : reported.outputs;
    // Asked about a choice of the user's only, not the device's own settings kept as they are.
    const bool loadChosen = outputsChanged || rate != reported.dataRate || baud != reported.baudRate;
    // confirmOverload may replace baud with a faster speed, so the plan has to be filled after
    // this line.
    if (loadChosen && linkcap::exceedsLine(outputs, rate, baud) && !confirmOverload(outputs, rate, baud)) return;
    ProfileApplier::Plan plan;
    // The device side is what was last reported and the target is what the form asks for; the
    // applier works out its writes from the two.
    plan.device = reported;
    plan.target.dataRate = rate;
    plan.target.baudRate = baud;
    plan.target.outputs = outputs;
    plan.saveToFlash = true;
    // Kept for reportApplierFailure, which names the requested speed when the device does not take
    // it.
    requestedBaud = baud;
    // pending and the busy line are set before start, because onApplierFinished drops a result
    // while pending is None, and a busy line set after a quick finish would stay up.
    begin(Pending::Save, 0);
    workPanel->showBusy(firstTask(plan));
    applier->start(plan);
}

// The device would drop frames at this speed: the user chooses a faster one, keeps
// this one knowingly, or goes back to the form. baud becomes the speed chosen.
bool SettingsDialog::confirmOverload(unsigned short outputs, unsigned short rate, unsigned int& baud) {
    const double needed = linkcap::neededBytesPerSecond(outputs, rate) / 1000.0;
    const double carried = linkcap::carriedBytesPerSecond(baud) / 1000.0;
    const int decimals = qRound(needed) == qRound(carried) ? 1 : 0;
    // Stays 0 when no offered speed is enough, which then selects the other sentence and leaves
    // out the first button.
    unsigned int faster = 0;
    for (unsigned int b : offeredBaudRates())
        if (b > baud && !linkcap::exceedsLine(outputs, rate, b)) {
            // The rates come slowest first, so the first that carries the load is the smallest
            // step up.
            faster = b;
            break;
        }
    QString text = tr("These outputs at %1 Hz need about %2 kB/s, but %3 baud carries only %4 kB/s: "
                      "the device would drop frames.")
                       .arg(rate)
                       .arg(QString::number(needed, 'f', decimals), QString::number(baud),
                            QString::number(carried, 'f', decimals));
    text += QLatin1Char('\n');
    text += faster ? tr("%1 baud carries them.").arg(faster) : tr("No baud rate the device offers carries them.");
    QMessageBox box(QMessageBox::Warning, tr("Line Overloaded"), text, QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("box_overload"));
    QPushButton* useFaster = faster ? box.addButton(tr("Use %1 baud").arg(faster), QMessageBox::AcceptRole) : nullptr;
    QPushButton* anyway = box.addButton(tr("Save Anyway"), QMessageBox::DestructiveRole);
    QPushButton* back = box.addButton(QMessageBox::Cancel);
    // The default is the faster speed where there is one, otherwise Cancel, so Enter never keeps
    // the overloaded speed. Escape goes back to the form.
    box.setDefaultButton(useFaster ? useFaster : back);
    box.setEscapeButton(back);
    box.exec();
    // useFaster is tested first because both it and clickedButton() can be null, and two nulls
    // would compare equal.
    if (useFaster && box.clickedButton() == useFaster) {
        baud = faster;
        // Keeps the form in step with the speed about to be written, so it still shows the user's
        // choice if the save fails and the dialog stays open.
        ui->comboBox_baud->setCurrentText(QString::number(faster));
        return true;
    }
    // True only for Save Anyway, which leaves baud as it was; Cancel gives false and onSaveClicked
    // stops.
    return box.clickedButton() == anyway;
}

QString SettingsDialog::savedText(const std::vector<profile::Setting>& written) {
    return writtenText(written) + QLatin1Char(' ') + tr("The settings were saved to the device's flash.");
}

// The last part is taken off to be joined with "and": none gives "Nothing was changed.", one gives
// "Wrote the data rate.", and three give "Wrote the data rate, the outputs and the baud rate."
QString SettingsDialog::writtenText(const std::vector<profile::Setting>& written) {
    QStringList parts;
    for (profile::Setting s : written) {
        switch (s) {
        case profile::Setting::DataRate: parts << tr("the data rate"); break;
        case profile::Setting::Outputs: parts << tr("the outputs"); break;
        case profile::Setting::BaudRate: parts << tr("the baud rate"); break;
        case profile::Setting::ZeroThreshold: parts << tr("the zero threshold"); break;
        case profile::Setting::Correction: parts << tr("the magnetometer correction"); break;
        }
    }
    if (parts.isEmpty()) return tr("Nothing was changed.");
    const QString last = parts.takeLast();
    if (parts.isEmpty()) return tr("Wrote %1.").arg(last);
    return tr("Wrote %1 and %2.").arg(parts.join(tr(", ")), last);
}

void SettingsDialog::showSaved(const ProfileApplier::Result& result) {
    if (result.outcome == ProfileApplier::Outcome::Done) {
        // The main window says what was saved; nothing to click away here.
        written = result.written;
        // Closed before the signal goes out, so a receiver that opens its own message does not do
        // so over this dialog.
        accept();
        emit settingsSaved(written);
        return;
    }
    reportApplierFailure(result);
}

// True when the device may hold something else than the form shows.
bool SettingsDialog::reportApplierFailure(const ProfileApplier::Result& result) {
    using O = ProfileApplier::Outcome;
    const SessionReply& reply = result.reply;
    switch (result.outcome) {
    // The only outcome that returns false; all others may have left some writes done and others
    // not.
    case O::Done: return false;
    case O::Cancelled:
    case O::Disconnected:
        workPanel->showMessage(DeviceTaskText::outcome(reply), false);
        return true;
    case O::Error:
        reportSerialError(reply.errorText);
        return true;
    // The writes went through but reading back gave other values, so each differing setting is
    // listed with both numbers.
    case O::Differs: {
        QStringList lines;
        for (const profile::Difference& d : result.readBackDifferences)
            lines << tr("%1: the device reports %2, %3 was written")
                         .arg(ProfileChangesDialog::settingName(d.setting), d.deviceValue, d.profileValue);
        warn(tr("Device Error"), tr("The device reports other values than were written:\n%1").arg(lines.join('\n')));
        return true;
    }
    case O::Refused:
    // Refused and timed out steps share the code below, which picks the wording by the step that
    // failed.
    case O::TimedOut: break;
    }
    workPanel->showMessage(DeviceTaskText::outcome(reply), false);
    QString failure;
    switch (result.task) {
    case DeviceTask::WriteDataRate: failure = tr("Failed to set Data Rate."); break;
    // With 921600 requested and a line speed of 115200 in the reply, the text says the device
    // stays at 115200. A line speed of 0, or one equal to the request, gives no such fact, and the
    // general text is used.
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
    case DeviceTask::ZeroThreshold: failure = tr("Failed to set the zero threshold."); break;
    case DeviceTask::ApplyCalibration: failure = tr("Failed to write the magnetometer correction."); break;
    case DeviceTask::ReadSettings: failure = tr("Could not read the device's settings."); break;
    // A failed flash write ends here, whether it comes from a save or through showFlashed.
    default: failure = tr("Failed to save settings to device."); break;
    }
    warn(tr("Device Error"), failure);
    return true;
}

void SettingsDialog::onSaveProfileClicked() {
    const QString path = QFileDialog::getSaveFileName(this, tr("Save Profile"), QDir::homePath(),
                                                      tr("Profiles (%1)").arg(PROFILE_FILTER));
    // An empty path means the user cancelled the file dialog.
    if (!path.isEmpty()) saveProfileTo(path);
}

void SettingsDialog::onLoadProfileClicked() {
    const QString path = QFileDialog::getOpenFileName(this, tr("Load Profile"), QDir::homePath(),
                                                      tr("Profiles (%1)").arg(PROFILE_FILTER));
    if (!path.isEmpty()) loadProfileFrom(path);
}

// Writes what the device reported, not what the form shows, so edits not yet saved to the device
// are not in the file.
bool SettingsDialog::saveProfileTo(const QString& path) {
    if (!session || !settingsRead || pending != Pending::None) return false;
    profile::Profile p;
    p.dataRate = reported.dataRate;
    p.outputs = reported.outputs;
    p.baudRate = reported.baudRate;
    // The zero threshold and the correction are not part of the settings read; they come from what
    // the session holds. Without an applied correction that field keeps its default.
    p.zeroThreshold = session->confirmedZeroThreshold();
    if (session->hasAppliedCorrection())
        p.correction = profile::MagCorrection::fromWire(session->appliedOffset(), session->appliedMatrix());
    p.serialNumber = reportedSerial;
    p.firmwareVersion = reportedFirmware;
    p.hardwareVersion = reportedHardware;
    p.savedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    QString error;
    if (!profile::writeFile(path, p, error)) {
        warn(tr("Profile Error"), tr("Could not write %1:\n%2").arg(path, error));
        return false;
    }
    workPanel->showMessage(tr("Saved the device's settings to %1.").arg(QFileInfo(path).fileName()), false);
    return true;
}

QString SettingsDialog::profileErrorText(const profile::ProfileError& e, const QString& path) const {
    using P = profile::ProfileError::Problem;
    switch (e.problem) {
    case P::CannotRead: return tr("Could not read %1:\n%2").arg(path, e.message);
    case P::Folder: return tr("%1 is a folder, not a profile.").arg(path);
    case P::NotJson:
        return tr("%1 is not a valid profile: line %2 is not valid JSON (%3).").arg(path).arg(e.line).arg(e.message);
    case P::NotAnObject: return tr("%1 is not a valid profile: it holds no JSON object.").arg(path);
    case P::Missing: return tr("%1 is not a valid profile: \"%2\" is missing.").arg(path, e.key);
    case P::WrongType: return tr("%1 is not a valid profile: \"%2\" has a value of the wrong kind.").arg(path, e.key);
    case P::OutOfRange: return tr("%1 is not a valid profile: \"%2\" is out of range.").arg(path, e.key);
    case P::NewerFormat: return tr("%1 was written by a newer version of the program.").arg(path);
    }
    // Reached only for a problem value that the switch does not list.
    return path;
}

bool SettingsDialog::loadProfileFrom(const QString& path) {
    if (!session || !settingsRead || pending != Pending::None) return false;
    profile::Profile p;
    profile::ProfileError error;
    if (!profile::readFile(path, p, error)) {
        warn(tr("Profile Error"), profileErrorText(error, path));
        return false;
    }
    // The comparison is with the device's reported values, so unsaved edits in the form play no
    // part. Nothing is sent unless this dialog is accepted.
    ProfileChangesDialog ask(profile::diff(reported, p), QFileInfo(path).fileName(), this);
    if (ask.exec() != QDialog::Accepted) return false;
    ProfileApplier::Plan plan;
    plan.device = reported;
    plan.target = p;
    // A profile also carries the zero threshold and the correction, so the plan is told to write
    // them, which Save does not ask for. Saving to flash is not requested here; showProfileApplied
    // asks about it once the values are in place.
    plan.writeZeroThreshold = true;
    plan.writeCorrection = true;
    requestedBaud = p.baudRate;
    begin(Pending::Profile, 0);
    workPanel->showBusy(firstTask(plan));
    applier->start(plan);
    return true;
}

void SettingsDialog::showProfileApplied(const ProfileApplier::Result& result) {
    if (result.outcome != ProfileApplier::Outcome::Done) {
        if (reportApplierFailure(result)) {
            // The form no longer shows what the device has; Save waits for a new read.
            settingsRead = false;
            // onApplierFinished has already enabled the buttons while settingsRead was still true,
            // so they must be updated again.
            updateButtons();
            // After these two outcomes no new read is started, and Save stays disabled until a
            // later read succeeds.
            if (result.outcome == ProfileApplier::Outcome::Disconnected || result.outcome == ProfileApplier::Outcome::Error)
                return;
            startRead();
        }
        return;
    }
    QMessageBox box(QMessageBox::Question, tr("Profile Applied"),
                    writtenText(result.written) + QLatin1Char(' ') +
                        tr("The device now has the profile's settings. Save them to its flash so that they "
                           "survive a restart?"),
                    QMessageBox::NoButton, this);
    QPushButton* saveButton = box.addButton(tr("Save to Device"), QMessageBox::AcceptRole);
    box.addButton(tr("Not Now"), QMessageBox::RejectRole);
    box.exec();
    if (box.clickedButton() == saveButton) {
        // The flash reply does not say which settings were written, so the list is kept for the
        // signal that showFlashed sends.
        written = result.written;
        begin(Pending::Flash, session->saveToFlash());
        workPanel->showBusy(DeviceTask::SaveToFlash);
        return;
    }
    // The device now differs from reported and from the form, so both are read again. Clearing the
    // flag first keeps Save disabled if that read fails.
    settingsRead = false;
    startRead();
}

void SettingsDialog::showFlashed(const SessionReply& reply) {
    if (reply.ok()) {
        accept();
        emit settingsSaved(written);
        return;
    }
    // Repacks the session's reply as an applier result so that reportApplierFailure can word both
    // kinds of failure. Outcomes without a counterpart in the chain below count as Refused.
    ProfileApplier::Result r;
    r.task = DeviceTask::SaveToFlash;
    r.reply = reply;
    r.outcome = reply.outcome == SessionReply::Outcome::Cancelled      ? ProfileApplier::Outcome::Cancelled
                : reply.outcome == SessionReply::Outcome::Disconnected ? ProfileApplier::Outcome::Disconnected
                : reply.outcome == SessionReply::Outcome::Error        ? ProfileApplier::Outcome::Error
                : reply.outcome == SessionReply::Outcome::TimedOut     ? ProfileApplier::Outcome::TimedOut
                                                                       : ProfileApplier::Outcome::Refused;
    reportApplierFailure(r);
}

void SettingsDialog::onFactoryClicked() {
    if (!session) {
        reject();
        return;
    }
    // Needs no earlier read, unlike Save, so only other pending work holds it back.
    if (pending != Pending::None) return;
    begin(Pending::Factory, session->revertToFactory());
    workPanel->showBusy(DeviceTask::FactoryRevert);
}

// Each failure returns with the dialog still open; only success closes it.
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
    // No new read is made, since the factory values take effect only after a restart.
    // settingsSaved is not sent either, as no settings from the form or a profile were saved.
    accept();
}

// Goes through done(), which also cancels work still under way.
void SettingsDialog::onCancelClicked() { reject(); }
