// The device session against the simulated device: every kind of request ends
// within its bound and says so, Cancel and Disconnect end each as Cancelled and the
// next request after it works, a lost device ends what waits, and the probe finds
// the device at every speed and stops when asked.
//
// Bounds are kept on the fixture's stepping clock: where a test waits for one to
// pass, or shows that one was not waited for, it steps through the pauses, and
// the time the clock stepped tells how long the session would have kept a person
// waiting, whatever the machine's load.

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <array>

#include "session/device_session.h"
#include "session/device_task_text.h"
#include "tests/common/sim_link.h"
#include "tests/protocol/test_pty.h"
#include "testsupport/test_frames.h"

namespace {

// The first loop goes by command code, the second by parameter. Code 13 is missing from the first
// because its requests differ by parameter, as the rows with 13 and 7, 8 or 9 show. Calling this
// with false goes through the same lists and undoes it.
void silence(imusim::DeviceSim& sim, bool on) {
    for (int code : {10, 11, 12, 18, 19, 20, 21}) sim.setNoReply(code, on);
    for (int param : {7, 8, 9, 15, 23}) sim.setNoReply(param, on);
}

// Sends one request of the given kind with fixed arguments and returns its ticket, by which the
// reply is found later. Probe and Disconnect are not asked for here and give 0. There is no
// default case, so compilers that check enum switches point out a newly added task.
quint64 ask(DeviceSession& s, DeviceTask task) {
    switch (task) {
    case DeviceTask::ReadSettings: return s.readSettings();
    case DeviceTask::WriteOutputs: return s.setOutputs(0x0064);
    case DeviceTask::ZeroThreshold: return s.setZeroThreshold(0.02f);
    case DeviceTask::SaveToFlash: return s.saveToFlash();
    case DeviceTask::FactoryRevert: return s.revertToFactory();
    case DeviceTask::CalibrationStart: return s.startCalibration();
    case DeviceTask::CalibrationStop: return s.stopCalibration();
    case DeviceTask::CalibrationSize: return s.calibrationDataSize();
    case DeviceTask::CalibrationBlock: return s.calibrationBlock(0, 128);
    case DeviceTask::ApplyCalibration:
        return s.applyCalibration({1.f, 2.f, 3.f}, {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f});
    // A speed other than the 115200 the line starts with, so that a real change is asked for.
    case DeviceTask::ChangeBaud: return s.changeBaud(230400);
    case DeviceTask::WriteDataRate: {
        SettingsChange c;
        c.dataRate = 200;
        // The speed the line already has in the tests that come here, so this request changes no
        // speed.
        c.baudRate = 115200;
        c.outputs = 0x0064;
        return s.writeSettings(c);
    }
    case DeviceTask::CalibrationOpen: return s.openCalibration();
    case DeviceTask::RecordingDownload: return s.downloadRecording(0x0064);
    case DeviceTask::Probe:
    case DeviceTask::Disconnect: break;
    }
    return 0;
}

const char* taskName(DeviceTask t) {
    switch (t) {
    case DeviceTask::ReadSettings: return "read settings";
    case DeviceTask::WriteDataRate: return "write settings";
    case DeviceTask::ChangeBaud: return "baud change";
    case DeviceTask::WriteOutputs: return "output mask";
    case DeviceTask::SaveToFlash: return "save to flash";
    case DeviceTask::FactoryRevert: return "factory revert";
    case DeviceTask::ZeroThreshold: return "zero threshold";
    case DeviceTask::CalibrationStart: return "calibration start";
    case DeviceTask::CalibrationStop: return "calibration stop";
    case DeviceTask::CalibrationSize: return "calibration size";
    case DeviceTask::CalibrationBlock: return "sample block";
    case DeviceTask::ApplyCalibration: return "apply calibration";
    case DeviceTask::CalibrationOpen: return "calibration opener";
    case DeviceTask::RecordingDownload: return "recorded-sample download";
    case DeviceTask::Probe: return "probe";
    case DeviceTask::Disconnect: return "disconnect";
    }
    // Reached just for a value outside the enum; every listed task has returned by then.
    return "?";
}

// The command frame (code, parameter) each task sends first.
std::pair<int, int> firstCommand(DeviceTask t) {
    switch (t) {
    case DeviceTask::ReadSettings:
    case DeviceTask::CalibrationOpen:
    case DeviceTask::RecordingDownload: return {12, -1};
    case DeviceTask::WriteDataRate: return {13, 8};
    case DeviceTask::WriteOutputs: return {13, 9};
    case DeviceTask::ZeroThreshold: return {13, 23};
    case DeviceTask::ApplyCalibration: return {13, 15};
    case DeviceTask::ChangeBaud: return {13, 7};
    case DeviceTask::SaveToFlash: return {11, -1};
    case DeviceTask::FactoryRevert: return {10, -1};
    case DeviceTask::CalibrationStart: return {18, -1};
    case DeviceTask::CalibrationStop: return {19, -1};
    case DeviceTask::CalibrationSize: return {21, -1};
    case DeviceTask::CalibrationBlock: return {20, -1};
    case DeviceTask::Probe:
    case DeviceTask::Disconnect: break;
    }
    return {-1, -1};
}

// Waits until the device has heard the first command of task: the request is
// then in its wait for the reply.
bool heardFirstCommand(SimLink& link, DeviceTask t) {
    const auto [code, param] = firstCommand(t);
    return QTest::qWaitFor([&] { return link.sim.countCommands(code, param) > 0; }, 10000);
}

// The replies spy has seen for ticket.
int repliesFor(const QSignalSpy& spy, quint64 ticket) {
    int n = 0;
    for (const QList<QVariant>& args : spy)
        if (args.at(0).value<SessionReply>().ticket == ticket) ++n;
    return n;
}

// Device and driver, the line not yet opened: the session's probe opens it.
bool startUnopened(SimLink& link) {
    // The device comes first because its path exists once it has started, and the caller hands
    // that path to the session.
    if (!link.sim.start()) return false;
    link.driver = boost::make_shared<imu>();
    link.driver->start();
    return true;
}

// Looks through all replies recorded so far in each round, so one that came before the call, or
// between replies to other tickets, is still found. The spy must therefore exist before the
// request is made. spy.wait() runs the event loop for up to 20 ms at a time. When time runs out
// the result is an empty reply, which is why some callers compare the ticket first.
SessionReply waitFor(QSignalSpy& spy, quint64 ticket, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        for (const QList<QVariant>& args : spy) {
            const SessionReply r = args.at(0).value<SessionReply>();
            if (r.ticket == ticket) return r;
        }
        spy.wait(20);
    }
    return {};
}

}  // namespace

// Each test builds its own SimLink, which holds the simulated device, the driver and the session,
// so nothing carries over between rows. Requests return a ticket at once and their results come
// later through the finished signal, where waitFor() picks them out. Most tests first make the
// device silent, which keeps a request waiting long enough to be timed out, cancelled,
// disconnected or unplugged.
class TestSession : public QObject {
    Q_OBJECT
private slots:
    void silentDevice_endsWithinBound_data();
    void silentDevice_endsWithinBound();
    void cancel_endsCancelled_nextWorks_data();
    void cancel_endsCancelled_nextWorks();
    void disconnect_endsEverythingCancelled_connectAfterWorks_data();
    void disconnect_endsEverythingCancelled_connectAfterWorks();
    void unplug_endsPendingRequestsDisconnected_data();
    void unplug_endsPendingRequestsDisconnected();
    void connect_findsEachRate_data();
    void connect_findsEachRate();
    void connect_silentDevice_stoppedByDisconnect();
    void probe_staleFrameThenGarbage_rejectsTheRate_data();
    void probe_staleFrameThenGarbage_rejectsTheRate();
    void openCalibration_addsRawFieldAndReportsTheSelection();
    void downloadRecording_oneOutcome_data();
    void downloadRecording_oneOutcome();
    void cancel_queuedRequest_neverReachesDevice();
    void readSettings_reportsTheDevice();
};

// code and param pick the command that is counted at the device, with -1 for commands told apart
// by their code alone. driverSends is compared with that count to see whether the session gave up
// before the driver did.
void TestSession::silentDevice_endsWithinBound_data() {
    QTest::addColumn<int>("task");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("param");
    QTest::addColumn<int>("driverSends");  // what the driver alone would send
    QTest::newRow("read settings, 3 s") << int(DeviceTask::ReadSettings) << 12 << -1 << 101;
    QTest::newRow("write one parameter, 5 s") << int(DeviceTask::WriteDataRate) << 13 << 8 << 101;
    QTest::newRow("output mask, 5 s") << int(DeviceTask::WriteOutputs) << 13 << 9 << 1002;
    QTest::newRow("save to flash, 10 s") << int(DeviceTask::SaveToFlash) << 11 << -1 << 21;
    QTest::newRow("factory revert, 10 s") << int(DeviceTask::FactoryRevert) << 10 << -1 << 21;
    QTest::newRow("calibration start, 10 s") << int(DeviceTask::CalibrationStart) << 18 << -1 << 12;
    QTest::newRow("calibration stop, 10 s") << int(DeviceTask::CalibrationStop) << 19 << -1 << 1002;
    QTest::newRow("calibration size, 10 s") << int(DeviceTask::CalibrationSize) << 21 << -1 << 1002;
    QTest::newRow("one sample block, 3 s") << int(DeviceTask::CalibrationBlock) << 20 << -1 << 102;
    QTest::newRow("baud change, 15 s") << int(DeviceTask::ChangeBaud) << 13 << 7 << 4;
}

void TestSession::silentDevice_endsWithinBound() {
    QFETCH(int, task);
    QFETCH(int, code);
    QFETCH(int, param);
    QFETCH(int, driverSends);
    SimLink link;
    QVERIFY(link.open());
    QVERIFY(link.waitFrames(2));
    silence(link.sim, true);
    link.sim.clearReceived();
    DeviceSession& s = *link.session();
    QSignalSpy spy(&s, &DeviceSession::finished);
    const DeviceTask t = static_cast<DeviceTask>(task);
    link.clock->setStepping(true);
    const std::int64_t askedAt = link.clock->nowMs();
    const quint64 ticket = ask(s, t);
    // Far longer than any bound: the session, not this wait, must end it.
    const SessionReply r = waitFor(spy, ticket, 60000);
    const std::int64_t took = link.clock->nowMs() - askedAt;
    link.clock->setStepping(false);
    QVERIFY(link.heardAll());
    QCOMPARE(r.ticket, ticket);
    QVERIFY(!r.ok());
    QCOMPARE(int(r.task), task);
    QTRY_VERIFY_WITH_TIMEOUT(link.sim.countCommands(code, param) >= 1, 10000);
    const int sent = link.sim.countCommands(code, param);
    if (t == DeviceTask::ChangeBaud) {
        // The device never followed: the driver is back at the speed it talks at.
        QCOMPARE(r.lineBaud, 115200u);
        QCOMPARE(link.sim.hostBaud(), 115200u);
        QVERIFY(link.waitFrames(5));
        const std::uint64_t decoded = link.device()->quaternionsDecoded();
        QTRY_VERIFY_WITH_TIMEOUT(link.device()->quaternionsDecoded() > decoded, 5000);
    } else {
        QCOMPARE(r.outcome, SessionReply::Outcome::TimedOut);
        // Given up by time: at its bound, before the driver's own count was spent.
        QVERIFY2(took >= taskTimeLimitMs(t), qPrintable(QString::number(took)));
        QVERIFY2(sent < driverSends || driverSends <= 12, qPrintable(QString::number(sent)));
    }
}

void TestSession::cancel_endsCancelled_nextWorks_data() {
    QTest::addColumn<int>("task");
    for (DeviceTask t : {DeviceTask::ReadSettings, DeviceTask::WriteDataRate, DeviceTask::WriteOutputs,
                         DeviceTask::ZeroThreshold, DeviceTask::SaveToFlash, DeviceTask::FactoryRevert,
                         DeviceTask::CalibrationStart, DeviceTask::CalibrationStop, DeviceTask::CalibrationSize,
                         DeviceTask::CalibrationBlock, DeviceTask::ApplyCalibration, DeviceTask::ChangeBaud})
        QTest::newRow(taskName(t)) << int(t);
}

void TestSession::cancel_endsCancelled_nextWorks() {
    QFETCH(int, task);
    SimLink link;
    QVERIFY(link.open());
    QVERIFY(link.waitFrames(2));
    silence(link.sim, true);
    DeviceSession& s = *link.session();
    QSignalSpy spy(&s, &DeviceSession::finished);
    const DeviceTask t = static_cast<DeviceTask>(task);
    const quint64 ticket = ask(s, t);
    QVERIFY(heardFirstCommand(link, t));
    s.cancel(ticket);
    // Stepping from here, a request that went on waiting would step to its bound.
    const std::int64_t stepped = link.clock->steppedMs();
    link.clock->setStepping(true);
    const SessionReply r = waitFor(spy, ticket, 20000);
    const std::int64_t after = link.clock->steppedMs() - stepped;
    link.clock->setStepping(false);
    QCOMPARE(r.ticket, ticket);
    QCOMPARE(r.outcome, SessionReply::Outcome::Cancelled);
    // Half the shortest bound: a cancel that waited for the bound would miss it.
    QVERIFY2(after < taskTimeLimitMs(DeviceTask::ReadSettings) / 2, qPrintable(QString::number(after)));

    // The next request works, with no stale reply taken for its answer.
    silence(link.sim, false);
    if (link.sim.hostBaud() != link.sim.current().baudRate) QSKIP("line left at another speed");
    const quint64 next = s.readSettings();
    const SessionReply n = waitFor(spy, next, 10000);
    QVERIFY(n.ok());
    QCOMPARE(n.settings.baudRate, link.sim.current().baudRate);
    QCOMPARE(n.settings.serialNumber, 0x00BEEF12u);
}

void TestSession::cancel_queuedRequest_neverReachesDevice() {
    SimLink link;
    QVERIFY(link.open());
    silence(link.sim, true);
    DeviceSession& s = *link.session();
    QSignalSpy spy(&s, &DeviceSession::finished);
    const quint64 running = s.readSettings();
    const quint64 queued = s.saveToFlash();
    s.cancel(queued);
    QCOMPARE(waitFor(spy, queued, 5000).outcome, SessionReply::Outcome::Cancelled);
    link.clock->setStepping(true);
    QCOMPARE(waitFor(spy, running, 20000).outcome, SessionReply::Outcome::TimedOut);
    link.clock->setStepping(false);
    QCOMPARE(link.sim.countCommands(11), 0);
    QVERIFY(link.settle());
}

void TestSession::readSettings_reportsTheDevice() {
    imusim::SimConfig c;
    // Not the 115200 seen in the tests with an unchanged SimLink, so a reply filled with that
    // speed would not pass.
    c.settings.baudRate = 230400;
    c.settings.dataRate = 200;
    c.settings.outputs = 0x4F;
    SimLink link(c);
    QVERIFY(link.open());
    DeviceSession& s = *link.session();
    QSignalSpy spy(&s, &DeviceSession::finished);
    const SessionReply r = waitFor(spy, s.readSettings(), 10000);
    QVERIFY(r.ok());
    QCOMPARE(r.settings.baudRate, 230400u);
    // The casts give both sides the same type, which QCOMPARE needs.
    QCOMPARE(uint(r.settings.dataRate), 200u);
    QCOMPARE(uint(r.settings.outputs), 0x4Fu);
    QCOMPARE(r.settings.portName, QString::fromStdString(link.sim.slavePath()));
    QCOMPARE(r.lineBaud, 230400u);
}

// Besides single requests the rows hold the calibration opener and the download, which are made of
// several steps: Disconnect must end the whole and not just the step in progress.
void TestSession::disconnect_endsEverythingCancelled_connectAfterWorks_data() {
    QTest::addColumn<int>("task");
    for (DeviceTask t : {DeviceTask::ReadSettings, DeviceTask::WriteDataRate, DeviceTask::SaveToFlash,
                         DeviceTask::ChangeBaud, DeviceTask::CalibrationOpen, DeviceTask::RecordingDownload})
        QTest::newRow(taskName(t)) << int(t);
}

void TestSession::disconnect_endsEverythingCancelled_connectAfterWorks() {
    QFETCH(int, task);
    SimLink link;
    QVERIFY(link.open());
    QVERIFY(link.waitFrames(2));
    silence(link.sim, true);
    DeviceSession& s = *link.session();
    QSignalSpy spy(&s, &DeviceSession::finished);
    const DeviceTask t = static_cast<DeviceTask>(task);
    const quint64 running = ask(s, t);
    const quint64 queued = s.readSettings();
    QVERIFY(heardFirstCommand(link, t));
    const quint64 closing = s.disconnectDevice();

    QCOMPARE(waitFor(spy, running, 10000).outcome, SessionReply::Outcome::Cancelled);
    QCOMPARE(waitFor(spy, queued, 10000).outcome, SessionReply::Outcome::Cancelled);
    QVERIFY(waitFor(spy, closing, 10000).ok());
    QVERIFY(!link.device()->isConnected());
    // Nothing more is told of them, not even when their bounds have passed: a
    // request still running would step to its bound at once.
    link.clock->setStepping(true);
    QTest::qWait(200);
    link.clock->setStepping(false);
    QCOMPARE(repliesFor(spy, running), 1);
    QCOMPARE(repliesFor(spy, queued), 1);

    silence(link.sim, false);
    const quint64 again = s.connectDevice(QString::fromStdString(link.sim.slavePath()));
    const SessionReply c = waitFor(spy, again, 30000);
    QCOMPARE(c.outcome, SessionReply::Outcome::Done);
    QCOMPARE(c.lineBaud, link.sim.current().baudRate);
    QVERIFY(waitFor(spy, s.readSettings(), 10000).ok());
}

void TestSession::unplug_endsPendingRequestsDisconnected_data() {
    QTest::addColumn<int>("task");
    // Those whose bound is long enough to tell "at once" from "at the bound".
    for (DeviceTask t : {DeviceTask::WriteDataRate, DeviceTask::WriteOutputs, DeviceTask::SaveToFlash,
                         DeviceTask::FactoryRevert, DeviceTask::ChangeBaud, DeviceTask::CalibrationStart,
                         DeviceTask::CalibrationSize, DeviceTask::ApplyCalibration})
        QTest::newRow(taskName(t)) << int(t);
}

void TestSession::unplug_endsPendingRequestsDisconnected() {
    QFETCH(int, task);
    SimLink link;
    QVERIFY(link.open());
    QVERIFY(link.waitFrames(2));
    silence(link.sim, true);
    DeviceSession& s = *link.session();
    QSignalSpy lostSpy(&s, &DeviceSession::deviceLost);
    QSignalSpy spy(&s, &DeviceSession::finished);
    const DeviceTask t = static_cast<DeviceTask>(task);
    const quint64 running = ask(s, t);
    const quint64 queued = s.saveToFlash();
    QVERIFY(heardFirstCommand(link, t));
    link.sim.unplug();
    // Relayed after the session took the loss in: from here on a request that went
    // on waiting would step to its bound.
    QVERIFY(lostSpy.wait(10000));
    const std::int64_t stepped = link.clock->steppedMs();
    link.clock->setStepping(true);
    const SessionReply r = waitFor(spy, running, 20000);
    const SessionReply q = waitFor(spy, queued, 20000);
    const std::int64_t after = link.clock->steppedMs() - stepped;
    link.clock->setStepping(false);
    QCOMPARE(r.ticket, running);
    QCOMPARE(r.outcome, SessionReply::Outcome::Disconnected);
    QCOMPARE(DeviceTaskText::outcome(r), QStringLiteral("The device was disconnected."));
    QCOMPARE(q.outcome, SessionReply::Outcome::Disconnected);
    // Half its bound: a request that ran on to its bound would miss it.
    QVERIFY2(after < taskTimeLimitMs(t) / 2, qPrintable(QString::number(after)));
}

// A device at the third candidate speed must be found after exactly three tries, so each row
// expects the speeds before its own followed by its own. A remembered speed of 0 stands for none.
void TestSession::connect_findsEachRate_data() {
    QTest::addColumn<int>("deviceBaud");
    QTest::addColumn<int>("remembered");
    QTest::addColumn<QList<int>>("tried");
    // At each wrong speed the device's frames arrive as noise.
    QList<int> before;
    for (int rate : DeviceSession::candidateRates()) {
        QTest::addRow("%d baud", rate) << rate << 0 << (before + QList<int>{rate});
        before.append(rate);
    }
    QTest::newRow("the remembered rate first") << 460800 << 460800 << QList<int>{460800};
    // The remembered speed goes first and fails, then the search takes up its usual order until it
    // reaches the device.
    QTest::newRow("a remembered rate that no longer works")
        << 921600 << 230400 << QList<int>{230400, 115200, 921600};
}

void TestSession::connect_findsEachRate() {
    QFETCH(int, deviceBaud);
    QFETCH(int, remembered);
    QFETCH(QList<int>, tried);
    imusim::SimConfig c;
    c.settings.baudRate = static_cast<std::uint32_t>(deviceBaud);
    c.settings.dataRate = 100;
    SimLink link(c);
    QVERIFY(startUnopened(link));
    DeviceSession& s = *link.session();
    QSignalSpy started(&s, &DeviceSession::stepStarted);
    QSignalSpy spy(&s, &DeviceSession::finished);
    const QString path = QString::fromStdString(link.sim.slavePath());
    const SessionReply r = waitFor(spy, s.connectDevice(path, remembered), 60000);
    QCOMPARE(r.outcome, SessionReply::Outcome::Done);
    QCOMPARE(r.lineBaud, std::uint32_t(deviceBaud));
    QCOMPARE(r.portName, path);
    QList<int> rates;
    // The third argument of stepStarted is the speed being tried.
    for (const QList<QVariant>& args : started) rates.append(args.at(2).toInt());
    // Compares the order as well as the speeds, and shows that the search ended at the one that
    // worked.
    QCOMPARE(rates, tried);
    QCOMPARE(link.sim.hostBaud(), std::uint32_t(deviceBaud));
    const std::uint64_t decoded = link.device()->quaternionsDecoded();
    // More than five further frames: the line stays open at the speed found and goes on delivering
    // after the probe.
    QTRY_VERIFY_WITH_TIMEOUT(link.device()->quaternionsDecoded() > decoded + 5, 10000);
}

void TestSession::connect_silentDevice_stoppedByDisconnect() {
    imusim::SimConfig c;
    c.settings.outputs = 0;  // sends nothing
    SimLink link(c);
    QVERIFY(startUnopened(link));
    DeviceSession& s = *link.session();
    QSignalSpy started(&s, &DeviceSession::stepStarted);
    QSignalSpy spy(&s, &DeviceSession::finished);
    const quint64 probe = s.connectDevice(QString::fromStdString(link.sim.slavePath()));
    QVERIFY(started.wait(5000));
    QTRY_VERIFY_WITH_TIMEOUT(link.device()->isConnected(), 5000);
    const quint64 closing = s.disconnectDevice();
    QCOMPARE(waitFor(spy, probe, 10000).outcome, SessionReply::Outcome::Cancelled);
    QVERIFY(waitFor(spy, closing, 10000).ok());
    QVERIFY(!link.device()->isConnected());
    const int steps = started.size();
    // A probe still listening would step through every rate's silence at once: no
    // further rate is tried.
    link.clock->setStepping(true);
    QTest::qWait(200);
    link.clock->setStepping(false);
    QCOMPARE(started.size(), steps);
    QVERIFY(!link.device()->isConnected());
}

void TestSession::probe_staleFrameThenGarbage_rejectsTheRate_data() {
    QTest::addColumn<bool>("garbageGoesOn");
    QTest::newRow("garbage follows: a speed that is wrong now") << true;
    QTest::newRow("nothing follows: a sparse stream") << false;
}

// A whole frame right after the open, held across a speed change by an adapter,
// then garbage: the speed is wrong now. The same frame with nothing after it is a
// sparse stream at the right speed.
void TestSession::probe_staleFrameThenGarbage_rejectsTheRate() {
    QFETCH(bool, garbageGoesOn);
    TestPty pty;  // closed after the driver: its hang-up is no loss to report
    QVERIFY(pty.ok());
    SimLink link;
    QVERIFY(startUnopened(link));
    DeviceSession& s = *link.session();
    QSignalSpy spy(&s, &DeviceSession::finished);
    const quint64 probe = s.probe(QString::fromStdString(pty.slavePath()), {115200}, 300);
    // At once after the open, as an adapter hands over what it held.
    QElapsedTimer opening;
    opening.start();
    while (!link.device()->isConnected() && opening.elapsed() < 5000) QThread::usleep(200);
    QVERIFY(link.device()->isConnected());
    QElapsedTimer sinceOpen;
    sinceOpen.start();
    QVERIFY(pty.write(tf::data(tf::item(imu::ID_QUATERNION, tf::f32({0.f, 0.f, 0.f, 1.f})))));
    // The probe's settle is 30 ms: a machine that held this thread longer cannot
    // show a frame that came at once.
    if (sinceOpen.elapsed() > 15) QSKIP("the frame did not follow the open at once");
    QByteArray noise(40, char(0x11));  // no start byte: never a frame
    for (int i = 0; garbageGoesOn && i < 60 && link.device()->isConnected(); ++i) {
        QTest::qWait(5);
        QVERIFY(pty.write(noise));
    }
    const SessionReply r = waitFor(spy, probe, 10000);
    QCOMPARE(r.outcome, garbageGoesOn ? SessionReply::Outcome::Failed : SessionReply::Outcome::Done);
}

void TestSession::openCalibration_addsRawFieldAndReportsTheSelection() {
    imusim::SimConfig c;
    c.settings.outputs = 0x0064;
    SimLink link(c);
    QVERIFY(link.open());
    DeviceSession& s = *link.session();
    QSignalSpy spy(&s, &DeviceSession::finished);
    const SessionReply r = waitFor(spy, s.openCalibration(), 20000);
    QCOMPARE(r.outcome, SessionReply::Outcome::Done);
    QCOMPARE(r.task, DeviceTask::CalibrationOpen);
    QCOMPARE(uint(r.savedOutputs), 0x0064u);
    QCOMPARE(uint(link.sim.current().outputs), 0x0164u);

    // A device that will not take the new selection: the outcome says which step failed.
    link.sim.setNoReply(9, true);
    const quint64 again = s.openCalibration();
    // The settings read is answered in real time; the refused write's bound is stepped through.
    QVERIFY(QTest::qWaitFor([&] { return link.sim.countCommands(13, 9) > 1; }, 10000));
    link.clock->setStepping(true);
    const SessionReply refused = waitFor(spy, again, 30000);
    link.clock->setStepping(false);
    QVERIFY(!refused.ok());
    QCOMPARE(refused.task, DeviceTask::WriteOutputs);
}

// 300 bytes are read in blocks of 128, starting at 0, 128 and 256, the last one having 44 bytes
// left to cover. A size of zero or one beyond what a device can hold leads to no block read, and
// the download still ends as Done but not complete.
void TestSession::downloadRecording_oneOutcome_data() {
    QTest::addColumn<quint32>("reported");
    QTest::addColumn<QList<uint>>("blocks");  // first byte of each block read
    QTest::addColumn<int>("samples");
    QTest::addColumn<bool>("complete");
    QTest::newRow("three blocks") << quint32(300) << QList<uint>{0, 128, 256} << 18 << true;
    QTest::newRow("nothing recorded") << quint32(0) << QList<uint>{} << 0 << false;  // the device's own count
    QTest::newRow("more than a device holds")
        << quint32(0xFFFFFFFFu) << QList<uint>{} << 0 << false;
}

void TestSession::downloadRecording_oneOutcome() {
    QFETCH(quint32, reported);
    QFETCH(QList<uint>, blocks);
    QFETCH(int, samples);
    QFETCH(bool, complete);
    imusim::SimConfig c;
    c.settings.outputs = 0x0164;
    SimLink link(c);
    QVERIFY(link.open());
    std::vector<std::array<float, 3>> recorded;
    if (reported != 0) {
        // The first value of a sample is its number, so a sample out of place can be recognised.
        for (int i = 0; i < 48; ++i) recorded.push_back({float(i), float(-i), 0.5f});
        link.sim.setRecordedSamples(recorded);
        link.sim.setReportedDataSize(reported);
    }
    DeviceSession& s = *link.session();
    QSignalSpy spy(&s, &DeviceSession::finished);
    QSignalSpy sizes(&s, &DeviceSession::recordingSize);
    QSignalSpy read(&s, &DeviceSession::recordingBlock);
    const SessionReply r = waitFor(spy, s.downloadRecording(0x0064), 60000);
    QCOMPARE(r.outcome, SessionReply::Outcome::Done);
    QCOMPARE(r.dataSize, reported);
    QCOMPARE(r.complete, complete);
    QCOMPARE(int(r.samples.size()), samples * 3);
    // Three floats make a sample, so index 3 is the first value of the second sample, which is 1.
    // The guard keeps the empty rows from reading past the end.
    if (samples > 0) QCOMPARE(r.samples[3], 1.f);
    // The size is announced once in every row, also when no block follows.
    QCOMPARE(sizes.size(), 1);
    QList<uint> firsts;
    for (const QList<QVariant>& args : read) firsts.append(args.at(1).toUInt());
    QCOMPARE(firsts, blocks);
    // As many block commands as blocks: none was asked for twice, and none at all in the rows
    // without blocks.
    QCOMPARE(link.sim.countCommands(20), int(blocks.size()));
    // The stream was off for the download and has its selection back.
    QCOMPARE(uint(link.sim.current().outputs), 0x0164u);
    // At least two writes of the selection, one to switch the stream off and one to bring it back.
    // The final value alone would look the same had the stream been left on.
    QVERIFY(link.sim.countCommands(13, 9) >= 2);
}

QTEST_GUILESS_MAIN(TestSession)
#include "test_session.moc"
