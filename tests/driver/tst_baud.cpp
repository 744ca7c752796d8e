// setBaudRate's reconnect sequence: following the device, the fallback path and
// its bound, and a rate the serial library cannot set.

#include <QtTest>

#include <atomic>
#include <thread>

#include "driver/sim_fixture.h"
#include "protocol/test_pty.h"
#include "testsupport/test_frames.h"

using namespace drvtest;

class BaudTest : public QObject {
    Q_OBJECT
private slots:
    void setBaudRate_deviceFollows_reconnectsAtNewRate();
    void setBaudRate_firstCommandLost_fallbackSucceeds();
    void setBaudRate_deviceNeverFollows_falseAfterThreeFallbacks();
    void setBaudRate_unmappableRate_raisesSetOption();
    void setBaudRate_notConnected_false();
    void reconnect_burstBeforeDisconnect_nothingDecodedAfter();
    void setBaudRate_timeLimit_endsAtOldSpeed();
    void setBaudRate_cancelled_linkWorksAfter_data();
    void setBaudRate_cancelled_linkWorksAfter();
};

void BaudTest::setBaudRate_deviceFollows_reconnectsAtNewRate() {
    SimDriver s;
    QVERIFY(s.up());
    QVERIFY(waitFrames(*s.drv, 1));
    CoutCapture out;
    QVERIFY(s.drv->setBaudRate(460800));
    QCOMPARE(out.text(), QString("set baud rate\nreconnect\n"));
    QCOMPARE(s.sim.current().baudRate, 460800u);
    QCOMPARE(s.sim.hostBaud(), 460800u);
    QCOMPARE(s.drv->getLineBaudRate(), 460800u);
    QCOMPARE(s.drv->getPortName(), s.sim.slavePath());
    QCOMPARE(s.drv->getBaudRate(), 0u);  // the sequence consumed the reported rate
    QCOMPARE(s.sim.countCommands(13, 7), 1);
    QVERIFY(waitFrames(*s.drv, 3));
}

void BaudTest::setBaudRate_firstCommandLost_fallbackSucceeds() {
    SimDriver s;
    s.sim.setNoReply(7, true);  // the device ignores the first baud command
    QVERIFY(s.up());
    QVERIFY(waitFrames(*s.drv, 1));
    std::atomic<bool> quit{false};
    std::thread heal([&] {
        while (!quit && s.sim.countCommands(13, 7) < 1) sleepMs(1);
        s.sim.setNoReply(7, false);
    });
    CoutCapture out;
    const bool ok = s.drv->setBaudRate(230400);
    quit = true;
    heal.join();
    QVERIFY(ok);
    QCOMPARE(out.text(), QString("set baud rate\nreconnect\nchange to new baud rate\n"));
    QCOMPARE(s.sim.countCommands(13, 7), 2);
    // The repeated command went out at the old speed.
    const auto rx = s.sim.received();
    std::vector<std::uint32_t> speeds;
    for (const auto& r : rx)
        if (r.frame.size() > 5 && r.frame[4] == 13 && r.frame[5] == 7) speeds.push_back(r.hostBaud);
    QCOMPARE(speeds, (std::vector<std::uint32_t>{115200, 115200}));
    QCOMPARE(s.sim.hostBaud(), 230400u);
    QCOMPARE(s.sim.current().baudRate, 230400u);
}

void BaudTest::setBaudRate_deviceNeverFollows_falseAfterThreeFallbacks() {
    SimDriver s;
    s.sim.setNoReply(7, true);
    QVERIFY(s.up());
    QVERIFY(waitFrames(*s.drv, 1));
    CoutCapture out;
    QVERIFY(!s.drv->setBaudRate(57600));
    QCOMPARE(out.text(), QString("set baud rate\nreconnect\nchange to new baud rate\n"
                                     "change to new baud rate\nchange to new baud rate\n"));
    QCOMPARE(s.sim.countCommands(13, 7), 4);
    // No settings read-back when the device never followed; at most the one read
    // that asks the old speed whether the device is there, if no frame came first.
    QVERIFY2(s.sim.countCommands(12) <= 1, qPrintable(QString::number(s.sim.countCommands(12))));
    // Back at the speed the device talks at, with quaternions flowing.
    QCOMPARE(s.drv->getLineBaudRate(), 115200u);
    QCOMPARE(s.sim.hostBaud(), 115200u);
    const std::uint64_t decoded = s.drv->quaternionsDecoded();
    QVERIFY(waitUntil([&] { return s.drv->quaternionsDecoded() > decoded; }));
}

// A burst of frames is in flight when the port closes, and nothing is written
// after it: whatever the driver decodes once disconnect() has returned can only
// be bytes of the earlier connection. (With the simulated device streaming, a
// frame it judged at the host's old speed can be written just after the host
// changed speed; a pseudo-terminal delivers it intact where a wire would garble
// it, so that is no test of the driver.)
void BaudTest::reconnect_burstBeforeDisconnect_nothingDecodedAfter() {
    TestPty pty;
    QVERIFY(pty.ok());
    StartedDriver d;
    QVERIFY(d->connect(pty.slavePath(), 115200, 8, 0, 1));
    const QByteArray frame = tf::data(tf::item(imu::ID_QUATERNION, tf::f32({0.f, 0.f, 0.f, 1.f})));
    QByteArray burst;
    while (burst.size() < 20000) burst += frame;
    const std::uint64_t framesInBurst = static_cast<std::uint64_t>(burst.size() / frame.size());
    int stale = 0, inFlight = 0;
    for (int round = 0; round < 100; ++round) {
        const std::uint64_t before = d->quaternionsDecoded();
        QVERIFY(pty.write(burst));
        // Closed as soon as the burst is being decoded, with most of it still to come.
        QVERIFY2(waitUntil([&] { return d->quaternionsDecoded() > before; }, 5000),
                 qPrintable(QStringLiteral("round %1: %2 bytes read, %3 frames, %4 lost, %5 completions")
                                .arg(round)
                                .arg(d->linkStats().bytes)
                                .arg(d->linkStats().frames)
                                .arg(d->linkStats().dropped)
                                .arg(d->readCompletions())));
        d->disconnect();
        if (d->quaternionsDecoded() - before < framesInBurst) ++inFlight;
        const std::uint64_t atClose = d->quaternionsDecoded();
        QVERIFY(d->connect(pty.slavePath(), 230400, 8, 0, 1));
        sleepMs(20);
        if (d->quaternionsDecoded() != atClose) ++stale;
        d->disconnect();
        QVERIFY(d->connect(pty.slavePath(), 115200, 8, 0, 1));
    }
    QCOMPARE(stale, 0);
    // The burst was being decoded at the close in some rounds, or the test proves nothing.
    QVERIFY2(inFlight > 0, qPrintable(QString::number(inFlight)));
}

// With a time limit, a device that never follows still gets the driver back to the
// old speed, and well before the three fallbacks are spent.
void BaudTest::setBaudRate_timeLimit_endsAtOldSpeed() {
    SimDriver s;
    s.sim.setNoReply(7, true);
    QVERIFY(s.up());
    QVERIFY(waitFrames(*s.drv, 1));
    CoutCapture out;
    s.drv->limitCommands(3000);
    QVERIFY(!s.drv->setBaudRate(57600));
    s.drv->limitCommands(0);
    QVERIFY(s.sim.countCommands(13, 7) < 4);
    QCOMPARE(s.drv->getLineBaudRate(), 115200u);
    QCOMPARE(s.sim.hostBaud(), 115200u);
    const std::uint64_t decoded = s.drv->quaternionsDecoded();
    QVERIFY(waitUntil([&] { return s.drv->quaternionsDecoded() > decoded; }));
}

void BaudTest::setBaudRate_unmappableRate_raisesSetOption() {
    SimDriver s;
    QVERIFY(s.up());
    QVERIFY(waitFrames(*s.drv, 1));
    CoutCapture out;
    const std::string err = errorText([&] { s.drv->setBaudRate(12345); });
    QVERIFY2(startsWith(err, "set_option"), err.c_str());
    QVERIFY(!s.drv->isConnected());
    QCOMPARE(out.text(), QString("set baud rate\nreconnect\n"));
    // Still usable at the device's speed.
    QVERIFY(s.drv->connect(s.sim.slavePath(), static_cast<int>(s.sim.current().baudRate), 8, 0, 1));
    QVERIFY(waitFrames(*s.drv, 2));
}

void BaudTest::setBaudRate_notConnected_false() {
    SimDriver s;
    QVERIFY(s.up());
    QVERIFY(s.drv->disconnect());
    CoutCapture out;
    QVERIFY(!s.drv->setBaudRate(460800));
    QVERIFY(out.text().isEmpty());
    sleepMs(200);
    QCOMPARE(s.sim.countCommands(13, 7), 0);
}

void BaudTest::setBaudRate_cancelled_linkWorksAfter_data() {
    QTest::addColumn<int>("cancelAfterMs");
    QTest::addColumn<int>("outputs");
    for (int ms : {1, 5, 10, 20}) {
        QTest::addRow("cancel at %d ms, streaming", ms) << ms << 0x0064;
        QTest::addRow("cancel at %d ms, streaming nothing", ms) << ms << 0;
    }
}

// The device follows at once; the command is cancelled while the host is still
// finding out. Whatever point the cancel falls on, the line ends at the device's
// speed, the getter says so, and the device answers.
void BaudTest::setBaudRate_cancelled_linkWorksAfter() {
    QFETCH(int, cancelAfterMs);
    QFETCH(int, outputs);
    SimDriver s;
    s.sim.setOutputs(static_cast<std::uint16_t>(outputs));
    QVERIFY(s.up());
    QVERIFY(s.drv->loadSettings());
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(cancelAfterMs));
        s.drv->cancelCommands();
    });
    s.drv->setBaudRate(460800);
    canceller.join();
    const std::uint32_t deviceSpeed = s.sim.current().baudRate;
    QCOMPARE(s.drv->getLineBaudRate(), deviceSpeed);
    QCOMPARE(s.sim.hostBaud(), deviceSpeed);
    s.drv->limitCommands(0);
    QVERIFY(s.drv->loadSettings());
    QCOMPARE(s.drv->getBaudRate(), deviceSpeed);
}

QTEST_GUILESS_MAIN(BaudTest)
#include "tst_baud.moc"
