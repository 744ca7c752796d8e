// The driver's link counters: bytes read, frames that passed their checksum, and
// frames lost to a bad checksum or an impossible length, since the last connect.

#include <QtTest>

#include "driver/sim_fixture.h"
#include "protocol/test_pty.h"
#include "testsupport/test_frames.h"

using namespace drvtest;

namespace {

// Checks the driver's link counters in two ways. The tests on the simulated device compare how far
// the driver's counters grew with how far the device's own counters grew: they silence the line,
// take a baseline on both sides, set the damage, switch the outputs back on, and compare once the
// line is quiet again. The tests on a bare pty write hand-made bytes after a fresh connect and
// compare absolute totals.
const QByteArray quatFrame() {
    return tf::data(tf::item(imu::ID_QUATERNION, tf::f32({0.f, 0.f, 0.f, 1.f})));
}

// Waits until the driver has read every byte the device wrote, and nothing more comes.
bool drained(SimDriver& s, std::uint64_t driverBase, std::uint64_t deviceBase) {
    // Both sides are measured as growth since their own baselines, as the two totals need not
    // start equal. A byte still on its way keeps the driver's side smaller, so equality means the
    // line is empty.
    return waitUntil([&] {
        return s.drv->linkStats().bytes - driverBase == s.sim.bytesSent() - deviceBase;
    }, 5000);
}

}  // namespace

class LinkStatsTest : public QObject {
    Q_OBJECT
private slots:
    void corruptFrames_countedExactly_data();
    void corruptFrames_countedExactly();
    void impossibleLength_countsAsDropped_data();
    void impossibleLength_countsAsDropped();
    void connect_startsFromZero();
    void corruptLengths_at1000Hz_onlyDamagedFramesLost();
};

void LinkStatsTest::corruptFrames_countedExactly_data() {
    QTest::addColumn<int>("hz");
    QTest::addColumn<int>("outputs");
    QTest::addColumn<int>("corrupt");
    QTest::newRow("one of many, 100 Hz") << 100 << 0x0064 << 1;
    QTest::newRow("seven in a row, 200 Hz, all outputs") << 200 << 0x007F << 7;
    QTest::newRow("forty, 1000 Hz, quaternion only") << 1000 << 0x0004 << 40;
}

void LinkStatsTest::corruptFrames_countedExactly() {
    QFETCH(int, hz);
    QFETCH(int, outputs);
    QFETCH(int, corrupt);
    imusim::SimConfig cfg;
    cfg.settings.dataRate = static_cast<std::uint16_t>(hz);
    cfg.settings.outputs = static_cast<std::uint16_t>(outputs);
    SimDriver s(cfg);
    QVERIFY(s.up());
    QVERIFY(waitFrames(*s.drv, 5));

    // A quiet line to count from: whatever the connect cut in half is behind us.
    s.sim.setOutputs(0);
    sleepMs(100);
    // Each try reads the byte count twice, 50 ms apart, and passes only if that window brought
    // nothing. Baselines taken while bytes still arrive would put old frames into the new count.
    QVERIFY(waitUntil([&] {
        const auto before = s.drv->linkStats().bytes;
        sleepMs(50);
        return s.drv->linkStats().bytes == before;
    }));
    const imu::LinkStats base = s.drv->linkStats();
    const std::uint64_t framesBase = s.sim.dataFramesSent();
    const std::uint64_t bytesBase = s.sim.bytesSent();

    imusim::Faults faults;
    faults.corruptNextFrames = corrupt;
    // The fault is set while the outputs are still off, so the damage starts with the first frame
    // after they return; the device counts corruptNextFrames down to 0.
    s.sim.setFaults(faults);
    s.sim.setOutputs(static_cast<std::uint16_t>(outputs));
    QVERIFY(waitUntil([&] { return s.sim.faults().corruptNextFrames == 0; }, 10000));
    QVERIFY(waitFrames(*s.drv, 20));
    s.sim.setOutputs(0);
    QVERIFY(drained(s, base.bytes, bytesBase));

    const imu::LinkStats now = s.drv->linkStats();
    const std::uint64_t sent = s.sim.dataFramesSent() - framesBase;
    QCOMPARE(now.dropped - base.dropped, std::uint64_t(corrupt));
    // With 7 damaged frames out of 60 sent, frames must grow by 53 and dropped by 7.
    QCOMPARE(now.frames - base.frames, sent - std::uint64_t(corrupt));
    QVERIFY(sent >= std::uint64_t(corrupt) + 20);
}

void LinkStatsTest::impossibleLength_countsAsDropped_data() {
    QTest::addColumn<QByteArray>("junk");
    QTest::addColumn<int>("dropped");
    QTest::newRow("declared length 2") << tf::bytes({'S', 'D', 2, 0, 0, 0}) << 1;
    // The length follows the two letters, low byte first: 0x88, 0x13 is 0x1388, which is 5000.
    QTest::newRow("declared length 5000") << tf::bytes({'S', 'G', 0x88, 0x13, 0}) << 1;
    QTest::newRow("bad checksum") << tf::frame('D', tf::item(imu::ID_PRESSURE, tf::f32({1.f})), 1)
                                  << 1;
    // No byte here is an 'S', so no frame begins and there is nothing to drop.
    QTest::newRow("noise without a start byte") << tf::bytes({1, 2, 3, 'D', 0x10}) << 0;
}

void LinkStatsTest::impossibleLength_countsAsDropped() {
    QFETCH(QByteArray, junk);
    QFETCH(int, dropped);
    TestPty pty;
    QVERIFY(pty.ok());
    StartedDriver d;
    QVERIFY(d->connect(pty.slavePath(), 115200, 8, 0, 1));
    const QByteArray good = quatFrame();
    // One good frame before the junk and two behind it: reaching 3 decoded frames shows that the
    // reader found its place again after the junk. It also means the junk has been judged, so
    // dropped can be compared without a wait.
    const QByteArray all = good + junk + good + good;
    QVERIFY(pty.write(all));
    QVERIFY(waitUntil([&] { return d->linkStats().bytes == std::uint64_t(all.size()); }));
    QVERIFY(waitUntil([&] { return d->linkStats().frames == 3; }));
    QCOMPARE(d->linkStats().dropped, std::uint64_t(dropped));
}

void LinkStatsTest::connect_startsFromZero() {
    TestPty pty;
    QVERIFY(pty.ok());
    StartedDriver d;
    QVERIFY(d->connect(pty.slavePath(), 115200, 8, 0, 1));
    const QByteArray junk = tf::bytes({'S', 'D', 1, 0, 0});
    QVERIFY(pty.write(quatFrame() + junk));
    // Both counters must have moved before the reconnect, or the zeros below would prove nothing.
    // No byte follows the junk, so the drop is counted from the header alone.
    QVERIFY(waitUntil([&] { return d->linkStats().dropped == 1 && d->linkStats().frames == 1; }));
    QVERIFY(d->disconnect());
    QVERIFY(d->connect(pty.slavePath(), 115200, 8, 0, 1));
    const imu::LinkStats fresh = d->linkStats();
    QCOMPARE(fresh.bytes, std::uint64_t(0));
    QCOMPARE(fresh.frames, std::uint64_t(0));
    QCOMPARE(fresh.dropped, std::uint64_t(0));
    QVERIFY(pty.write(quatFrame()));
    QVERIFY(waitUntil([&] { return d->linkStats().frames == 1; }));
    QCOMPARE(d->linkStats().bytes, std::uint64_t(quatFrame().size()));
}

// 1 % of the frames with a damaged length byte, at 1000 Hz: every frame the
// device sent whole is decoded; the frames a false length swallowed are found.
void LinkStatsTest::corruptLengths_at1000Hz_onlyDamagedFramesLost() {
    imusim::SimConfig cfg;
    cfg.settings.baudRate = 921600;
    cfg.settings.dataRate = 1000;
    cfg.settings.outputs = 0x0064;
    SimDriver s(cfg);
    QVERIFY(s.up());
    QVERIFY(waitFrames(*s.drv, 5));
    s.sim.setOutputs(0);
    QVERIFY(waitUntil([&] {
        const auto before = s.drv->linkStats().bytes;
        sleepMs(50);
        return s.drv->linkStats().bytes == before;
    }));
    const imu::LinkStats base = s.drv->linkStats();
    const std::uint64_t sentBase = s.sim.dataFramesSent();
    const std::uint64_t damagedBase = s.sim.dataFramesCorrupted();

    imusim::Faults faults;
    faults.corruptLengthFraction = 0.01;
    s.sim.setFaults(faults);
    s.sim.setOutputs(0x0064);
    // At 1 % of 1000 frames a second, 30 damaged ones take about 3 s; the limit is ten times that.
    QVERIFY(waitUntil([&] { return s.sim.dataFramesCorrupted() - damagedBase >= 30; }, 30000));
    // Whole frames after the last damaged one complete whatever a false length
    // still waits for.
    s.sim.setFaults({});
    QVERIFY(waitFrames(*s.drv, 200));
    s.sim.setOutputs(0);
    const auto lost = [&] {
        const std::uint64_t sent = s.sim.dataFramesSent() - sentBase;
        const std::uint64_t decoded = s.drv->linkStats().frames - base.frames;
        return static_cast<qint64>(sent) - static_cast<qint64>(decoded);
    };
    const std::uint64_t damaged = s.sim.dataFramesCorrupted() - damagedBase;
    // The result is not used: on a timeout the comparison below fails and prints both numbers.
    waitUntil([&] { return lost() <= static_cast<qint64>(damaged); }, 10000);
    QCOMPARE(lost(), static_cast<qint64>(damaged));
    // The accepted range is 90 to 100 % in whole numbers: for 30 damaged frames, 27 to 30 counted,
    // since 27 * 10 = 30 * 9.
    const std::uint64_t counted = s.drv->linkStats().dropped - base.dropped;
    // Two damaged frames in a row can count as one loss.
    QVERIFY2(counted <= damaged && counted * 10 >= damaged * 9,
             qPrintable(QStringLiteral("%1 counted, %2 damaged").arg(counted).arg(damaged)));
}

QTEST_GUILESS_MAIN(LinkStatsTest)
#include "tst_link_stats.moc"
