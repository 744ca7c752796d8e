// Settings dialog saves that move the device and the driver to another baud rate.

#include <QtTest>

#include <cmath>

#include "dialog_test_support.h"
#include "settings_helpers.h"

namespace {

// A command found in the simulator's receive log: its place there and the host's baud rate
// recorded with it. Comparing two places gives the order of the commands, and an index of -1 means
// that no such command arrived.
struct Sent {
    int index = -1;
    std::uint32_t hostBaud = 0;
};

// Scans the log from the front and returns the first frame whose byte 4 is the code and byte 5 the
// parameter. A negative param matches on the code alone, which is how the save command is looked
// up.
Sent firstSent(const imusim::DeviceSim& sim, int code, int param = -1) {
    const auto frames = sim.received();
    for (int i = 0; i < static_cast<int>(frames.size()); ++i) {
        const auto& r = frames[static_cast<std::size_t>(i)];
        // The size test comes first so that bytes 4 and 5 exist; a frame of five bytes or fewer is
        // passed over even when param is negative.
        if (r.frame.size() > 5 && r.frame[4] == code && (param < 0 || r.frame[5] == param))
            return {i, r.hostBaud};
    }
    return {};
}

// True when the driver reports a fresh quaternion within the time allowed.
bool quaternionArrives(imu* driver, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (!driver->getQuaternion().empty()) return true;
        // qWait keeps the event loop running between tries, where a plain sleep would hold up the
        // GUI thread.
        QTest::qWait(10);
    }
    return false;
}

}  // namespace

// The first test changes three settings and follows them through the form, the link, the device's
// working settings, its flash and a restart. The second loads values the combo boxes do not list
// and checks that Save leaves them alone. Both wait on settle() before touching the form and again
// after Save, before looking at the results.
class TestSettingsDialogBaud : public QObject {
    Q_OBJECT
private slots:
    void saving_newBaud_deviceAndDriverFollow_restartKeepsSettings();
    void unlistedValues_shownAndKept_data();
    void unlistedValues_shownAndKept();
};

void TestSettingsDialogBaud::saving_newBaud_deviceAndDriverFollow_restartKeepsSettings() {
    SimLink link(simConfig(115200, 100, 0x64));
    QVERIFY(link.open());
    QVERIFY(quaternionArrives(link.device()));
    BoxLog boxes;
    SettingsDialog dlg(link.session(), nullptr);
    SavedLog saved(&dlg);
    QVERIFY(link.settle());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    combo(&dlg, "comboBox_baud")->setCurrentText("230400");
    combo(&dlg, "comboBox_quaternion_rate")->setCurrentIndex(2);  // 200 Hz
    combo(&dlg, "comboBox_preset")->setCurrentIndex(4);           // 0x4F

    click(&dlg, "push_save");

    QVERIFY(link.settle());

    // Polled, so the dialog may also be accepted a little after settle() has returned.
    QTRY_COMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(saved.texts, QStringList("Wrote the data rate, the outputs and the baud rate. "
                                      "The settings were saved to the device's flash."));
    const imusim::DeviceSettings now = link.sim.current();
    QCOMPARE(now.baudRate, 230400u);
    QCOMPARE(uint(now.dataRate), 200u);
    QCOMPARE(uint(now.outputs), 0x4Fu);
    const imusim::DeviceSettings flash = link.sim.flash();
    QCOMPARE(flash.baudRate, 230400u);
    QCOMPARE(uint(flash.dataRate), 200u);
    QCOMPARE(uint(flash.outputs), 0x4Fu);
    QCOMPARE(link.device()->getLineBaudRate(), 230400u);
    QCOMPARE(link.sim.hostBaud(), 230400u);

    // Rate and outputs at the speed known to work, the baud change last, then
    // the read back and the save at the new speed.
    const Sent rate = firstSent(link.sim, imu::ID_WRITE, imu::ID_DATA_RATE);
    const Sent baud = firstSent(link.sim, imu::ID_WRITE, imu::ID_BAUD_RATE);
    const Sent outputs = firstSent(link.sim, imu::ID_WRITE, imu::ID_OUTPUTS);
    const Sent save = firstSent(link.sim, imu::ID_SAVE_SETTINGS);
    // This check anchors the chain below: a missing command has index -1, so it cannot be greater
    // than a rate index of 0 or more and the next comparison fails.
    QVERIFY(rate.index >= 0);
    QVERIFY(rate.index < outputs.index);
    QVERIFY(outputs.index < baud.index);
    QVERIFY(baud.index < save.index);
    QCOMPARE(outputs.hostBaud, 115200u);
    // The baud command itself still goes out at the old speed; the switch comes after it.
    QCOMPARE(baud.hostBaud, 115200u);
    QCOMPARE(save.hostBaud, 230400u);

    link.sim.restart();
    QCOMPARE(link.sim.current().baudRate, 230400u);
    QCOMPARE(uint(link.sim.current().outputs), 0x4Fu);
    // Both results are dropped, so that values held from before the restart do not answer the
    // checks further down.
    link.device()->getEuler();
    link.device()->getAltitude();
    // Five in a row, so one quaternion left over from before the restart is not enough to pass.
    for (int i = 0; i < 5; ++i) QVERIFY2(quaternionArrives(link.device()), "stream lost after restart");
    QVERIFY(link.waitFrames(20));
    QVERIFY(std::isfinite(link.device()->getAltitude()));  // pressure now on
    // Going from 0x64 to 0x4F clears bit 0x20 and sets 0x0B, so one output has to stop while
    // others start.
    QVERIFY(link.device()->getEuler().empty());             // Euler angles now off
    QCOMPARE(link.device()->getLineBaudRate(), 230400u);
}

void TestSettingsDialogBaud::unlistedValues_shownAndKept_data() {
    QTest::addColumn<uint>("baud");
    QTest::addColumn<uint>("rate");
    QTest::addColumn<QString>("baudShown");
    QTest::addColumn<QString>("rateShown");
    QTest::addColumn<int>("mask");  // -1: untouched
    // The "(device)" suffix marks a value that is not among the listed choices; 115200 in the next
    // row is listed and is shown plain.
    QTest::newRow("38400 baud, 10 Hz, untouched") << 38400u << 10u << "38400 (device)" << "10 Hz (device)" << -1;
    QTest::newRow("25 Hz, untouched") << 115200u << 25u << "115200" << "25 Hz (device)" << -1;
    // 0x24 is the starting mask 0x64 without bit 0x40, so the outputs really differ and have to be
    // written.
    QTest::newRow("38400 baud, 10 Hz, outputs changed") << 38400u << 10u << "38400 (device)" << "10 Hz (device)" << 0x24;
}

// Nothing the device has is replaced by a listed value nobody chose.
void TestSettingsDialogBaud::unlistedValues_shownAndKept() {
    QFETCH(uint, baud);
    QFETCH(uint, rate);
    QFETCH(QString, baudShown);
    QFETCH(QString, rateShown);
    QFETCH(int, mask);
    SimLink link(simConfig(baud, static_cast<std::uint16_t>(rate), 0x64));
    QVERIFY(link.open());
    QVERIFY(quaternionArrives(link.device()));
    BoxLog boxes;
    SettingsDialog dlg(link.session(), nullptr);
    QVERIFY(link.settle());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(combo(&dlg, "comboBox_baud")->currentText(), baudShown);
    QCOMPARE(combo(&dlg, "comboBox_quaternion_rate")->currentText(), rateShown);
    if (mask >= 0) setShownMask(&dlg, static_cast<unsigned short>(mask));

    click(&dlg, "push_save");

    QVERIFY(link.settle());
    QTRY_COMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(link.sim.countCommands(imu::ID_WRITE, imu::ID_BAUD_RATE), 0);
    QCOMPARE(link.sim.countCommands(imu::ID_WRITE, imu::ID_DATA_RATE), 0);
    // Compares two truth values: the outputs are written exactly in the row that changes the mask.
    QCOMPARE(link.sim.countCommands(imu::ID_WRITE, imu::ID_OUTPUTS) > 0, mask >= 0);
    QCOMPARE(link.sim.flash().baudRate, baud);
    QCOMPARE(uint(link.sim.flash().dataRate), rate);
    // An untouched row has to end with the mask the device started with, 0x64.
    QCOMPARE(int(link.sim.flash().outputs), mask >= 0 ? mask : 0x64);
    QCOMPARE(link.device()->getLineBaudRate(), baud);
}

QTEST_MAIN(TestSettingsDialogBaud)
#include "test_settings_dialog_baud.moc"
