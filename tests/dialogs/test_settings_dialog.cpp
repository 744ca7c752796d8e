// Settings dialog against the simulated device: loading, presets, saving without a
// baud change, input checks, serial errors and the factory revert.

#include <QLabel>
#include <QTimer>
#include <QtTest>

#include <boost/system/system_error.hpp>

#include <algorithm>
#include <stdexcept>

#include "dialog_test_support.h"
#include "settings_helpers.h"
#include "session/device_session.h"

namespace {

// Checks a recorded message box against what is expected: modal over the dialog, a single OK
// button, and no busy cursor while it was up. A failed check returns from this helper alone; the
// test is marked as failed but its caller runs on.
void verifyBox(const SeenBox& box, QWidget* dialog, QMessageBox::Icon icon, const QString& title,
               const QString& text) {
    QCOMPARE(box.icon, icon);
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, text);
    QCOMPARE(box.parent, dialog);
    QVERIFY(box.modal);
    QCOMPARE(box.buttonCount, 1);
    QVERIFY(box.okButton);
    QVERIFY(!box.busyCursor);
}

// Index in the device's command log of the first command with this code (and parameter).
int firstIndex(const imusim::DeviceSim& sim, int code, int param = -1) {
    // The log is copied once, so the indexes compared belong to one state of it even if the device
    // goes on receiving.
    const auto frames = sim.received();
    for (int i = 0; i < static_cast<int>(frames.size()); ++i) {
        const auto& f = frames[static_cast<std::size_t>(i)].frame;
        // The command code is byte 4 and its parameter byte 5. Frames of five bytes or fewer are
        // skipped before either is read, also when no parameter is asked for.
        if (f.size() > 5 && f[4] == code && (param < 0 || f[5] == param)) return i;
    }
    // Not found is -1, which sorts before any real index. The order checks in the saving test rely
    // on that for commands that were not sent.
    return -1;
}

}  // namespace

// A slot ending in _data fills the table for the test of the same name, which Qt Test then runs
// once per row. Most tests open a simulated link, build the dialog on its session, let settle()
// finish the exchange, act on the form and settle again before looking at the device. Checking the
// device before that second settle() could miss commands still under way.
class TestSettingsDialog : public QObject {
    Q_OBJECT
private slots:
    void form_offersTheListedChoices();
    void opening_showsDeviceSettings_data();
    void opening_showsDeviceSettings();
    void presets_checkExactlyTheirBoxes_data();
    void presets_checkExactlyTheirBoxes();
    void presets_customUnchecksAll_handChecksKeepPreset();
    void saving_writesShownSettingsThenFlash_data();
    void saving_writesShownSettingsThenFlash();
    void saving_noOrientation_asksFirst_data();
    void saving_noOrientation_asksFirst();
    void saving_overloadedLine_asksFirst_data();
    void saving_overloadedLine_asksFirst();
    void saving_checksComboTexts_data();
    void saving_checksComboTexts();
    void serialErrors_showCriticalBoxAndKeepDialog_data();
    void serialErrors_showCriticalBoxAndKeepDialog();
    void lostDevice_warnsAtOnceAndKeepsDialog_data();
    void lostDevice_warnsAtOnceAndKeepsDialog();
    void opening_unpluggedDevice_reportsOnceDialogIsUp();
    void guard_turnsExceptionsIntoBoxes_data();
    void guard_turnsExceptionsIntoBoxes();
    void factoryRevert_informsAndAccepts();
    void nullDriver_buttonsCloseAtOnce();
    void cancel_rejectsWithoutWriting();
};

void TestSettingsDialog::form_offersTheListedChoices() {
    // Without a session there is nothing to read, so this is the form with its defaults.
    SettingsDialog dlg(nullptr, nullptr);
    QCOMPARE(dlg.windowTitle(), QString("Settings"));
    // Every speed the probe tries, and no other, slowest first.
    QStringList probed;
    // Sorted in a copy, because the candidate list need not be in ascending order while the form
    // lists the speeds from slowest to fastest.
    std::vector<int> rates = DeviceSession::candidateRates();
    std::sort(rates.begin(), rates.end());
    for (int rate : rates) probed << QString::number(rate);
    QCOMPARE(probed, QStringList({"57600", "115200", "230400", "460800", "921600", "1000000"}));
    const QList<std::pair<const char*, QStringList>> lists = {
        {"comboBox_baud", probed},
        {"comboBox_quaternion_rate", {"50 Hz", "100 Hz", "200 Hz", "500 Hz", "1000 Hz"}},
        {"comboBox_preset",
         {"Custom", "Quaternion only", "Euler angles only", "Quaternion + inertial data",
          "Quaternion + inertial data + barometer", "Full output"}},
    };
    for (const auto& [name, items] : lists) {
        QComboBox* c = combo(&dlg, name);
        QVERIFY2(c, name);
        QStringList shown;
        for (int i = 0; i < c->count(); ++i) shown << c->itemText(i);
        QCOMPARE(shown, items);
        // With no device the baud box starts at index 1, which is 115200 in the ascending list;
        // the other two start at their first entry.
        QCOMPARE(c->currentIndex(), c == combo(&dlg, "comboBox_baud") ? 1 : 0);
        QVERIFY(!c->isEditable());
        QVERIFY(c->isEnabled());
    }
    QCOMPARE(shownMask(&dlg), 0);
    // The device's only framing, shown, not offered.
    QCOMPARE(dlg.findChild<QLabel*>("label_framing_value")->text(), QString("8N1"));
    // Looked up as plain widgets, so a control of any class under one of these names would fail
    // the check.
    for (const char* name : {"comboBox_data_bits", "comboBox_parity", "comboBox_stop_bits"})
        QVERIFY2(!dlg.findChild<QWidget*>(name), name);
    for (const char* name : {"push_save", "push_factory", "push_cancel", "push_save_profile", "push_load_profile"})
        QVERIFY2(button(&dlg, name), name);
}

void TestSettingsDialog::opening_showsDeviceSettings_data() {
    QTest::addColumn<uint>("deviceBaud");
    QTest::addColumn<uint>("deviceRate");
    QTest::addColumn<uint>("deviceMask");
    QTest::addColumn<QString>("baudShown");
    QTest::addColumn<QString>("rateShown");
    QTest::addColumn<uint>("maskShown");
    // Mask 0x4F is just what preset 4 checks, as 0x04 is for preset 1 and 0xFF for preset 5. These
    // rows still expect Custom: a preset is not worked out from the mask that was read.
    QTest::newRow("all in the lists") << 230400u << 200u << 0x4Fu << "230400" << "200 Hz" << 0x4Fu;
    // What the lists lack is shown as the device's, never rounded to a listed value.
    QTest::newRow("rate not in the list") << 115200u << 400u << 0x24u << "115200" << "400 Hz (device)" << 0x24u;
    QTest::newRow("baud not in the list") << 38400u << 1000u << 0x04u << "38400 (device)" << "1000 Hz" << 0x04u;
    // The form has boxes for bits 0 to 8, so 0x3F4 is shown as 0x3F4 & 0x1FF = 0x1F4. Bit 9 has no
    // box; the saving test checks that it survives.
    QTest::newRow("raw field shown, bits above 8 hidden") << 921600u << 500u << 0x3F4u << "921600" << "500 Hz" << 0x1F4u;
    QTest::newRow("mask zero") << 1000000u << 100u << 0x00u << "1000000" << "100 Hz" << 0x00u;
    QTest::newRow("full mask") << 460800u << 50u << 0xFFu << "460800" << "50 Hz" << 0xFFu;
}

void TestSettingsDialog::opening_showsDeviceSettings() {
    QFETCH(uint, deviceBaud);
    QFETCH(uint, deviceRate);
    QFETCH(uint, deviceMask);
    QFETCH(QString, baudShown);
    QFETCH(QString, rateShown);
    QFETCH(uint, maskShown);
    SimLink link(simConfig(deviceBaud, static_cast<std::uint16_t>(deviceRate),
                           static_cast<std::uint16_t>(deviceMask)));
    QVERIFY(link.open());
    // Set up before the dialog, so that a box raised while it is being built would be recorded
    // too.
    BoxLog boxes;
    SettingsDialog dlg(link.session(), nullptr);
    QVERIFY(link.settle());
    QCOMPARE(combo(&dlg, "comboBox_baud")->currentText(), baudShown);
    QCOMPARE(combo(&dlg, "comboBox_quaternion_rate")->currentText(), rateShown);
    QCOMPARE(uint(shownMask(&dlg)), maskShown);
    // Whatever the mask, no preset is claimed.
    QCOMPARE(combo(&dlg, "comboBox_preset")->currentText(), QString("Custom"));
    // One read command has to bring the speed, the rate and the outputs together.
    QCOMPARE(link.sim.countCommands(imu::ID_READ), 1);
    // Gives a box that was put off to the event loop time to appear before the log is checked.
    QTest::qWait(50);
    QVERIFY(boxes.seen.isEmpty());
}

void TestSettingsDialog::presets_checkExactlyTheirBoxes_data() {
    QTest::addColumn<uint>("startMask");
    QTest::addColumn<int>("preset");
    QTest::addColumn<uint>("mask");
    // The starting masks show that a preset replaces the boxes instead of adding to them. From
    // 0x80, preset 4 must give 0x4F; adding would give 0xCF.
    QTest::newRow("quaternion only") << 0xFFu << 1 << 0x04u;
    QTest::newRow("euler angles only") << 0x04u << 2 << 0x20u;
    QTest::newRow("quaternion + inertial") << 0x30u << 3 << 0x47u;
    QTest::newRow("quaternion + inertial + barometer") << 0x80u << 4 << 0x4Fu;
    // Full output stops at 0xFF: bit 8, the raw field, is not part of it and has to be checked by
    // hand.
    QTest::newRow("full output") << 0x00u << 5 << 0xFFu;
}

void TestSettingsDialog::presets_checkExactlyTheirBoxes() {
    QFETCH(uint, startMask);
    QFETCH(int, preset);
    QFETCH(uint, mask);
    SettingsDialog dlg(nullptr, nullptr);
    // Set before the preset is chosen. The preset box starts at index 0, so picking 1 to 5 is a
    // real change and its handler runs.
    setShownMask(&dlg, static_cast<unsigned short>(startMask));
    combo(&dlg, "comboBox_preset")->setCurrentIndex(preset);
    QCOMPARE(uint(shownMask(&dlg)), mask);
}

void TestSettingsDialog::presets_customUnchecksAll_handChecksKeepPreset() {
    SimLink link(simConfig(115200, 100, 0x64));
    QVERIFY(link.open());
    SettingsDialog dlg(link.session(), nullptr);
    QVERIFY(link.settle());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(shownMask(&dlg), 0x64);
    QComboBox* preset = combo(&dlg, "comboBox_preset");
    preset->setCurrentIndex(5);
    QCOMPARE(shownMask(&dlg), 0xFF);
    clickBox(&dlg, "check_sync");
    // Unchecking sync takes bit 7 away: 0xFF - 0x80 = 0x7F.
    QCOMPARE(shownMask(&dlg), 0x7F);
    // The preset keeps its name although the boxes no longer match it. A preset is an action on
    // the boxes, not a description of them.
    QCOMPARE(preset->currentIndex(), 5);
    // Going to Custom clears the boxes, also those left over from a change by hand.
    preset->setCurrentIndex(0);
    QCOMPARE(shownMask(&dlg), 0);
}

void TestSettingsDialog::saving_writesShownSettingsThenFlash_data() {
    QTest::addColumn<uint>("deviceRate");
    QTest::addColumn<uint>("deviceMask");
    QTest::addColumn<int>("rateIndex");  // -1: untouched
    QTest::addColumn<int>("preset");     // -1: untouched
    QTest::addColumn<int>("handMask");   // -1: untouched
    QTest::addColumn<uint>("savedRate");
    QTest::addColumn<uint>("savedMask");
    QTest::addColumn<bool>("rateWritten");
    QTest::addColumn<bool>("maskWritten");
    QTest::addColumn<QString>("said");
    // The save command is expected even when nothing was written, so this sentence ends the report
    // in every row.
    const QString flash = " The settings were saved to the device's flash.";
    // Neither 400 Hz nor bit 9 can be picked in the form. Both have to come through a save
    // unharmed, which works only if the dialog compares with what it read and leaves unchanged
    // settings alone.
    QTest::newRow("untouched: unlisted rate, high bits")
        << 400u << 0x3F4u << -1 << -1 << -1 << 400u << 0x3F4u << false << false << "Nothing was changed." + flash;
    // A mask without orientation raises the question only when the user has chosen it. Here it
    // came from the device and was left as it was.
    QTest::newRow("untouched: no outputs at all asks nothing")
        << 100u << 0x00u << -1 << -1 << -1 << 100u << 0x00u << false << false << "Nothing was changed." + flash;
    // From 0x64 to 0x24 just bit 6 is dropped. The rows that change the outputs keep 0x04 or 0x20,
    // so the question about a missing orientation does not come up.
    QTest::newRow("only the outputs") << 100u << 0x64u << -1 << -1 << 0x24 << 100u << 0x24u << false << true
                                      << "Wrote the outputs." + flash;
    // Rate index 0 is 50 Hz and preset 4 gives 0x4F, so both settings differ from the device's 100
    // Hz and 0x64.
    QTest::newRow("rate and preset chosen") << 100u << 0x64u << 0 << 4 << -1 << 50u << 0x4Fu << true << true
                                            << "Wrote the data rate and the outputs." + flash;
    QTest::newRow("boxes by hand, raw field on") << 200u << 0x64u << 1 << -1 << 0x185 << 100u << 0x185u << true
                                                 << true << "Wrote the data rate and the outputs." + flash;
    // Index 2 is 200 Hz, the rate the device already has. Picking it counts as no change, so no
    // rate is written.
    QTest::newRow("rate picked back to the device's") << 200u << 0x64u << 2 << -1 << -1 << 200u << 0x64u << false
                                                      << false << "Nothing was changed." + flash;
}

void TestSettingsDialog::saving_writesShownSettingsThenFlash() {
    QFETCH(uint, deviceRate);
    QFETCH(uint, deviceMask);
    QFETCH(int, rateIndex);
    QFETCH(int, preset);
    QFETCH(int, handMask);
    QFETCH(uint, savedRate);
    QFETCH(uint, savedMask);
    QFETCH(bool, rateWritten);
    QFETCH(bool, maskWritten);
    QFETCH(QString, said);
    SimLink link(simConfig(115200, static_cast<std::uint16_t>(deviceRate),
                           static_cast<std::uint16_t>(deviceMask)));
    QVERIFY(link.open());
    BoxLog boxes;
    SettingsDialog dlg(link.session(), nullptr);
    SavedLog saved(&dlg);
    QVERIFY(link.settle());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // The values of -1 leave a control untouched, which is not the same as setting it again to
    // what it shows.
    if (rateIndex >= 0) combo(&dlg, "comboBox_quaternion_rate")->setCurrentIndex(rateIndex);
    if (preset >= 0) combo(&dlg, "comboBox_preset")->setCurrentIndex(preset);
    if (handMask >= 0) setShownMask(&dlg, static_cast<unsigned short>(handMask));

    click(&dlg, "push_save");

    QVERIFY(link.settle());
    QTRY_VERIFY(!dlg.isVisible());
    // Said once, by the window behind; no box to click away.
    QCOMPARE(saved.texts, QStringList(said));
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // A save that ends well must also take back the busy cursor, or it would stay over the whole
    // application.
    QVERIFY(!QGuiApplication::overrideCursor());
    // The settings in use and those in flash are checked separately: a write without the save
    // command would change the first and be lost at the next restart.
    const imusim::DeviceSettings now = link.sim.current();
    QCOMPARE(uint(now.dataRate), savedRate);
    QCOMPARE(uint(now.outputs), savedMask);
    QCOMPARE(now.baudRate, 115200u);
    const imusim::DeviceSettings flash = link.sim.flash();
    QCOMPARE(uint(flash.dataRate), savedRate);
    QCOMPARE(uint(flash.outputs), savedMask);
    // Only what the user changed is written; the speed was not changed.
    QCOMPARE(link.sim.countCommands(imu::ID_WRITE, imu::ID_BAUD_RATE), 0);
    const int rateAt = firstIndex(link.sim, imu::ID_WRITE, imu::ID_DATA_RATE);
    const int maskAt = firstIndex(link.sim, imu::ID_WRITE, imu::ID_OUTPUTS);
    const int saveAt = firstIndex(link.sim, imu::ID_SAVE_SETTINGS);
    QCOMPARE(rateAt >= 0, rateWritten);
    QCOMPARE(maskAt >= 0, maskWritten);
    // A setting that was not written has index -1, so the comparison also proves that the save
    // command was sent. With only the outputs written, say at 3, the save has to come at 4 or
    // later.
    QVERIFY(saveAt > rateAt && saveAt > maskAt);
    // When both are written, the rate goes out before the outputs.
    if (rateWritten && maskWritten) QVERIFY(rateAt < maskAt);
}

void TestSettingsDialog::saving_noOrientation_asksFirst_data() {
    QTest::addColumn<bool>("agree");
    QTest::newRow("declined") << false;
    QTest::newRow("agreed") << true;
}

void TestSettingsDialog::saving_noOrientation_asksFirst() {
    QFETCH(bool, agree);
    SimLink link(simConfig(115200, 100, 0x64));
    QVERIFY(link.open());
    SettingsDialog dlg(link.session(), nullptr);
    SavedLog saved(&dlg);
    QVERIFY(link.settle());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // 0x140 is 0x100 + 0x40; neither 0x04 (quaternion) nor 0x20 (Euler angles) is in it.
    setShownMask(&dlg, 0x140);  // calibrated and raw field: no orientation
    // Answers the question as the row says, and OKs the report that may follow.
    QStringList titles;
    QTimer answer;
    // A timer goes on firing inside the event loop of a modal box, so it can answer the question
    // even if the click that raised it has not returned. It must be running before that click.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("answered").toBool()) return;
        // The timer fires every 20 ms and may find the same box again while it closes. The mark
        // keeps it from being clicked, and its title from being listed, twice.
        box->setProperty("answered", true);
        titles << box->windowTitle();
        // The question is told from a plain report by its Save button; a report has just OK.
        if (box->button(QMessageBox::Save))
            QTest::mouseClick(box->button(agree ? QMessageBox::Save : QMessageBox::Cancel), Qt::LeftButton);
        else
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    answer.start(20);
    click(&dlg, "push_save");
    QTRY_VERIFY(!titles.isEmpty());
    QCOMPARE(titles[0], QString("No Orientation Output"));
    QVERIFY(link.settle());
    // Declining goes back to the form: the dialog stays open and the device has been sent neither
    // a write nor a save.
    if (!agree) {
        QVERIFY(dlg.isVisible());
        QCOMPARE(link.sim.countCommands(imu::ID_WRITE), 0);
        QCOMPARE(link.sim.countCommands(imu::ID_SAVE_SETTINGS), 0);
        return;
    }
    QTRY_VERIFY(!dlg.isVisible());
    // The exact list shows that the question came once and that no report box followed it.
    QCOMPARE(titles, QStringList({"No Orientation Output"}));
    QCOMPARE(saved.texts, QStringList("Wrote the outputs. The settings were saved to the device's flash."));
    QCOMPARE(uint(link.sim.flash().outputs), 0x140u);
}

void TestSettingsDialog::saving_overloadedLine_asksFirst_data() {
    QTest::addColumn<int>("rateIndex");
    QTest::addColumn<int>("preset");      // -1: every box checked
    QTest::addColumn<QString>("answer");  // the button's text
    QTest::addColumn<QString>("said");    // what the question says, after its first sentence
    QTest::addColumn<uint>("flashBaud");  // 0: nothing saved, the dialog stays
    // With 8N1 framing a byte takes ten bits on the line, so 115200 baud carries 11.52 kB/s and
    // 230400 carries 23.04. The 13 kB/s of the first rows fit the second speed but not the first.
    const QString faster = "230400 baud carries them.";
    // 0x4F at 200 Hz: 13 kB/s, where 115200 baud carries 11.5.
    QTest::newRow("the faster rate offered") << 2 << 4 << "Use 230400 baud" << faster << 230400u;
    // The same form as in the row above, answered differently: the outputs are saved and the speed
    // stays at 115200.
    QTest::newRow("kept knowingly") << 2 << 4 << "Save Anyway" << faster << 115200u;
    QTest::newRow("back to the form") << 2 << 4 << "Cancel" << faster << 0u;
    // Every output, the raw field too, at 1000 Hz: more than 1000000 baud carries.
    QTest::newRow("no rate carries it") << 4 << -1 << "Save Anyway" << "No baud rate the device offers carries them."
                                        << 115200u;
}

// The red line under the outputs is not the only word: Save asks before it
// writes what the line cannot carry.
void TestSettingsDialog::saving_overloadedLine_asksFirst() {
    QFETCH(int, rateIndex);
    QFETCH(int, preset);
    QFETCH(QString, answer);
    QFETCH(QString, said);
    QFETCH(uint, flashBaud);
    SimLink link(simConfig(115200, 100, 0x64));
    QVERIFY(link.open());
    SettingsDialog dlg(link.session(), nullptr);
    SavedLog saved(&dlg);
    QVERIFY(link.settle());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Index 2 is 200 Hz and index 4 is 1000 Hz. The device starts at 100 Hz with mask 0x64, so the
    // overload comes from what is chosen here.
    combo(&dlg, "comboBox_quaternion_rate")->setCurrentIndex(rateIndex);
    if (preset >= 0)
        combo(&dlg, "comboBox_preset")->setCurrentIndex(preset);
    else
        setShownMask(&dlg, 0x1FF);
    QString asked;
    QStringList offered;
    QTimer answering;
    // The text of the first box doubles as the sign that it has been answered: once asked is
    // filled, later ticks do nothing.
    QObject::connect(&answering, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !asked.isEmpty()) return;
        asked = box->text();
        // The button texts are gathered in a loop of their own, before the click, because the box
        // may be closed by it.
        for (QAbstractButton* b : box->buttons()) offered << b->text().remove('&');
        for (QAbstractButton* b : box->buttons())
            if (b->text().remove('&') == answer) QTest::mouseClick(b, Qt::LeftButton);
    });
    answering.start(20);
    click(&dlg, "push_save");
    QTRY_VERIFY(!asked.isEmpty());
    // The limit is 11.52 kB/s; both ways of rounding it, to 11.5 and to 12, are accepted.
    QVERIFY2(asked.contains("115200 baud carries only 11.5 kB/s") || asked.contains("115200 baud carries only 12 kB/s"),
             qPrintable(asked));
    QVERIFY2(asked.endsWith(said), qPrintable(asked));
    QVERIFY2(offered.contains(answer), qPrintable(offered.join(", ")));
    QVERIFY(link.settle());
    // Zero stands for the row that cancels. Nothing may have reached the device, so the checks on
    // the flash further down do not apply.
    if (flashBaud == 0) {
        QVERIFY(dlg.isVisible());
        QCOMPARE(link.sim.countCommands(imu::ID_WRITE), 0);
        QCOMPARE(link.sim.countCommands(imu::ID_SAVE_SETTINGS), 0);
        return;
    }
    // Given longer than the default wait, since one row also moves the device and the line to
    // another speed.
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), 20000);
    QCOMPARE(saved.texts.size(), 1);
    // The flash and the computer's end of the line are both checked: after a change to 230400 the
    // two have to agree, or the connection would be lost.
    QCOMPARE(link.sim.flash().baudRate, flashBaud);
    QCOMPARE(link.device()->getLineBaudRate(), flashBaud);
}

void TestSettingsDialog::saving_checksComboTexts_data() {
    QTest::addColumn<QString>("rateText");  // empty: the listed item
    QTest::addColumn<QString>("baudText");
    QTest::addColumn<QString>("title");  // empty: saved
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("savedRate");
    // A refused row expects one warning and no write. Its savedRate of 0 is a filler; the test
    // then checks that the device is still at 100 Hz.
    const QString rateTitle = "Invalid Data Rate", rateMsg = "Please select a valid data rate.";
    const QString baudTitle = "Invalid Baud Rate", baudMsg = "Please select a valid baud rate.";
    QTest::newRow("rate: letters") << "fast Hz" << "" << rateTitle << rateMsg << 0u;
    // Zero is a valid number, so it has to be refused by range and not by parsing.
    QTest::newRow("rate: zero") << "0 Hz" << "" << rateTitle << rateMsg << 0u;
    // The rate is a 16-bit value with 65535 as its largest. Cut to 16 bits, 65536 would turn into
    // 0.
    QTest::newRow("rate: over 16 bits") << "65536 Hz" << "" << rateTitle << rateMsg << 0u;
    QTest::newRow("rate: negative") << "-5 Hz" << "" << rateTitle << rateMsg << 0u;
    QTest::newRow("rate: fraction") << "12.5 Hz" << "" << rateTitle << rateMsg << 0u;
    QTest::newRow("rate: unit only") << "Hz" << "" << rateTitle << rateMsg << 0u;
    // Blank is written as spaces because an empty string in this table means that the box is left
    // alone.
    QTest::newRow("rate: blank") << "   " << "" << rateTitle << rateMsg << 0u;
    QTest::newRow("rate: unit in lower case") << "75 hz" << "" << rateTitle << rateMsg << 0u;
    // One unit at the end is accepted and taken off. What remains here is "75 Hz", which is not a
    // number.
    QTest::newRow("rate: unit twice") << "75 Hz Hz" << "" << rateTitle << rateMsg << 0u;
    // Both texts are bad, yet a single box about the rate is expected: the check stops at the
    // first fault it finds.
    QTest::newRow("rate checked before baud") << "x" << "y" << rateTitle << rateMsg << 0u;
    QTest::newRow("baud: letters") << "" << "fast" << baudTitle << baudMsg << 0u;
    QTest::newRow("baud: zero") << "" << "0" << baudTitle << baudMsg << 0u;
    // This is 2 to the power of 32, one more than an unsigned 32-bit value can hold.
    QTest::newRow("baud: over 32 bits") << "" << "4294967296" << baudTitle << baudMsg << 0u;
    QTest::newRow("baud: with a unit") << "" << "115200 bd" << baudTitle << baudMsg << 0u;
    QTest::newRow("baud: blank") << "" << " " << baudTitle << baudMsg << 0u;
    // From here on the texts are accepted: spaces around the number are ignored, and the unit may
    // be missing or stand right after it.
    QTest::newRow("rate: padded") << "  75 Hz  " << "" << "" << "" << 75u;
    QTest::newRow("rate: no unit") << "75" << "" << "" << "" << 75u;
    QTest::newRow("rate: unit without space") << "80Hz" << "" << "" << "" << 80u;
    // The text differs from the listed item but its number is the device's own speed. The
    // comparison is by value, so no baud rate is written and the rate stays at 100.
    QTest::newRow("baud: padded, same as device") << "" << " 115200 " << "" << "" << 100u;
}

void TestSettingsDialog::saving_checksComboTexts() {
    QFETCH(QString, rateText);
    QFETCH(QString, baudText);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(uint, savedRate);
    SimLink link(simConfig(115200, 100, 0x04));
    QVERIFY(link.open());
    BoxLog boxes;
    SettingsDialog dlg(link.session(), nullptr);
    QVERIFY(link.settle());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // These boxes are not editable, so a user could not type such texts; the test puts them in to
    // reach the checks made on saving.
    if (!rateText.isEmpty()) setCurrentText(combo(&dlg, "comboBox_quaternion_rate"), rateText);
    if (!baudText.isEmpty()) setCurrentText(combo(&dlg, "comboBox_baud"), baudText);

    click(&dlg, "push_save");

    QVERIFY(link.settle());

    if (title.isEmpty()) {
        QTRY_COMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(boxes.seen.isEmpty());
        QCOMPARE(uint(link.sim.current().dataRate), savedRate);
        QCOMPARE(link.sim.countCommands(imu::ID_WRITE, imu::ID_BAUD_RATE), 0);
        return;
    }
    // Exactly one box: a refusal must stop the save there, without a second message.
    QCOMPARE(boxes.seen.size(), 1);
    verifyBox(boxes.seen[0], &dlg, QMessageBox::Warning, title, text);
    QVERIFY(dlg.isVisible());
    QCOMPARE(link.sim.countCommands(imu::ID_WRITE), 0);
    // The device still has the rate the link was set up with.
    QCOMPARE(uint(link.sim.current().dataRate), 100u);
}

void TestSettingsDialog::serialErrors_showCriticalBoxAndKeepDialog_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("push");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("prefix");     // fixed part of the text
    QTest::addColumn<QString>("operation");  // the driver's failing operation
    // 1500000 is a proper number and passes the input check. It fails later, when the serial line
    // is asked to take that speed, so this row reaches the error path of the driver.
    QTest::newRow("saving, speed the line cannot take")
        << "1500000" << "push_save" << "Serial Error" << "Serial set_option failed:\n" << "set_option";
}

void TestSettingsDialog::serialErrors_showCriticalBoxAndKeepDialog() {
    QFETCH(QString, fault);
    QFETCH(QString, push);
    QFETCH(QString, title);
    QFETCH(QString, prefix);
    QFETCH(QString, operation);
    SimLink link;
    QVERIFY(link.open());
    BoxLog boxes;
    SettingsDialog dlg(link.session(), nullptr);
    QVERIFY(link.settle());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    setCurrentText(combo(&dlg, "comboBox_baud"), fault);

    click(&dlg, push.toLatin1().constData());

    QVERIFY(link.settle());

    QCOMPARE(boxes.seen.size(), 1);
    // Checked field by field instead of with verifyBox, because the end of the text is the
    // system's own error message and only its beginning is known.
    const SeenBox& box = boxes.seen[0];
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, title);
    QVERIFY2(box.text.startsWith(prefix + operation + ": "), qPrintable(box.text));
    QCOMPARE(box.parent, &dlg);
    QVERIFY(box.modal);
    QCOMPARE(box.buttonCount, 1);
    QVERIFY(box.okButton);
    QVERIFY(!box.busyCursor);
    // The cursor has to be restored on the error path as well, not just after a good save.
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(dlg.isVisible());
}

void TestSettingsDialog::lostDevice_warnsAtOnceAndKeepsDialog_data() {
    QTest::addColumn<QString>("push");
    QTest::newRow("saving") << "push_save";
    QTest::newRow("reverting") << "push_factory";
}

// The driver has closed the line of an unplugged device: the command fails at
// once, and the dialog's work line says why, without a box over it.
void TestSettingsDialog::lostDevice_warnsAtOnceAndKeepsDialog() {
    QFETCH(QString, push);
    SimLink link;
    QVERIFY(link.open());
    BoxLog boxes;
    SettingsDialog dlg(link.session(), nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Without this the unplugging could hit the opening read, and the test would see that failure
    // instead of the one from the button.
    QVERIFY(link.settle());  // the settings were read
    link.sim.unplug();
    QTRY_VERIFY(!link.device()->isConnected());

    // No retries against the dead line: not one pause is taken (a stepping clock
    // counts any).
    link.clock->setStepping(true);
    // Taken as a starting value because the clock may have counted pauses before; what matters is
    // that the difference stays zero.
    const std::int64_t pausedBefore = link.clock->steppedMs();
    click(&dlg, push.toLatin1().constData());
    QTRY_COMPARE_WITH_TIMEOUT(dlg.findChild<QLabel*>("label_device_work")->text(),
                              QString("The device was disconnected."), 10000);
    QCOMPARE(link.clock->steppedMs(), pausedBefore);
    // Back to normal time before settling; the count has been compared already, so later pauses
    // cannot disturb it.
    link.clock->setStepping(false);
    QVERIFY(link.settle());
    QCOMPARE(boxes.seen.size(), 0);
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(dlg.isVisible());
}

void TestSettingsDialog::opening_unpluggedDevice_reportsOnceDialogIsUp() {
    SimLink link(simConfig(230400, 200, 0x4F));
    QVERIFY(link.open());
    link.sim.unplug();
    QTRY_VERIFY(link.sim.unplugged());
    // The driver must have noticed the loss before the dialog is built, so that the dialog starts
    // on a line already closed.
    QTRY_VERIFY(!link.device()->isConnected());
    BoxLog boxes;
    SettingsDialog dlg(link.session(), nullptr);
    QVERIFY(boxes.seen.isEmpty());
    // The form shows its defaults, 115200, the first rate and no outputs, and not the 230400 baud,
    // 200 Hz and 0x4F the device was set to, since these could not be read.
    QCOMPARE(combo(&dlg, "comboBox_baud")->currentText(), QString("115200"));
    QCOMPARE(combo(&dlg, "comboBox_quaternion_rate")->currentIndex(), 0);
    QCOMPARE(shownMask(&dlg), 0);
    dlg.show();
    QTest::qWait(200);
    // No box is raised, neither while the dialog is built nor in the 200 ms after it is shown.
    QVERIFY(boxes.seen.isEmpty());
    QVERIFY(dlg.isVisible());
    // Nothing has reached the device, not even the read that normally starts the dialog.
    QVERIFY(link.sim.received().empty());
}

void TestSettingsDialog::guard_turnsExceptionsIntoBoxes_data() {
    QTest::addColumn<QString>("thrown");
    QTest::addColumn<bool>("later");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // The second line is the exception's own text: the operation it was given, a colon and the
    // system's wording for io_error.
    const QString serialText = "Serial set_option failed:\nwrite_some: Input/output error";
    QTest::newRow("serial error") << "system" << false << "Serial Error" << serialText;
    QTest::newRow("serial error, shown later") << "system" << true << "Serial Error" << serialText;
    // Boost's system_error is itself derived from std::runtime_error. This row shows that a plain
    // runtime_error is told apart from it and gets the general title.
    QTest::newRow("other standard exception") << "runtime" << false << "Error" << "device said no";
    QTest::newRow("nothing thrown") << "" << false << "" << "";
}

void TestSettingsDialog::guard_turnsExceptionsIntoBoxes() {
    QFETCH(QString, thrown);
    QFETCH(bool, later);
    QFETCH(QString, title);
    QFETCH(QString, text);
    // A plain dialog will do as parent: the guard is a static function and needs no
    // SettingsDialog.
    QDialog parent;
    parent.show();
    BoxLog boxes;
    bool ran = false;
    const bool completed = SettingsDialog::runReportingSerialErrors(
        &parent,
        [&] {
            ran = true;
            if (thrown == "system")
                throw boost::system::system_error(
                    boost::system::errc::make_error_code(boost::system::errc::io_error), "write_some");
            if (thrown == "runtime") throw std::runtime_error("device said no");
        },
        later);
    QVERIFY(ran);
    // The return value tells the caller whether the action ran to its end; false means that an
    // exception was caught and reported.
    QCOMPARE(completed, thrown.isEmpty());
    if (thrown.isEmpty()) {
        QTest::qWait(50);
        QVERIFY(boxes.seen.isEmpty());
        return;
    }
    // With later set, the box must not have appeared by the time the call returns, so the log is
    // still empty here; waitFor then lets the event loop bring it up. Without it, the box has
    // already come and gone.
    QCOMPARE(boxes.seen.size(), later ? 0 : 1);
    QVERIFY(boxes.waitFor(1));
    verifyBox(boxes.seen[0], &parent, QMessageBox::Critical, title, text);
}

void TestSettingsDialog::factoryRevert_informsAndAccepts() {
    SimLink link;
    QVERIFY(link.open());
    BoxLog boxes;
    SettingsDialog dlg(link.session(), nullptr);
    QVERIFY(link.settle());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));

    click(&dlg, "push_factory");

    QVERIFY(link.settle());

    // A single box reports the success; no question is asked before the reset.
    QCOMPARE(boxes.seen.size(), 1);
    verifyBox(boxes.seen[0], &dlg, QMessageBox::Information, "Device Factory Settings",
              "Reverting to factory settings is successful.\n"
              "Please restart the device in order for the settings to take effect.");
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // The reset is pending until the device restarts, which is what the message asks the user to
    // do.
    QVERIFY(link.sim.factoryResetPending());
    QCOMPARE(link.sim.countCommands(imu::ID_FACTORY_RESET), 1);
}

void TestSettingsDialog::nullDriver_buttonsCloseAtOnce() {
    // A new dialog is built for each button, because the first click already closes it.
    for (const char* push : {"push_save", "push_factory"}) {
        BoxLog boxes;
        SettingsDialog dlg(nullptr, nullptr);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        click(&dlg, push);
        QVERIFY2(!dlg.isVisible(), push);
        // Without a session nothing can be saved or reverted, so the dialog closes as rejected and
        // a caller does not take it for a success.
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QTest::qWait(50);
        QVERIFY(boxes.seen.isEmpty());
    }
}

void TestSettingsDialog::cancel_rejectsWithoutWriting() {
    SimLink link;
    QVERIFY(link.open());
    SettingsDialog dlg(link.session(), nullptr);
    QVERIFY(link.settle());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Index 3 is 500 Hz, a real change that is pending when the dialog is cancelled. The checks
    // below show that it was dropped and that the device kept its 100 Hz.
    combo(&dlg, "comboBox_quaternion_rate")->setCurrentIndex(3);
    click(&dlg, "push_cancel");
    QVERIFY(link.settle());
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(link.sim.countCommands(imu::ID_WRITE), 0);
    QCOMPARE(uint(link.sim.current().dataRate), 100u);
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestSettingsDialog)
#include "test_settings_dialog.moc"
