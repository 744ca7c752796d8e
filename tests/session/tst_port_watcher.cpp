// The replug watcher against the simulated device's link, which goes with an
// unplug and comes back with the next device.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "session/port_watcher.h"
#include "tools/imu-sim/device_sim.h"

namespace {

// Starts a simulated device whose link appears at the given path. The result is null if it could
// not start, so callers check it first; otherwise the device lives as long as the returned
// pointer.
std::unique_ptr<imusim::DeviceSim> deviceAt(const QString& link) {
    imusim::SimConfig c;
    c.linkPath = link.toStdString();
    auto sim = std::make_unique<imusim::DeviceSim>(c);
    if (!sim->start()) return nullptr;
    return sim;
}

}  // namespace

// Checks the watcher at a path that does not exist until a device starts there. One test asks
// canOpen directly; the others start a watcher, make the device come back before, during or after
// the watch, and count portAppeared.
class PortWatcherTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void canOpen_data();
    void canOpen();
    void unplugThenReturn_reportedOnceWhenBack();
    void pathAlreadyThere_reportedAfterStartNotInside();
    void stop_beforeReturn_reportsNothing();

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString link;
};

// Qt Test calls this before each test and each data row, so each one gets a new folder with
// nothing at the link path.
void PortWatcherTest::init() {
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    link = dir->path() + QStringLiteral("/ttyUSB0");
}

void PortWatcherTest::canOpen_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("opens");
    QTest::newRow("pseudo-terminal behind a link") << "device" << true;
    QTest::newRow("link left dangling by an unplug") << "unplugged" << false;
    QTest::newRow("nothing there") << "missing" << false;
    QTest::newRow("a folder") << "folder" << false;
}

void PortWatcherTest::canOpen() {
    QFETCH(QString, kind);
    QFETCH(bool, opens);
    std::unique_ptr<imusim::DeviceSim> sim;
    if (kind == QLatin1String("device") || kind == QLatin1String("unplugged")) {
        sim = deviceAt(link);
        QVERIFY(sim);
    }
    if (kind == QLatin1String("unplugged")) {
        sim->unplug();
        // QFile::link does not replace an existing entry, so the path is cleared first. The result
        // is ignored because unplug may have removed the link already.
        QFile::remove(link);
        // As if the link outlived its device. Not to the freed pseudo-terminal's
        // path: another program on this machine may be given that number at once.
        QVERIFY(QFile::link(dir->path() + QStringLiteral("/gone"), link));
    }
    if (kind == QLatin1String("folder")) QVERIFY(QDir().mkdir(link));
    QCOMPARE(PortWatcher::canOpen(link), opens);
}

void PortWatcherTest::unplugThenReturn_reportedOnceWhenBack() {
    auto first = deviceAt(link);
    QVERIFY(first);
    first->unplug();
    QVERIFY(!QFileInfo::exists(link));

    PortWatcher watcher;
    QSignalSpy appeared(&watcher, &PortWatcher::portAppeared);
    watcher.start(link);
    QTest::qWait(3 * PortWatcher::CHECK_INTERVAL_MS);
    QCOMPARE(appeared.count(), 0);
    QVERIFY(watcher.isWatching());

    auto second = deviceAt(link);
    QVERIFY(second);
    QVERIFY(appeared.wait(10000));
    QCOMPARE(appeared.count(), 1);
    QCOMPARE(appeared.first().first().toString(), link);
    // One report ends the watch by itself; the further three intervals would show a repeat.
    QVERIFY(!watcher.isWatching());
    QTest::qWait(3 * PortWatcher::CHECK_INTERVAL_MS);
    QCOMPARE(appeared.count(), 1);
}

void PortWatcherTest::pathAlreadyThere_reportedAfterStartNotInside() {
    auto sim = deviceAt(link);
    QVERIFY(sim);
    PortWatcher watcher;
    QSignalSpy appeared(&watcher, &PortWatcher::portAppeared);
    watcher.start(link);
    // No event loop has run since start(), so a count above zero here could only come from inside
    // that call.
    QCOMPARE(appeared.count(), 0);
    QVERIFY(appeared.wait(10000));
    QCOMPARE(appeared.count(), 1);
}

void PortWatcherTest::stop_beforeReturn_reportsNothing() {
    PortWatcher watcher;
    QSignalSpy appeared(&watcher, &PortWatcher::portAppeared);
    watcher.start(link);
    // One interval with the watch running, so that stop() ends a watch in progress.
    QTest::qWait(PortWatcher::CHECK_INTERVAL_MS);
    watcher.stop();
    auto sim = deviceAt(link);
    QVERIFY(sim);
    QTest::qWait(3 * PortWatcher::CHECK_INTERVAL_MS);
    QCOMPARE(appeared.count(), 0);
    QVERIFY(!watcher.isWatching());
}

QTEST_GUILESS_MAIN(PortWatcherTest)
#include "tst_port_watcher.moc"
