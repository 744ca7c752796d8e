// The link supervisor against the simulated device: silence and its end, a loss
// told once, the path coming back at the speed in use, and nothing awaited after
// the operator closed the connection.

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <boost/make_shared.hpp>

#include <memory>

#include "driver/imu_driver.h"
#include "session/device_session.h"
#include "session/link_supervisor.h"
#include "tools/imu-sim/device_sim.h"

// Runs a link supervisor, a device session and the driver together against a simulated device
// reached through a link in a temporary directory. A Rig owns the chain; its connectNow() starts
// the device, connects the session and hands path and speed to the supervisor, and both tests
// begin with it. One test then silences, wakes, unplugs and replaces the device and expects one
// signal for each; the other closes the connection first and expects none. Detection takes time,
// so signals are waited for with generous limits.
class TestLinkSupervisor : public QObject {
    Q_OBJECT
private slots:
    void silenceLossAndReturn();
    void closedConnection_awaitsNothing();

private:
    struct Rig {
        QTemporaryDir dir;
        imusim::SimConfig config;
        std::unique_ptr<imusim::DeviceSim> sim;
        boost::shared_ptr<imu> driver = boost::make_shared<imu>();
        std::unique_ptr<DeviceSession> session;
        std::unique_ptr<LinkSupervisor> link;
        QString path;
        Rig() {
            path = dir.path() + QStringLiteral("/ttyUSB0");
            config.settings.baudRate = 230400;
            config.linkPath = path.toStdString();
            sim = std::make_unique<imusim::DeviceSim>(config);
            driver->start();
            session = std::make_unique<DeviceSession>(driver);
            // The lambda holds its own shared pointer to the driver, so the frame count stays
            // readable for as long as the supervisor keeps the callback.
            boost::shared_ptr<imu> d = driver;
            link = std::make_unique<LinkSupervisor>(session.get(), [d] { return d->linkStats().frames; });
        }
        ~Rig() {
            // Taken down from the top: the supervisor was given a raw pointer to the session, so
            // it must go first, and the device stays up until the driver has let go of the line.
            link.reset();
            session.reset();
            driver->stop();
            driver->disconnect();
            sim->stop();
        }
        bool connectNow() {
            if (!sim->start()) return false;
            // The spy exists before the request, so a quick reply is not missed. Replies are
            // matched by ticket, in up to 600 waits of 100 ms, about a minute.
            QSignalSpy done(session.get(), &DeviceSession::finished);
            link->probeStarted(false);
            const quint64 ticket = session->connectDevice(path);
            for (int i = 0; i < 600; ++i) {
                for (const QList<QVariant>& args : done) {
                    const SessionReply r = args.at(0).value<SessionReply>();
                    if (r.ticket != ticket) continue;
                    if (!r.ok()) return false;
                    link->connectionUp(path, static_cast<int>(r.lineBaud));
                    return true;
                }
                done.wait(100);
            }
            return false;
        }
    };
};

void TestLinkSupervisor::silenceLossAndReturn() {
    Rig rig;
    QVERIFY(rig.connectNow());
    QVERIFY(rig.link->isUp());
    QSignalSpy silent(rig.link.get(), &LinkSupervisor::silenceStarted);
    QSignalSpy talking(rig.link.get(), &LinkSupervisor::silenceEnded);
    QSignalSpy lost(rig.link.get(), &LinkSupervisor::deviceLost);
    QSignalSpy back(rig.link.get(), &LinkSupervisor::deviceReturned);

    // Stops sending behind the session's back: that is silence, not a loss.
    rig.sim->setOutputs(0);
    QTRY_VERIFY_WITH_TIMEOUT(silent.size() == 1, 15000);
    QVERIFY(rig.link->isSilent());
    rig.sim->setOutputs(0x0064);
    QTRY_VERIFY_WITH_TIMEOUT(talking.size() == 1, 15000);
    QVERIFY(!rig.link->isSilent());
    QCOMPARE(lost.size(), 0);

    rig.sim->unplug();
    QTRY_VERIFY_WITH_TIMEOUT(lost.size() == 1, 15000);
    QVERIFY(rig.link->awaitingReturn());
    QCOMPARE(back.size(), 0);

    // The cable back in: a device at the same path, at the speed it had.
    imusim::SimConfig again = rig.config;
    rig.sim->stop();
    rig.sim = std::make_unique<imusim::DeviceSim>(again);
    QVERIFY(rig.sim->start());
    QTRY_VERIFY_WITH_TIMEOUT(back.size() == 1, 15000);
    QCOMPARE(back.at(0).at(0).toString(), rig.path);
    QCOMPARE(back.at(0).at(1).toInt(), 230400);
    QCOMPARE(lost.size(), 1);
}

void TestLinkSupervisor::closedConnection_awaitsNothing() {
    Rig rig;
    QVERIFY(rig.connectNow());
    QSignalSpy lost(rig.link.get(), &LinkSupervisor::deviceLost);
    QSignalSpy silent(rig.link.get(), &LinkSupervisor::silenceStarted);
    // The supervisor is told first, so that the line going down a moment later is not taken for a
    // loss.
    rig.link->connectionClosed();
    rig.session->disconnectDevice();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.driver->isConnected(), 10000);
    rig.sim->unplug();
    // Longer than the silence bound: a closed connection is neither silent nor lost.
    QTest::qWait(2 * 2000 + 500);
    QCOMPARE(lost.size(), 0);
    QCOMPARE(silent.size(), 0);
    QVERIFY(!rig.link->awaitingReturn());
}

QTEST_GUILESS_MAIN(TestLinkSupervisor)
#include "tst_link_supervisor.moc"
