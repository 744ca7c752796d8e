// The live feed: every sample reaches every reader and sink once, in order,
// whoever reads first; the notification is coalesced; a lagging reader is told
// what it lost. Then the feed as the driver's reader against the simulated device.
#include <QSignalSpy>
#include <QtTest>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "common/sim_driver.h"
#include "session/driver_feed.h"
#include "session/live_feed.h"

namespace {
DecodedFrame frameWith(int id, float first) {
    DecodedFrame f;
    f.items = 1u << id;
    const int offset = DecodedFrame::offsetOf(id);
    for (int i = 0; i < DecodedFrame::countOf(id); ++i) f.values[offset + i] = first + float(i);
    return f;
}
float firstValue(const LiveSample& s, int id) { return s.frame.values[DecodedFrame::offsetOf(id)]; }
}  // namespace

class TestLiveFeed : public QObject {
    Q_OBJECT
private slots:
    void readersDoNotStealFromEachOther() {
        LiveFeed feed;
        const auto a = feed.addReader();
        const auto b = feed.addReader();
        for (int i = 0; i < 10; ++i) feed.push(frameWith(imu::ID_QUATERNION, float(i)));
        std::vector<LiveSample> first, second, again;
        QCOMPARE(feed.drain(a, first), 0u);
        QCOMPARE(feed.drain(b, second), 0u);
        QCOMPARE(feed.drain(a, again), 0u);
        QCOMPARE(first.size(), 10u);
        QCOMPARE(second.size(), 10u);
        QVERIFY(again.empty());
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(firstValue(first[i], imu::ID_QUATERNION), float(i));
            QCOMPARE(firstValue(second[i], imu::ID_QUATERNION), float(i));
        }
        // A reader added later sees only what comes after it.
        const auto late = feed.addReader();
        feed.push(frameWith(imu::ID_QUATERNION, 42.f));
        std::vector<LiveSample> lateOnes;
        feed.drain(late, lateOnes);
        QCOMPARE(lateOnes.size(), 1u);
        QCOMPARE(firstValue(lateOnes[0], imu::ID_QUATERNION), 42.f);
    }

    void laggingReaderIsToldWhatItLost() {
        LiveFeed feed;
        const auto slow = feed.addReader();
        const std::size_t extra = 5;
        for (std::size_t i = 0; i < LiveFeed::READER_CAPACITY + extra; ++i)
            feed.push(frameWith(imu::ID_QUATERNION, float(i)));
        std::vector<LiveSample> got;
        QCOMPARE(feed.drain(slow, got), std::uint64_t(extra));
        QCOMPARE(got.size(), LiveFeed::READER_CAPACITY);
        QCOMPARE(firstValue(got.front(), imu::ID_QUATERNION), float(extra));
    }

    void notificationIsCoalescedAndNothingIsMissed() {
        LiveFeed feed;
        const auto r = feed.addReader();
        QSignalSpy ready(&feed, &LiveFeed::samplesReady);
        constexpr int N = 5000;
        std::thread producer([&] {
            for (int i = 0; i < N; ++i) feed.push(frameWith(imu::ID_QUATERNION, float(i)));
        });
        producer.join();
        std::vector<LiveSample> got;
        QTRY_VERIFY(ready.count() >= 1);
        QCoreApplication::processEvents();
        feed.drain(r, got);
        QCOMPARE(int(got.size()), N);
        // All of them were pushed before the queue ran: one event carries them.
        QCOMPARE(ready.count(), 1);
        for (int i = 0; i < N; ++i) QCOMPARE(firstValue(got[i], imu::ID_QUATERNION), float(i));
        feed.push(frameWith(imu::ID_QUATERNION, 1.f));
        QTRY_COMPARE(ready.count(), 2);
    }

    void sinksSeeEverySampleAndChunkUntilRemoved() {
        LiveFeed feed;
        std::vector<float> seen;
        std::size_t bytes = 0;
        const auto sink = feed.addSink([&](const LiveSample& s) { seen.push_back(firstValue(s, imu::ID_EULER_ANGLES)); },
                                       [&](std::int64_t, const unsigned char*, std::size_t n) { bytes += n; });
        feed.push(frameWith(imu::ID_EULER_ANGLES, 1.f));
        feed.push(frameWith(imu::ID_EULER_ANGLES, 2.f));
        const unsigned char chunk[7] = {};
        feed.pushBytes(chunk, sizeof chunk);
        feed.removeSink(sink);
        feed.push(frameWith(imu::ID_EULER_ANGLES, 3.f));
        feed.pushBytes(chunk, sizeof chunk);
        QCOMPARE(seen, (std::vector<float>{1.f, 2.f}));
        QCOMPARE(bytes, sizeof chunk);
        QCOMPARE(feed.counts().bytes, 2 * sizeof chunk);
        QCOMPARE(feed.counts().samples, 3u);
    }

    void newestMergesItemsAndStampsNeverGoBack() {
        LiveFeed feed;
        const auto r = feed.addReader();
        feed.push(frameWith(imu::ID_QUATERNION, 5.f));
        feed.push(frameWith(imu::ID_EULER_ANGLES, 7.f));
        const DecodedFrame newest = feed.newest();
        QVERIFY(newest.has(imu::ID_QUATERNION) && newest.has(imu::ID_EULER_ANGLES));
        QCOMPARE(newest.values[DecodedFrame::offsetOf(imu::ID_QUATERNION)], 5.f);
        QCOMPARE(newest.values[DecodedFrame::offsetOf(imu::ID_EULER_ANGLES)], 7.f);

        LiveSample back;
        back.stampNs = 1000;  // long before the two just pushed
        back.frame = frameWith(imu::ID_EULER_ANGLES, 8.f);
        feed.pushSample(back);
        std::vector<LiveSample> got;
        feed.drain(r, got);
        QCOMPARE(got.size(), 3u);
        QVERIFY(got[1].stampNs >= got[0].stampNs);
        QVERIFY(got[2].stampNs >= got[1].stampNs);

        feed.restart();
        QCOMPARE(feed.newest().items, 0u);
        QCOMPARE(feed.counts().samples, 0u);
    }

    // The driver pushes with its own lock held and keeps its line speed under
    // that lock: a source asked under the feed's lock would wait for a producer
    // that waits for the feed. Here the source waits for a push to finish.
    void countsAskTheSourcesOutsideTheLock() {
        LiveFeed feed;
        bool pushedMeanwhile = false;
        feed.setLineBaudSource([&] {
            auto pushed = std::async(std::launch::async, [&] { feed.push(frameWith(imu::ID_QUATERNION, 1.f)); });
            pushedMeanwhile = pushed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
            return 115200u;
        });
        feed.setDroppedSource([] { return std::uint64_t(7); });
        const LiveCounts c = feed.counts();
        QVERIFY(pushedMeanwhile);
        QCOMPARE(c.lineBaud, 115200u);
        QCOMPARE(c.dropped, std::uint64_t(7));
        feed.setLineBaudSource({});
        feed.setDroppedSource({});
        QCOMPARE(feed.counts().lineBaud, 0u);
        QCOMPARE(feed.counts().dropped, std::uint64_t(0));
    }

    // Every frame the driver decodes reaches the feed once: the feed is tapped
    // before the port opens, and the device is unplugged after a while so that
    // the count stops.
    void driverFramesReachTheFeedOnce() {
        imusim::SimConfig config;
        config.settings.dataRate = 200;
        imusim::DeviceSim sim(config);
        QVERIFY(sim.start());
        auto driver = boost::make_shared<imu>();
        driver->start();
        LiveFeed feed;
        const auto r = feed.addReader();
        std::uint64_t tapped = 0;
        {
            DriverFeed tap(driver, feed);
            QVERIFY(driver->connect(sim.slavePath(), int(sim.current().baudRate), 8, 0, 1));
            QTRY_VERIFY_WITH_TIMEOUT(feed.sequence() >= 50, 10000);
            QCOMPARE(feed.counts().lineBaud, sim.current().baudRate);
            sim.unplug();
            QTRY_VERIFY_WITH_TIMEOUT(!driver->isConnected(), 10000);
            tapped = feed.sequence();
            QCOMPARE(feed.counts().samples, driver->linkStats().frames);
            QCOMPARE(feed.counts().bytes, driver->linkStats().bytes);
            QCOMPARE(feed.counts().lineBaud, 0u);  // no line open
        }
        std::vector<LiveSample> got;
        feed.drain(r, got);
        QCOMPARE(std::uint64_t(got.size()), tapped);
        for (std::size_t i = 1; i < got.size(); ++i) QVERIFY(got[i].timeNs >= got[i - 1].timeNs);
        driver->stop();
    }
};

QTEST_GUILESS_MAIN(TestLiveFeed)
#include "tst_live_feed.moc"
