// A device that goes away: the driver notices a dead port once, closes it, stops
// reading, and serves the next device that appears.

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <memory>

#include <boost/asio/error.hpp>

#include "driver/sim_fixture.h"
#include "driver/port_errors.h"
#include "protocol/test_pty.h"

using namespace drvtest;
using Command = std::function<bool(imu&)>;
// Makes a device vanish in two ways and checks what the driver reports. Unplugging the simulated
// device under a running driver lets the pending read notice; dropping the master of a bare pty
// under a driver that was not started leaves only a write to notice. Losses arrive as a queued
// signal that LossLog collects, so the tests must run the event loop before they look at its
// count. A table of error codes fixes which read errors mean a loss at all, and a disconnect by
// the user must not count as one.
Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(boost::system::error_code)

namespace {

imusim::SimConfig fastDevice(const std::string& link = {}) {
    imusim::SimConfig c;
    c.settings.baudRate = 921600;
    c.settings.dataRate = 1000;
    c.settings.outputs = 0x007F;
    // Copied after the three assignments above, so the factory settings match the current ones.
    c.factory = c.settings;
    c.linkPath = link;
    return c;
}

// Counts deviceLost in this thread, queued as the application must connect it.
struct LossLog {
    explicit LossLog(imu& d) {
        // context is both the receiver and the lifetime of the connection: the lambda runs in the
        // event loop of its thread, and Qt drops the connection when context is destroyed, so the
        // captured this does not outlive the log.
        QObject::connect(&d, &imu::deviceLost, &context, [this](const QString& r) { reasons << r; },
                         Qt::QueuedConnection);
    }
    int count() const { return int(reasons.size()); }
    QObject context;
    QStringList reasons;
};

bool settles(const std::function<bool()>& done, int timeoutMs = 5000) {
    // qWaitFor processes events while it polls; a plain sleep would leave the queued losses
    // undelivered and the count at 0.
    return QTest::qWaitFor(done, timeoutMs);
}

}  // namespace

class UnplugTest : public QObject {
    Q_OBJECT
private slots:
    void readMeansDeviceGone_data();
    void readMeansDeviceGone();
    void unplug_at1000Hz_reportedOnceAndReadingStops();
    void unplug_thenSamePathAgain_newDeviceStreamsAndIsLostAgain();
    void writeError_duringCommand_reportsLossAndRaises_data();
    void writeError_duringCommand_reportsLossAndRaises();
    void disconnect_byUser_isNoLossAndReadsNothing();
};

void UnplugTest::readMeansDeviceGone_data() {
    using boost::system::error_code;
    using boost::system::system_category;
    QTest::addColumn<error_code>("error");
    QTest::addColumn<bool>("gone");
    QTest::newRow("end of file (hung-up tty)") << error_code(boost::asio::error::eof) << true;
    QTest::newRow("EIO") << error_code(EIO, system_category()) << true;
    QTest::newRow("ENXIO") << error_code(ENXIO, system_category()) << true;
    QTest::newRow("ENODEV") << error_code(ENODEV, system_category()) << true;
    QTest::newRow("EBADF") << error_code(EBADF, system_category()) << true;
    // Same number, other category: boost compares both, so this is not equal to the EIO code
    // above.
    QTest::newRow("EIO, generic category") << error_code(EIO, boost::system::generic_category()) << true;
    QTest::newRow("no error") << error_code() << false;
    // This is what a pending read gets when the port is closed on this side, so it is no sign of a
    // lost device.
    QTest::newRow("cancelled by close") << error_code(boost::asio::error::operation_aborted) << false;
    QTest::newRow("EAGAIN") << error_code(EAGAIN, system_category()) << false;
    QTest::newRow("EINTR") << error_code(EINTR, system_category()) << false;
    QTest::newRow("ETIMEDOUT") << error_code(ETIMEDOUT, system_category()) << false;
    // asio keeps this code in the same category as eof, so the category alone must not decide.
    QTest::newRow("other misc error") << error_code(boost::asio::error::not_found) << false;
}

void UnplugTest::readMeansDeviceGone() {
    QFETCH(boost::system::error_code, error);
    QFETCH(bool, gone);
    QCOMPARE(porterrors::readMeansDeviceGone(error), gone);
}

void UnplugTest::unplug_at1000Hz_reportedOnceAndReadingStops() {
    SimDriver s(fastDevice());
    QVERIFY(s.up());
    LossLog lost(*s.drv);
    QVERIFY(waitFrames(*s.drv, 50));
    s.sim.unplug();
    QVERIFY(settles([&] { return lost.count() == 1; }));
    QVERIFY(!s.drv->isConnected());
    QCOMPARE(s.drv->getLineBaudRate(), 0u);
    QVERIFY(!lost.reasons.first().isEmpty());

    // Nothing is pending any more: not one completion while the device is gone.
    const std::uint64_t c0 = s.drv->readCompletions();
    // qWait runs the event loop, so a second queued loss would be delivered here and show in the
    // count below.
    QTest::qWait(1000);
    QCOMPARE(s.drv->readCompletions(), c0);
    QCOMPARE(lost.count(), 1);

    // Commands fail at once without touching the dead line: not one retry's
    // pause is taken (a stepping clock counts any).
    s.clock->setStepping(true);
    const std::int64_t pausedBefore = s.clock->steppedMs();
    // Starts as true, so that the false checked below can only come from the call itself.
    bool ok = true;
    const std::string err = errorText([&] { ok = s.drv->setDataRate(10); });
    QVERIFY2(err.empty(), err.c_str());
    QVERIFY(!ok);
    QVERIFY(!s.drv->saveSettings());
    QVERIFY(s.drv->getCalibrationData(0, 0).empty());
    QCOMPARE(s.clock->steppedMs(), pausedBefore);
    s.clock->setStepping(false);
    QVERIFY(s.drv->disconnect());
    QCOMPARE(lost.count(), 1);
}

void UnplugTest::unplug_thenSamePathAgain_newDeviceStreamsAndIsLostAgain() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string link = (dir.path() + QStringLiteral("/ttyUSB0")).toStdString();
    StartedDriver d;
    LossLog lost(*d);
    {
        // The block ends the first device before the second one claims the same link path.
        imusim::DeviceSim first(fastDevice(link));
        QVERIFY(first.start());
        QVERIFY(d->connect(link, 921600, 8, 0, 1));
        QVERIFY(waitFrames(*d, 20));
        first.unplug();
        QVERIFY(settles([&] { return lost.count() == 1; }));
    }
    imusim::DeviceSim second(fastDevice(link));
    QVERIFY(second.start());
    QVERIFY(d->connect(link, 921600, 8, 0, 1));
    // Taken after the reconnect, so that growth proves a read chain on the new port.
    const std::uint64_t c0 = d->readCompletions();
    QVERIFY(waitFrames(*d, 50));
    QVERIFY(d->readCompletions() > c0);
    QVERIFY(d->setDataRate(500));  // commands work on the new connection
    QCOMPARE(lost.count(), 1);

    second.unplug();
    QVERIFY(settles([&] { return lost.count() == 2; }));
    QVERIFY(!d->isConnected());
}

void UnplugTest::writeError_duringCommand_reportsLossAndRaises_data() {
    QTest::addColumn<Command>("command");
    QTest::newRow("setDataRate") << Command([](imu& d) { return d.setDataRate(10); });
    QTest::newRow("setOutputs") << Command([](imu& d) { return d.setOutputs(0x0004); });
    QTest::newRow("saveSettings") << Command([](imu& d) { return d.saveSettings(); });
    QTest::newRow("loadSettings") << Command([](imu& d) { return d.loadSettings(); });
    QTest::newRow("startCalibration") << Command([](imu& d) { return d.startCalibration(); });
    QTest::newRow("setMagneticFieldCalibrationData") << Command([](imu& d) {
        float bias[3] = {0, 0, 0};
        float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        return d.setMagneticFieldCalibrationData(bias, matrix);
    });
}

void UnplugTest::writeError_duringCommand_reportsLossAndRaises() {
    QFETCH(Command, command);
    // No read chain (the driver is not started), so only the write can notice.
    auto pty = std::make_unique<TestPty>();
    QVERIFY(pty->ok());
    auto d = boost::make_shared<imu>();
    LossLog lost(*d);
    // The port must be open before the master goes, so that the failure falls in the command and
    // not in connect.
    QVERIFY(d->connect(pty->slavePath(), 115200, 8, 0, 1));
    pty.reset();  // the master goes: writes on the slave fail with EIO

    const std::string err = errorText([&] { command(*d); });
    QVERIFY2(startsWith(err, "write_some"), err.c_str());
    QVERIFY(!d->isConnected());
    QVERIFY(settles([&] { return lost.count() == 1; }));

    bool ok = true;
    // The first failure closed the port, so the same command now returns false without raising: a
    // loss raises once.
    const std::string again = errorText([&] { ok = command(*d); });
    QVERIFY2(again.empty(), again.c_str());
    QVERIFY(!ok);
    // Time for a second loss to be delivered, if one had been queued.
    QTest::qWait(50);
    QCOMPARE(lost.count(), 1);
}

void UnplugTest::disconnect_byUser_isNoLossAndReadsNothing() {
    SimDriver s(fastDevice());
    QVERIFY(s.up());
    LossLog lost(*s.drv);
    QVERIFY(waitFrames(*s.drv, 20));
    QVERIFY(s.drv->disconnect());
    // Lets a read that the close cancels complete before the baseline, so that it is not taken for
    // reading after the disconnect.
    QTest::qWait(100);
    const std::uint64_t c0 = s.drv->readCompletions();
    QTest::qWait(500);
    QCOMPARE(s.drv->readCompletions(), c0);
    QVERIFY(s.drv->connect(s.sim.slavePath(), 921600, 8, 0, 1));
    QVERIFY(waitFrames(*s.drv, 20));
    QCOMPARE(lost.count(), 0);
}

QTEST_GUILESS_MAIN(UnplugTest)
#include "tst_unplug.moc"
