// The driver's port and threads end to end: connect/disconnect, the read chain
// across reconnects and unplugging, getters, and shutdown.

#include <QtTest>

#include <cmath>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "driver/sim_fixture.h"
#include "driver/port_errors.h"
#include "protocol/test_pty.h"
#include "testsupport/test_frames.h"

using namespace drvtest;
using Command = std::function<bool(imu&)>;
// Exercises the driver's serial port and threads from connect to destruction, partly against the
// simulated device and partly over a bare pseudo-terminal where the test writes the bytes itself.
// Progress is followed through the driver's counters of frames, bytes and read completions,
// because the value getters hand out an arrival once and would consume it. Tests that compare
// counts take a baseline first, often after waiting for the line to go quiet. Tests of failed
// connects build and start the driver by hand, so that the failing call is the first one it sees.
Q_DECLARE_METATYPE(Command)

namespace {

// Builds a data frame with a single quaternion item; the four floats take 16 of its 23 bytes.
const QByteArray quatFrame(float x, float y, float z, float w) {
    return tf::data(tf::item(imu::ID_QUATERNION, tf::f32({x, y, z, w})));
}

}  // namespace

class LinkTest : public QObject {
    Q_OBJECT
private slots:
    void getters_freshValueOnce_fromDevice();
    void getters_valueBeforeDisconnect_reportedAfterReconnect();
    void connect_missingPath_raisesOpenError();
    void connect_portInUse_refusedAndFirstKeepsEveryFrame();
    void connect_unmappableRate_raisesSetOptionAndCloses_data();
    void connect_unmappableRate_raisesSetOptionAndCloses();
    void connect_whileConnected_changesNothing();
    void disconnect_whileDisconnected_isHarmless();
    void reconnect_otherRate_decodesWithoutNewThreads();
    void disconnect_cutFrame_isAbandoned();
    void commands_notConnected_writeNothing_data();
    void commands_notConnected_writeNothing();
    void unplug_whileStreaming_noSpinNoCrash();
    void denseStream_readsSeveralFramesAtOnce();
    void stop_thenRelease_destroysDriver_data();
    void stop_thenRelease_destroysDriver();
};

// A getter returns a value once per arrival and an empty vector until the next. The same holds for
// a quantity that is not streamed at all.
void LinkTest::getters_freshValueOnce_fromDevice() {
    SimDriver s;
    s.sim.setQuaternionOverride(true, {{0.1f, 0.2f, 0.3f, 0.927f}});
    s.sim.setDataRate(5);  // 200 ms between frames: two calls in a row see one arrival
    QVERIFY(s.up());
    QVERIFY(waitFrames(*s.drv, 1));
    QCOMPARE(s.drv->getQuaternion(), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.927f}));
    QVERIFY(s.drv->getQuaternion().empty());
    QCOMPARE(s.drv->getEuler().size(), 3u);  // the default outputs also stream Euler angles
    QVERIFY(s.drv->getEuler().empty());
    QVERIFY(s.drv->getRates().empty());  // not streamed
}

// Disconnecting hides an unread value without discarding it: the getter is empty while the port is
// closed, and the value appears once after the next connect.
void LinkTest::getters_valueBeforeDisconnect_reportedAfterReconnect() {
    TestPty pty;
    QVERIFY(pty.ok());
    StartedDriver d;
    QVERIFY(d->connect(pty.slavePath(), 115200, 8, 0, 1));
    QVERIFY(pty.write(quatFrame(0.f, 0.6f, 0.f, 0.8f)));
    // Waits on the decode counter, since asking the getter would use up the value this test is
    // about.
    QVERIFY(waitUntil([&] { return d->quaternionsDecoded() > 0; }));
    QVERIFY(d->disconnect());
    QVERIFY(d->getQuaternion().empty());
    QVERIFY(d->connect(pty.slavePath(), 115200, 8, 0, 1));
    QCOMPARE(d->getQuaternion(), (std::vector<float>{0.f, 0.6f, 0.f, 0.8f}));
    QVERIFY(d->getQuaternion().empty());
}

// A failed open must leave the driver disconnected yet usable, so the same object then connects to
// a real port.
void LinkTest::connect_missingPath_raisesOpenError() {
    SimDriver s;
    QVERIFY(s.sim.start());
    s.drv = boost::make_shared<imu>();
    s.drv->start();
    const std::string err = errorText([&] { s.drv->connect("/nonexistent/ttyUSB9", 115200, 8, 0, 1); });
    QVERIFY2(startsWith(err, "open"), err.c_str());
    QVERIFY(!s.drv->isConnected());
    QVERIFY(s.drv->connect(s.sim.slavePath(), 115200, 8, 0, 1));
    QVERIFY(waitFrames(*s.drv, 2));
    // A quaternion may already be waiting; if none is, one further frame is accepted as proof that
    // data flows.
    QVERIFY(!s.drv->getQuaternion().empty() || waitFrames(*s.drv, 1));
}

void LinkTest::connect_unmappableRate_raisesSetOptionAndCloses_data() {
    QTest::addColumn<int>("rate");
    QTest::newRow("1500000") << 1500000;
    QTest::newRow("12345") << 12345;
}

// Here the port does open and the failure comes when the rate is set, so the driver has to close
// it again. A line rate of 0 is what it reports without a port.
void LinkTest::connect_unmappableRate_raisesSetOptionAndCloses() {
    QFETCH(int, rate);
    SimDriver s;
    QVERIFY(s.sim.start());
    s.drv = boost::make_shared<imu>();
    s.drv->start();
    const std::string err = errorText([&] { s.drv->connect(s.sim.slavePath(), rate, 8, 0, 1); });
    QVERIFY2(startsWith(err, "set_option"), err.c_str());
    QVERIFY(!s.drv->isConnected());
    QCOMPARE(s.drv->getLineBaudRate(), 0u);
    // The port was closed again, so it reopens at a good rate and data flows.
    QVERIFY(s.drv->connect(s.sim.slavePath(), 115200, 8, 0, 1));
    QVERIFY(waitFrames(*s.drv, 2));
}

void LinkTest::connect_whileConnected_changesNothing() {
    SimDriver s;
    QVERIFY(s.up());
    QVERIFY(waitFrames(*s.drv, 1));
    // The path does not exist and would raise an open error if it were tried. True comes back
    // because the driver is already connected, and the checks below find the old port and rate
    // still in force.
    QVERIFY(s.drv->connect("/nonexistent/other", 9600, 8, 0, 1));
    QCOMPARE(s.drv->getPortName(), s.sim.slavePath());
    QCOMPARE(s.drv->getLineBaudRate(), 115200u);
    QCOMPARE(s.sim.hostBaud(), 115200u);
    QVERIFY(waitFrames(*s.drv, 2));
}

void LinkTest::disconnect_whileDisconnected_isHarmless() {
    StartedDriver d;
    QVERIFY(d->disconnect());
    QVERIFY(d->disconnect());
    QVERIFY(!d->isConnected());
}

// The threads belong to the driver and not to a connection: the set taken before the loop must be
// the same after three reconnects.
void LinkTest::reconnect_otherRate_decodesWithoutNewThreads() {
    SimDriver s;
    QVERIFY(s.up());
    QVERIFY(waitFrames(*s.drv, 2));
    const std::set<QString> threads = driverThreads();
    QCOMPARE(threads.size(), 2u);
    for (std::uint32_t rate : {230400u, 921600u, 57600u}) {
        QVERIFY(s.drv->disconnect());
        // The simulator changes rate while the port is closed, so both ends agree when the driver
        // reopens it.
        s.sim.setBaudRate(rate);
        QVERIFY(s.drv->connect(s.sim.slavePath(), static_cast<int>(rate), 8, 0, 1));
        QVERIFY2(waitFrames(*s.drv, 3), qPrintable(QString::number(rate)));
        QCOMPARE(s.sim.hostBaud(), rate);
    }
    QVERIFY(s.drv->getQuaternion().size() == 4 || waitFrames(*s.drv, 1));
    QCOMPARE(driverThreads(), threads);
}

void LinkTest::disconnect_cutFrame_isAbandoned() {
    // The cut frame has 13 bytes to go: kept state would swallow the first 13
    // bytes of the next frame as the rest of the old one, and lose both.
    TestPty pty;
    QVERIFY(pty.ok());
    StartedDriver d;
    QVERIFY(d->connect(pty.slavePath(), 115200, 8, 0, 1));
    const QByteArray first = quatFrame(1.f, 0.f, 0.f, 0.f);
    const QByteArray second = quatFrame(0.f, 0.f, 0.f, 1.f);
    // Ten bytes are sent below, which leaves the 13 that the comment above speaks of.
    QCOMPARE(first.size(), 23);

    // No completion for 50 ms: the chain's read is pending on the open port (a
    // closed one fails every 10 ms), so the next completion carries our bytes.
    std::uint64_t before = 0;
    // Each try stores a new count in before, so it ends up holding the value that stayed unchanged
    // for 50 ms.
    QVERIFY(waitUntil([&] {
        before = d->readCompletions();
        sleepMs(50);
        return d->readCompletions() == before;
    }));
    QVERIFY(pty.write(first.left(10)));
    // Both conditions are needed: a completed read and an empty queue show that the driver has
    // taken the ten bytes. Otherwise the cut frame could still sit in the terminal and the parser
    // would hold nothing to abandon.
    QVERIFY(waitUntil([&] { return d->readCompletions() > before && pty.slaveQueued() == 0; }, 3000));
    QVERIFY(d->disconnect());
    QVERIFY(d->connect(pty.slavePath(), 115200, 8, 0, 1));
    QVERIFY(pty.write(second));
    const bool decoded = waitUntil([&] { return d->quaternionsDecoded() > 0; }, 3000);
    // The counters in the message tell a failure to read (bytes still queued) from a failure to
    // decode (queue empty).
    QVERIFY2(decoded, qPrintable(QStringLiteral("queued %1, completions %2")
                                     .arg(pty.slaveQueued())
                                     .arg(d->readCompletions())));
    QCOMPARE(d->getQuaternion(), (std::vector<float>{0.f, 0.f, 0.f, 1.f}));
}

void LinkTest::commands_notConnected_writeNothing_data() {
    QTest::addColumn<Command>("command");
    float bias[3] = {0, 0, 0};
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Each command is adapted to return true only on success, so one negated check serves every
    // row.
    const auto row = [](const char* name, Command c) { QTest::newRow(name) << c; };
    row("setDataRate", [](imu& d) { return d.setDataRate(50); });
    row("setDataRate_", [](imu& d) { return d.setDataRate_(50); });
    row("setOutputs", [](imu& d) { return d.setOutputs(4); });
    row("setOutputs_", [](imu& d) { return d.setOutputs_(4); });
    row("setBaudRate", [](imu& d) { return d.setBaudRate(460800); });
    row("setBaudRate_", [](imu& d) { return d.setBaudRate_(460800); });
    row("setZeroThreshold", [](imu& d) { return d.setZeroThreshold(0.02f); });
    row("setZeroThreshold_", [](imu& d) { return d.setZeroThreshold_(0.02f); });
    row("saveSettings", [](imu& d) { return d.saveSettings(); });
    row("saveSettings_", [](imu& d) { return d.saveSettings_(); });
    row("revertToFactorySettings", [](imu& d) { return d.revertToFactorySettings(); });
    row("revertToFactorySettings_", [](imu& d) { return d.revertToFactorySettings_(); });
    row("loadSettings", [](imu& d) { return d.loadSettings(); });
    row("loadSettings_", [](imu& d) { return d.loadSettings_(); });
    row("startCalibration", [](imu& d) { return d.startCalibration(); });
    row("stopCalibration", [](imu& d) { return d.stopCalibration(); });
    // A size of 0 is how this call reports failure, so it is turned into false; the block download
    // below does the same with an empty vector.
    row("getCalibrationDataSize", [](imu& d) { return d.getCalibrationDataSize() != 0; });
    row("getCalibrationData", [](imu& d) { return !d.getCalibrationData(0, 0).empty(); });
    // The arrays are captured by copy because the locals are gone when the row runs. Copies are
    // const in a plain lambda, and mutable lets them be passed as writable floats.
    row("setMagneticFieldCalibrationData", [bias, m](imu& d) mutable {
        return d.setMagneticFieldCalibrationData(bias, m);
    });
    row("setMagneticFieldCalibrationData_", [bias, m](imu& d) mutable {
        return d.setMagneticFieldCalibrationData_(bias, m);
    });
}

// The link is brought up and closed again first, so the commands meet a driver that has had a port
// and not only a fresh one.
void LinkTest::commands_notConnected_writeNothing() {
    QFETCH(Command, command);
    SimDriver s;
    QVERIFY(s.up());
    QVERIFY(waitFrames(*s.drv, 1));
    QVERIFY(s.drv->disconnect());
    // Returns at once, not after seconds of retries: a stepping clock counts any pause.
    s.clock->setStepping(true);
    QVERIFY(!command(*s.drv));
    QCOMPARE(s.clock->steppedMs(), std::int64_t(0));
    s.clock->setStepping(false);
    // Gives any stray bytes time to reach the simulator. The count after it covers the whole test,
    // so connecting must not have sent a command either.
    sleepMs(200);
    QCOMPARE(s.sim.received().size(), 0u);
}

// At 1000 frames a second the read chain gathers frames instead of waking for
// each one; every frame still arrives, in order and whole.
void LinkTest::denseStream_readsSeveralFramesAtOnce() {
    imusim::SimConfig config;
    // With ten bits to a byte, 921600 baud carries about 92 bytes per frame at 1000 frames a
    // second; 115200 would carry 11, less than a single quaternion frame.
    config.settings.baudRate = 921600;
    config.settings.dataRate = 1000;
    config.factory = config.settings;
    SimDriver s(config);
    QVERIFY(s.up());
    QVERIFY(waitFrames(*s.drv, 3));
    const std::uint64_t frames0 = s.drv->linkStats().frames;
    const std::uint64_t reads0 = s.drv->readCompletions();
    QVERIFY(waitUntil([&] { return s.drv->linkStats().frames >= frames0 + 2000; }, 30000));
    const std::uint64_t frames = s.drv->linkStats().frames - frames0;
    // Read after the frame count, so that arrivals in between can only add reads and make the
    // check stricter.
    const std::uint64_t reads = s.drv->readCompletions() - reads0;
    // At least two frames per read on average: 2000 frames allow no more than 1000 reads.
    QVERIFY2(reads * 2 <= frames, qPrintable(QString("%1 reads for %2 frames").arg(reads).arg(frames)));
    QCOMPARE(s.drv->linkStats().dropped, 0u);
}

// Losing the device must leave the read chain idling and not spinning, commands failing without an
// exception, and the driver ready for another device.
void LinkTest::unplug_whileStreaming_noSpinNoCrash() {
    SimDriver s;
    QVERIFY(s.up());
    QVERIFY(waitFrames(*s.drv, 3));
    s.sim.unplug();
    sleepMs(300);
    // Getters keep working and report nothing new once the backlog is read.
    s.drv->getQuaternion();
    s.drv->getEuler();
    const std::uint64_t c0 = s.drv->readCompletions();
    sleepMs(1000);
    const std::uint64_t perSecond = s.drv->readCompletions() - c0;
    // A read that fails every 10 ms gives about 100 completions a second; a chain retrying without
    // a pause would go far past 500.
    QVERIFY2(perSecond < 500, qPrintable(QString::number(perSecond)));
    QVERIFY(s.drv->getQuaternion().empty());
    // The driver has noticed the hang-up: a command fails without touching the line.
    QVERIFY(!s.drv->isConnected());
    // Starts as true, so the check below passes only if the command really returned false.
    bool accepted = true;
    const std::string err = errorText([&] { accepted = s.drv->setDataRate(10); });
    QVERIFY2(err.empty(), err.c_str());
    QVERIFY(!accepted);
    const std::string closeErr = errorText([&] { s.drv->disconnect(); });
    // Closing a vanished port may raise a close error, which is accepted; no other error is, and
    // the driver must count as disconnected either way.
    QVERIFY2(closeErr.empty() || startsWith(closeErr, "close"), closeErr.c_str());
    QVERIFY(!s.drv->isConnected());

    // The same driver and read chain serve a new device.
    imusim::DeviceSim other;
    QVERIFY(other.start());
    QVERIFY(s.drv->connect(other.slavePath(), 115200, 8, 0, 1));
    QVERIFY(waitFrames(*s.drv, 3));
    QVERIFY(s.drv->disconnect());
}

void LinkTest::stop_thenRelease_destroysDriver_data() {
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("connected");
    QTest::newRow("never started") << false << false;
    QTest::newRow("started, never connected") << true << false;
    QTest::newRow("started and streaming") << true << true;
}

// After stop, dropping the one reference held here must destroy the driver. A weak pointer shows
// it: a reference still held by a thread or a pending handler would keep it from expiring.
void LinkTest::stop_thenRelease_destroysDriver() {
    QFETCH(bool, started);
    QFETCH(bool, connected);
    imusim::DeviceSim sim;
    QVERIFY(sim.start());
    boost::weak_ptr<imu> weak;
    {
        auto d = boost::make_shared<imu>();
        weak = d;
        if (started) {
            d->start();
            // Waits until both threads exist, so that stop acts on a running driver and not on one
            // still starting.
            QVERIFY(waitUntil([] { return driverThreads().size() == 2; }));
        }
        if (connected) {
            QVERIFY(d->connect(sim.slavePath(), 115200, 8, 0, 1));
            QVERIFY(waitFrames(*d, 3));
        }
        d->stop();
        d->stop();  // harmless twice
        // Disconnecting after stop still returns true, whether or not there was ever a port.
        QVERIFY(d->disconnect());
    }
    QVERIFY(weak.expired());
    QVERIFY(driverThreads().empty());
}

// A second driver on a port the first has open is refused with EBUSY and holds
// nothing afterwards; the first still gets every frame the device sends.
void LinkTest::connect_portInUse_refusedAndFirstKeepsEveryFrame() {
    SimDriver s;
    QVERIFY(s.up());
    QVERIFY(waitFrames(*s.drv, 3));
    s.sim.setOutputs(0);
    // The line has to be quiet before the baselines are taken: a frame in flight would be counted
    // as sent but not yet as decoded, and the difference at the end would be off.
    QVERIFY(waitUntil([&] {
        const auto before = s.drv->linkStats().bytes;
        sleepMs(50);
        return s.drv->linkStats().bytes == before;
    }));
    const std::uint64_t decodedBase = s.drv->linkStats().frames;
    const std::uint64_t sentBase = s.sim.dataFramesSent();
    s.sim.setOutputs(0x0064);

    StartedDriver second;
    boost::system::error_code refused;
    // The exception is caught here, and not through errorText, because the error code itself is
    // compared.
    try {
        second->connect(s.sim.slavePath(), 115200, 8, 0, 1);
    } catch (const boost::system::system_error& e) {
        refused = e.code();
    }
    QVERIFY2(refused == boost::system::errc::device_or_resource_busy, refused.message().c_str());
    QVERIFY(!second->isConnected());
    // Both drivers live in this process, so the holder found must be the test itself, by name and
    // by process id.
    const porterrors::PortHolder holder = porterrors::portHolder(s.sim.slavePath());
    QFile comm(QStringLiteral("/proc/self/comm"));
    QVERIFY(comm.open(QIODevice::ReadOnly));
    const QString self = QString::fromLocal8Bit(comm.readAll().trimmed());
    QCOMPARE(QString::fromStdString(holder.name), self);
    QCOMPARE(static_cast<qint64>(holder.pid), QCoreApplication::applicationPid());
    // Tried again while the first streams: still refused, nothing half-open.
    QVERIFY(startsWith(errorText([&] { second->connect(s.sim.slavePath(), 115200, 8, 0, 1); }), "open"));
    QVERIFY(!second->isConnected());
    // The refusals left the first one's exclusive mode in place (root, who can
    // open it anyway, can look).
    if (::geteuid() == 0) {
        // Opened without taking it as controlling terminal and without blocking, only to query the
        // exclusive flag.
        const int look = ::open(s.sim.slavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        QVERIFY(look >= 0);
        int exclusive = 0;
        const int got = ::ioctl(look, TIOCGEXCL, &exclusive);
        ::close(look);
        QCOMPARE(got, 0);
        QCOMPARE(exclusive, 1);
    }

    QVERIFY(waitFrames(*s.drv, 100));
    s.sim.setOutputs(0);
    // Frames sent since the baseline minus frames decoded since then; 0 means the first driver
    // lost none.
    const auto missing = [&] {
        return static_cast<qint64>(s.sim.dataFramesSent() - sentBase) -
               static_cast<qint64>(s.drv->linkStats().frames - decodedBase);
    };
    // The result is not checked here because the comparison after it also prints how many frames
    // are missing.
    waitUntil([&] { return missing() == 0; });
    QCOMPARE(missing(), 0);
    QCOMPARE(second->linkStats().bytes, 0u);

    // Once the first lets go, the port is free.
    QVERIFY(s.drv->disconnect());
    // Output was switched off for the count, so it is turned on again to give the second driver
    // something to decode.
    s.sim.setOutputs(0x0064);
    QVERIFY(second->connect(s.sim.slavePath(), 115200, 8, 0, 1));
    QVERIFY(waitFrames(*second, 1));
}

// Supplies a main with a QCoreApplication and no GUI, so the test runs without a display.
QTEST_GUILESS_MAIN(LinkTest)
#include "tst_link.moc"
