// Commands against a device that does not answer (or answers status 0): each
// gives up after its fixed number of frames. The driver's pauses are stepped
// through, so the hours these paths take on a real clock cost none here.

#include <QtTest>

#include "driver/sim_fixture.h"

using namespace drvtest;
using Command = std::function<bool(imu&)>;
using Prepare = std::function<void(imusim::DeviceSim&, imu&)>;
// Counts how many frames a command sends before it gives up. Each row carries a prepare step that
// makes the simulated device ignore or refuse one command, the command itself, and where and how
// often the device must have seen it. The test runs prepare on a streaming link, then the command
// on a stepping clock, where it must return false, and then compares the device's count. Prepare
// and Command are registered here so that they can travel through test columns.
Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(Prepare)

class RetriesTest : public QObject {
    Q_OBJECT
private slots:
    void silentDevice_givesUpAfterBound_data();
    void silentDevice_givesUpAfterBound();
};

void RetriesTest::silentDevice_givesUpAfterBound_data() {
    QTest::addColumn<Prepare>("prepare");
    QTest::addColumn<Command>("command");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("param");
    QTest::addColumn<int>("frames");
    using S = imusim::DeviceSim;
    // The key is captured by value because the closure runs later, in the test, when this function
    // has returned.
    const auto noReply = [](int key) { return Prepare([key](S& s, imu&) { s.setNoReply(key, true); }); };
    const auto statusZero = [](int key) { return Prepare([key](S& s, imu&) { s.setStatusZero(key, true); }); };
    // A key that is set as a parameter is counted under code 13 with the key as param; the others
    // are counted under the key itself as code, with param -1.
    QTest::newRow("setDataRate, no reply") << noReply(8) << Command([](imu& d) { return d.setDataRate(20); })
                                           << 13 << 8 << 101;
    QTest::newRow("setZeroThreshold, no reply")
        << noReply(23) << Command([](imu& d) { return d.setZeroThreshold(0.02f); }) << 13 << 23 << 101;
    QTest::newRow("setMagneticFieldCalibrationData, no reply") << noReply(15) << Command([](imu& d) {
        float bias[3] = {0, 0, 0};
        float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        return d.setMagneticFieldCalibrationData(bias, m);
    }) << 13 << 15 << 101;
    // This command returns data, not a bool, so an empty result is turned into false, the failure
    // the test expects.
    QTest::newRow("getCalibrationData, no reply")
        << noReply(20) << Command([](imu& d) { return !d.getCalibrationData(0, 128).empty(); }) << 20 << -1 << 102;
    QTest::newRow("saveSettings, status 0") << statusZero(11) << Command([](imu& d) { return d.saveSettings(); })
                                            << 11 << -1 << 21;
    // A status 1 left from an earlier reset must not answer the next one.
    QTest::newRow("revertToFactorySettings, earlier reply flagged, then status 0")
        << Prepare([](S& s, imu& d) {
               // This first reset succeeds and sends one frame, the 1 in 1 + 21; the 21 belong to
               // the refused one.
               QVERIFY(d.revertToFactorySettings());
               s.setStatusZero(10, true);
           })
        << Command([](imu& d) { return d.revertToFactorySettings(); }) << 10 << -1 << 1 + 21;
    QTest::newRow("loadSettings, no reply") << noReply(12) << Command([](imu& d) { return d.loadSettings(); })
                                            << 12 << -1 << 101;
    QTest::newRow("setOutputs, no reply") << noReply(9) << Command([](imu& d) { return d.setOutputs(0x0004); })
                                          << 13 << 9 << 1002;
    QTest::newRow("stopCalibration, status 0")
        << statusZero(19) << Command([](imu& d) { return d.stopCalibration(); }) << 19 << -1 << 1002;
    // A reply flagged by an earlier exchange, with the value now asked for, is no
    // answer to a new frame that the device ignores.
    const auto earlierThenSilent = [](int key, Command first) {
        return Prepare([key, first](S& s, imu& d) {
            QVERIFY(first(d));
            s.setNoReply(key, true);
        });
    };
    const Command rate100 = [](imu& d) { return d.setDataRate(100); };
    // loadSettings goes out under code 12, so it adds nothing to the count for code 13, param 8:
    // 101 here, but 1 + 101 = 102 where the earlier exchange is the same command.
    QTest::newRow("setDataRate, same value flagged by loadSettings, then silent")
        << earlierThenSilent(8, [](imu& d) { return d.loadSettings(); }) << rate100 << 13 << 8 << 101;
    const Command threshold = [](imu& d) { return d.setZeroThreshold(0.02f); };
    QTest::newRow("setZeroThreshold, earlier success, then silent")
        << earlierThenSilent(23, threshold) << threshold << 13 << 23 << 1 + 101;
    const Command magCal = [](imu& d) {
        float bias[3] = {1.f, 2.f, 3.f};
        float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        return d.setMagneticFieldCalibrationData(bias, m);
    };
    QTest::newRow("setMagneticFieldCalibrationData, earlier success, then silent")
        << earlierThenSilent(15, magCal) << magCal << 13 << 15 << 1 + 101;
    QTest::newRow("startCalibration, no reply")
        << noReply(18) << Command([](imu& d) { return d.startCalibration(); }) << 18 << -1 << 12;
}

void RetriesTest::silentDevice_givesUpAfterBound() {
    QFETCH(Prepare, prepare);
    QFETCH(Command, command);
    QFETCH(int, code);
    QFETCH(int, param);
    QFETCH(int, frames);
    SimDriver s;
    QVERIFY(s.up());
    QVERIFY(waitFrames(*s.drv, 1));
    prepare(s.sim, *s.drv);
    // Stepping starts after prepare and ends before the waits below, so that it covers the failing
    // command alone.
    s.clock->setStepping(true);
    QVERIFY(!command(*s.drv));
    s.clock->setStepping(false);
    // The command can return before the device has counted its last frame, so the count is awaited
    // first; settledCount then catches a frame too many.
    QTRY_COMPARE_WITH_TIMEOUT(s.sim.countCommands(code, param), frames, 20000);
    QCOMPARE(s.settledCount(code, param), frames);  // and no more
    // Data kept flowing the whole time.
    QVERIFY(waitFrames(*s.drv, 2));
}

QTEST_GUILESS_MAIN(RetriesTest)
#include "tst_retries.moc"
