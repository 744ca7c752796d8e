// Settings dialog against a device that fails a command: each failure shows its
// warning and leaves the dialog open. Some rows take seconds: the driver retries.

#include <QLabel>
#include <QtTest>

#include "dialog_test_support.h"
#include "settings_helpers.h"

// Runs the settings dialog over a simulated device that ignores, misanswers or refuses a command,
// and checks what the user is told and what still reaches the device. Two tests make the dialog's
// first read hang, end it by Cancel or by its time limit, then let the device answer and try
// again. The table-driven test lets the first read succeed, arms one fault and presses a button.
// Time limits are passed by stepping the link's clock, which is switched on only after the device
// has received the command in question and off again after settle().
class TestSettingsDialogFaults : public QObject {
    Q_OBJECT
private slots:
    void deviceFailure_showsWarningKeepsDialog_data();
    void deviceFailure_showsWarningKeepsDialog();
    void unansweredRead_saysSoKeepsSaveOff_tryAgainReads();
    void cancelledRead_saysCancelled_tryAgainReads();
};

void TestSettingsDialogFaults::cancelledRead_saysCancelled_tryAgainReads() {
    SimLink link(simConfig(230400, 200, 0x4F));
    QVERIFY(link.open());
    // Set before the dialog is made, because the dialog reads the device without being asked and
    // that first read has to go unanswered.
    link.sim.setNoReply(imu::ID_READ, true);
    BoxLog boxes;
    SettingsDialog dlg(link.session(), nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Cancel is pressed only once a read has reached the device, so that there is work under way
    // to cancel.
    QTRY_VERIFY_WITH_TIMEOUT(link.sim.countCommands(imu::ID_READ) >= 1, 5000);
    click(&dlg, "push_device_work_cancel");
    QVERIFY(link.settle());
    auto* said = dlg.findChild<QLabel*>("label_device_work");
    QVERIFY(said);
    QCOMPARE(said->text(), QString("Cancelled."));
    // Without a completed read the form holds no device values, so Save has to stay off after a
    // cancel as well.
    QVERIFY(!button(&dlg, "push_save")->isEnabled());
    QVERIFY(boxes.seen.isEmpty());

    // With replies back on, the retry button alone has to bring the form to a usable state; the
    // dialog is not opened again.
    link.sim.setNoReply(imu::ID_READ, false);
    click(&dlg, "push_device_work_retry");
    QVERIFY(link.settle());
    QVERIFY(button(&dlg, "push_save")->isEnabled());
    QCOMPARE(combo(&dlg, "comboBox_baud")->currentText(), QString("230400"));
}

// Nothing the device did not report is written back: Save stays off until a read
// has succeeded; the factory revert needs no read.
void TestSettingsDialogFaults::unansweredRead_saysSoKeepsSaveOff_tryAgainReads() {
    SimLink link(simConfig(230400, 200, 0x4F));
    QVERIFY(link.open());
    link.sim.setNoReply(imu::ID_READ, true);
    BoxLog boxes;
    SettingsDialog dlg(link.session(), nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // The read's bound, stepped through once the device has ignored it.
    QTRY_VERIFY_WITH_TIMEOUT(link.sim.countCommands(imu::ID_READ) >= 1, 10000);
    link.clock->setStepping(true);
    QVERIFY(link.settle());
    // Stepping is limited to this one wait, so the retry further down runs with the clock back in
    // its normal mode.
    link.clock->setStepping(false);
    QVERIFY(link.heardAll());
    auto* said = dlg.findChild<QLabel*>("label_device_work");
    QVERIFY(said);
    QCOMPARE(said->text(), QString("Could not read the device's settings."));
    QVERIFY(!button(&dlg, "push_save")->isEnabled());
    QVERIFY(button(&dlg, "push_factory")->isEnabled());
    QVERIFY(button(&dlg, "push_device_work_retry")->isVisible());
    // Pressed although disabled: the counts below have to stay at zero, which shows that no write
    // or save slips out.
    click(&dlg, "push_save");
    QVERIFY(link.settle());
    for (int param : {imu::ID_DATA_RATE, imu::ID_OUTPUTS, imu::ID_BAUD_RATE})
        QCOMPARE(link.sim.countCommands(imu::ID_WRITE, param), 0);
    QCOMPARE(link.sim.countCommands(imu::ID_SAVE_SETTINGS), 0);
    QVERIFY(boxes.seen.isEmpty());

    link.sim.setNoReply(imu::ID_READ, false);
    click(&dlg, "push_device_work_retry");
    QVERIFY(link.settle());
    QVERIFY(button(&dlg, "push_save")->isEnabled());
    // The three form values match the configuration the device was started with, 230400 baud, 200
    // Hz and 0x4F, so they come from the retried read.
    QCOMPARE(combo(&dlg, "comboBox_baud")->currentText(), QString("230400"));
    QCOMPARE(combo(&dlg, "comboBox_quaternion_rate")->currentText(), QString("200 Hz"));
    QCOMPARE(uint(shownMask(&dlg)), 0x4Fu);
    QVERIFY(!said->isVisible());
}

// The key column does two jobs: it names the command the fault is armed on, and it tells the test
// which command to wait for. The two flags follow from the order of saving, which is rate,
// outputs, baud, then flash.
void TestSettingsDialogFaults::deviceFailure_showsWarningKeepsDialog_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("baudIndex");  // -1: as loaded
    QTest::addColumn<QString>("push");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("outputsWritten");
    QTest::addColumn<bool>("saveSent");
    QTest::addColumn<uint>("lineBaudAfter");
    // The rate is the first step of a save, so when it fails neither the outputs nor the save
    // command may follow.
    QTest::newRow("data rate: wrong echo") << "wrong echo" << int(imu::ID_DATA_RATE) << -1 << "push_save"
                                           << "Failed to set Data Rate." << false << false << 115200u;
    // The driver goes back to the speed the device still talks at.
    QTest::newRow("baud: device does not follow")
        << "no reply" << int(imu::ID_BAUD_RATE) << 2 << "push_save"
        << "The device did not switch to 230400 baud; it stays at 115200 baud." << true << false << 115200u;
    // outputsWritten is true although the step fails, since it counts the command as received by
    // the device and not as accepted.
    QTest::newRow("outputs: wrong echo") << "wrong echo" << int(imu::ID_OUTPUTS) << -1 << "push_save"
                                         << "Failed to set Outputs." << true << false << 115200u;
    // Steps already done stay done: device and driver keep the new speed.
    QTest::newRow("save: status 0 after a baud change")
        << "status 0" << int(imu::ID_SAVE_SETTINGS) << 2 << "push_save" << "Failed to save settings to device."
        << true << true << 230400u;
    // Factory reset has its own button and skips the save steps, so the form changes made by the
    // test must not be written.
    QTest::newRow("factory reset: status 0") << "status 0" << int(imu::ID_FACTORY_RESET) << -1 << "push_factory"
                                             << "Factory reset failed." << false << false << 115200u;
}

void TestSettingsDialogFaults::deviceFailure_showsWarningKeepsDialog() {
    QFETCH(QString, fault);
    QFETCH(int, key);
    QFETCH(int, baudIndex);
    QFETCH(QString, push);
    QFETCH(QString, text);
    QFETCH(bool, outputsWritten);
    QFETCH(bool, saveSent);
    QFETCH(uint, lineBaudAfter);
    SimLink link(simConfig(115200, 100, 0x64));
    QVERIFY(link.open());
    BoxLog boxes;
    SettingsDialog dlg(link.session(), nullptr);
    QVERIFY(link.settle());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    if (baudIndex >= 0) combo(&dlg, "comboBox_baud")->setCurrentIndex(baudIndex);
    // Moves the outputs away from the loaded 0x64, so that a save has an outputs step to run or to
    // fail at.
    combo(&dlg, "comboBox_preset")->setCurrentIndex(4);
    combo(&dlg, "comboBox_quaternion_rate")->setCurrentIndex(0);  // 50 Hz: the rate is written too
    // Armed after the first read has settled, so the form is filled normally; a row matches one of
    // these three lines.
    if (fault == "wrong echo") link.sim.setWrongEcho(key, true);
    if (fault == "no reply") link.sim.setNoReply(key, true);
    if (fault == "status 0") link.sim.setStatusZero(key, true);

    click(&dlg, push.toLatin1().constData());

    // The failing step runs to its bound: stepped through once the device has heard it.
    const bool status = key == imu::ID_SAVE_SETTINGS || key == imu::ID_FACTORY_RESET;
    // Save and factory reset are commands of their own, while the other keys are parameters of a
    // write. For the data rate row this gives ID_WRITE with ID_DATA_RATE; for the save row,
    // ID_SAVE_SETTINGS with -1, meaning no parameter.
    const int code = status ? key : int(imu::ID_WRITE);
    const int param = status ? -1 : key;
    // The wait covers the steps before the failing one too; stepping the clock earlier could run
    // out the time limit of a step that is meant to succeed.
    QVERIFY(QTest::qWaitFor([&] { return link.sim.countCommands(code, param) > 0; }, 20000));
    link.clock->setStepping(true);
    QVERIFY(link.settle());
    link.clock->setStepping(false);
    QVERIFY(link.heardAll());

    QCOMPARE(boxes.seen.size(), 1);
    const SeenBox& box = boxes.seen[0];
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.title, QString("Device Error"));
    QCOMPARE(box.text, text);
    QCOMPARE(box.parent, &dlg);
    QVERIFY(box.modal);
    QCOMPARE(box.buttonCount, 1);
    QVERIFY(box.okButton);
    // Recorded while the box was up, whereas the next line looks at the cursor after the box has
    // gone; both must be free of the busy cursor.
    QVERIFY(!box.busyCursor);
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(dlg.isVisible());
    // QDialog::Rejected is also 0, so this rules out acceptance only; the visibility check above
    // is what shows that the dialog was not closed.
    QCOMPARE(dlg.result(), 0);
    // Saving stops at the first failure.
    QCOMPARE(link.sim.countCommands(imu::ID_WRITE, imu::ID_OUTPUTS) > 0, outputsWritten);
    QCOMPARE(link.sim.countCommands(imu::ID_SAVE_SETTINGS) > 0, saveSent);
    QCOMPARE(link.device()->getLineBaudRate(), lineBaudAfter);
    // Driver and simulator are asked separately, because a half-finished switch would leave the
    // two ends at different speeds.
    QCOMPARE(link.sim.hostBaud(), lineBaudAfter);
    QVERIFY2(link.waitFrames(5), "the device streams on at the speed in use");
    const std::uint64_t decoded = link.device()->quaternionsDecoded();
    // The counter has to rise above a sample taken just before, so quaternions decoded earlier in
    // the test do not count.
    QTRY_VERIFY_WITH_TIMEOUT(link.device()->quaternionsDecoded() > decoded, 5000);
    if (saveSent) QCOMPARE(link.sim.current().baudRate, lineBaudAfter);
}

QTEST_MAIN(TestSettingsDialogFaults)
#include "test_settings_dialog_faults.moc"
