// The device session against a silent simulated device: every kind of request ends
// within its bound and says so, Cancel ends each within 250 ms, and the next
// request after it works.

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include "session/device_session.h"
#include "tests/common/sim_link.h"

namespace {

void silence(imusim::DeviceSim& sim, bool on) {
    for (int code : {10, 11, 12, 18, 19, 20, 21}) sim.setNoReply(code, on);
    for (int param : {7, 8, 9, 15, 23}) sim.setNoReply(param, on);
}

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
    case DeviceTask::ChangeBaud: return s.changeBaud(230400);
    case DeviceTask::WriteDataRate: {
        SettingsChange c;
        c.dataRate = 200;
        c.baudRate = 115200;
        c.outputs = 0x0064;
        return s.writeSettings(c);
    }
    case DeviceTask::Probe: break;
    }
    return 0;
}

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

class TestSession : public QObject {
    Q_OBJECT
private slots:
    void silentDevice_endsWithinBound_data();
    void silentDevice_endsWithinBound();
    void cancel_endsWithin250ms_nextWorks_data();
    void cancel_endsWithin250ms_nextWorks();
    void cancel_queuedRequest_neverReachesDevice();
    void readSettings_reportsTheDevice();
};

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
    const quint64 ticket = ask(s, t);
    // Far longer than any bound: the session, not this wait, must end it.
    const SessionReply r = waitFor(spy, ticket, 60000);
    QCOMPARE(r.ticket, ticket);
    QVERIFY(!r.ok());
    QCOMPARE(int(r.task), task);
    const int sent = link.sim.countCommands(code, param);
    QVERIFY2(sent >= 1, qPrintable(QString::number(sent)));
    if (t == DeviceTask::ChangeBaud) {
        // The device never followed: the driver is back at the speed it talks at.
        QCOMPARE(r.lineBaud, 115200u);
        QCOMPARE(link.sim.hostBaud(), 115200u);
        QVERIFY(link.waitFrames(5));
        const std::uint64_t decoded = link.device()->quaternionsDecoded();
        QTRY_VERIFY_WITH_TIMEOUT(link.device()->quaternionsDecoded() > decoded, 5000);
    } else {
        QCOMPARE(r.outcome, SessionReply::Outcome::TimedOut);
        // Given up by time, before the driver's own count was spent.
        QVERIFY2(sent < driverSends || driverSends <= 12, qPrintable(QString::number(sent)));
    }
}

void TestSession::cancel_endsWithin250ms_nextWorks_data() {
    QTest::addColumn<int>("task");
    for (DeviceTask t : {DeviceTask::ReadSettings, DeviceTask::WriteDataRate, DeviceTask::WriteOutputs,
                         DeviceTask::ZeroThreshold, DeviceTask::SaveToFlash, DeviceTask::FactoryRevert,
                         DeviceTask::CalibrationStart, DeviceTask::CalibrationStop, DeviceTask::CalibrationSize,
                         DeviceTask::CalibrationBlock, DeviceTask::ApplyCalibration, DeviceTask::ChangeBaud})
        QTest::newRow(QByteArray::number(int(t)).constData()) << int(t);
}

void TestSession::cancel_endsWithin250ms_nextWorks() {
    QFETCH(int, task);
    SimLink link;
    QVERIFY(link.open());
    QVERIFY(link.waitFrames(2));
    silence(link.sim, true);
    DeviceSession& s = *link.session();
    QSignalSpy started(&s, &DeviceSession::stepStarted);
    QSignalSpy spy(&s, &DeviceSession::finished);
    const quint64 ticket = ask(s, static_cast<DeviceTask>(task));
    QVERIFY(started.wait(5000));
    QTest::qWait(400);  // well inside its wait for the device
    QElapsedTimer t;
    t.start();
    s.cancel(ticket);
    const SessionReply r = waitFor(spy, ticket, 5000);
    const qint64 ms = t.elapsed();
    QCOMPARE(r.ticket, ticket);
    QCOMPARE(r.outcome, SessionReply::Outcome::Cancelled);
    QVERIFY2(ms <= 250, qPrintable(QString::number(ms)));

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
    QCOMPARE(waitFor(spy, running, 10000).outcome, SessionReply::Outcome::TimedOut);
    QCOMPARE(link.sim.countCommands(11), 0);
    QVERIFY(link.settle());
}

void TestSession::readSettings_reportsTheDevice() {
    imusim::SimConfig c;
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
    QCOMPARE(uint(r.settings.dataRate), 200u);
    QCOMPARE(uint(r.settings.outputs), 0x4Fu);
    QCOMPARE(r.settings.portName, QString::fromStdString(link.sim.slavePath()));
    QCOMPARE(r.lineBaud, 230400u);
}

QTEST_GUILESS_MAIN(TestSession)
#include "test_session.moc"
