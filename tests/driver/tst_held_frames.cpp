// Frames behind a false frame: a damaged length claims thousands of bytes that
// never come, and the good frames it swallowed are still delivered, while the
// stream runs, when it stops, and when the line is closed, lost or stopped.

#include <QtTest>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "driver/sim_fixture.h"
#include "protocol/test_pty.h"
#include "testsupport/test_frames.h"

using namespace drvtest;

namespace {

using Quaternion = std::array<float, 4>;

// The quaternions of the data frames the frame tap saw, in order.
class TapLog {
public:
    explicit TapLog(imu& d) {
        d.setRecordingTaps(
            [this](const DecodedFrame& f) {
                if (!f.has(imu::ID_QUATERNION)) return;
                Quaternion q;
                std::memcpy(q.data(), f.values + DecodedFrame::offsetOf(imu::ID_QUATERNION), sizeof q);
                std::lock_guard<std::mutex> g(m_);
                seen_.push_back(q);
            },
            {});
    }
    std::vector<Quaternion> seen() {
        std::lock_guard<std::mutex> g(m_);
        return seen_;
    }
    int count() { return static_cast<int>(seen().size()); }

private:
    std::mutex m_;
    std::vector<Quaternion> seen_;
};

// The simulator's data frames carry the quaternion first (item 2 at byte 4).
Quaternion quaternionOf(const std::vector<std::uint8_t>& frame) {
    Quaternion q;
    std::memcpy(q.data(), frame.data() + 5, sizeof q);
    return q;
}

QByteArray quatFrame(float k) { return tf::data(tf::item(imu::ID_QUATERNION, tf::f32({k, -k, 0.5f, 1.f}))); }

// A frame whose high length byte claims 3,840 bytes more than it holds.
QByteArray falseLong(float k) {
    QByteArray f = quatFrame(k);
    f[3] = char(f[3] + 15);
    return f;
}

// Writes bytes that start no frame every 2 ms, so that the line never goes quiet.
class Trickle {
public:
    explicit Trickle(TestPty& pty) : thread_([this, &pty] {
        while (!quit_) {
            pty.write(tf::bytes({0x00}));
            sleepMs(2);
        }
    }) {}
    ~Trickle() { stop(); }
    void stop() {
        quit_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

}  // namespace

class HeldFramesTest : public QObject {
    Q_OBJECT
private slots:
    void falseLength_everyOtherFrameDelivered_data();
    void falseLength_everyOtherFrameDelivered();
    void lineEnds_heldFrameDeliveredFirst_data();
    void lineEnds_heldFrameDeliveredFirst();
};

void HeldFramesTest::falseLength_everyOtherFrameDelivered_data() {
    QTest::addColumn<int>("hz");
    QTest::addColumn<int>("framesAfter");  // sent after the false one before the stream stops
    for (int hz : {10, 50, 500}) {
        QTest::addRow("%d Hz, stream stops right after", hz) << hz << 1;
        QTest::addRow("%d Hz, stream goes on", hz) << hz << 6;
    }
}

// What the device sent, frame by frame, against what the frame tap saw: the frame
// with the false length is the only one missing, and no further frame is needed to
// bring out those behind it.
void HeldFramesTest::falseLength_everyOtherFrameDelivered() {
    QFETCH(int, hz);
    QFETCH(int, framesAfter);
    imusim::SimConfig cfg;
    cfg.settings.dataRate = static_cast<std::uint16_t>(hz);
    cfg.settings.outputs = 0x0064;
    cfg.factory = cfg.settings;
    SimDriver s(cfg);
    QVERIFY(s.up());
    QVERIFY(waitFrames(*s.drv, 2, 10000));
    // A quiet line to count from.
    s.sim.setOutputs(0);
    QVERIFY(waitUntil([&] {
        const auto before = s.drv->linkStats().bytes;
        sleepMs(300);
        return s.drv->linkStats().bytes == before;
    }, 10000));
    const imu::LinkStats base = s.drv->linkStats();
    TapLog tap(*s.drv);
    s.sim.keepSentFrames(true);

    imusim::Faults faults;
    faults.longLengthNextFrames = 1;
    s.sim.setFaults(faults);
    s.sim.setOutputs(0x0064);
    // The false frame is the first one sent.
    QVERIFY(waitUntil([&] { return s.sim.sentDataFrames().size() >= std::size_t(1 + framesAfter); }, 20000));
    s.sim.setOutputs(0);
    const std::vector<std::vector<std::uint8_t>> sent = s.sim.sentDataFrames();
    s.sim.keepSentFrames(false);
    QVERIFY(sent.size() >= std::size_t(1 + framesAfter));
    QCOMPARE(s.sim.dataFramesCorrupted(), 1u);
    QVERIFY(sent.front()[3] >= 15);

    std::vector<Quaternion> expected;
    for (std::size_t k = 1; k < sent.size(); ++k) expected.push_back(quaternionOf(sent[k]));
    QVERIFY2(waitUntil([&] { return tap.count() >= static_cast<int>(expected.size()); }, 10000),
             qPrintable(QStringLiteral("%1 of %2 frames delivered").arg(tap.count()).arg(expected.size())));
    QVERIFY(tap.seen() == expected);
    QCOMPARE(s.drv->linkStats().frames - base.frames, std::uint64_t(expected.size()));
    QCOMPARE(s.drv->linkStats().dropped - base.dropped, 1u);
}

void HeldFramesTest::lineEnds_heldFrameDeliveredFirst_data() {
    QTest::addColumn<QString>("end");
    QTest::newRow("disconnect") << QStringLiteral("disconnect");
    QTest::newRow("device lost") << QStringLiteral("lost");
    QTest::newRow("stop") << QStringLiteral("stop");
}

// A frame held inside a false one, on a line that keeps bringing bytes (so it is
// never quiet) but no second frame: closing, losing or stopping the line delivers
// it, with the frame tap, before the port is gone.
void HeldFramesTest::lineEnds_heldFrameDeliveredFirst() {
    QFETCH(QString, end);
    TestPty pty;
    QVERIFY(pty.ok());
    StartedDriver d;
    QVERIFY(d->connect(pty.slavePath(), 115200, 8, 0, 1));
    TapLog tap(*d);
    QObject context;
    std::atomic<int> lost{0};
    QObject::connect(d.drv.get(), &imu::deviceLost, &context, [&lost](const QString&) { ++lost; },
                     Qt::QueuedConnection);

    const QByteArray stream = quatFrame(1.f) + falseLong(2.f) + quatFrame(3.f);
    QVERIFY(pty.write(stream));
    Trickle trickle(pty);
    QVERIFY(waitUntil([&] { return d->linkStats().bytes >= std::uint64_t(stream.size()); }));
    QCOMPARE(tap.count(), 1);

    if (end == QLatin1String("disconnect")) {
        QVERIFY(d->disconnect());
    } else if (end == QLatin1String("stop")) {
        d->stop();
    } else {
        trickle.stop();
        pty.hangUp();
        QTRY_COMPARE_WITH_TIMEOUT(lost.load(), 1, 5000);
    }
    const std::vector<Quaternion> seen = tap.seen();
    QCOMPARE(seen.size(), 2u);
    QCOMPARE(seen[1], (Quaternion{{3.f, -3.f, 0.5f, 1.f}}));
    QCOMPARE(d->linkStats().frames, 2u);
}

QTEST_GUILESS_MAIN(HeldFramesTest)
#include "tst_held_frames.moc"
