// The IMU on ROS 2 topics, end to end: a simulated device, the real driver and
// live feed, the publisher, and subscribers written from the same IDL, on
// loopback in this process, and imu-ctl publish in another process on loopback
// and across two network namespaces.

#include <QProcess>
#include <QtTest>

#include <optional>

#include <boost/make_shared.hpp>

#include <dds/dds.h>

#include "driver/imu_driver.h"
#include "ros2/message_definitions.h"
#include "ros2/ros2_publisher.h"
#include "ros2/ros2_subscriber.h"
#include "ros2_messages.h"
#include "ros2_support.h"
#include "session/driver_feed.h"
#include "session/live_feed.h"
#include "common/feed_host.h"
#include "tools/imu-sim/device_sim.h"

namespace {

// Simulated device, driver connection and the tool's --baud option all take this rate, so they
// cannot drift apart.
constexpr std::uint32_t BAUD = 921600;

// Quiet until the test turns its outputs on.
imusim::SimConfig silentDevice(std::uint16_t rate) { return ::silentDevice(BAUD, rate); }

// A plain DDS reader of rt/NS/imu/data with the generated type: what any
// ROS 2 subscriber on the network would get.
struct RawImuReader {
    dds_entity_t participant = 0, reader = 0;
    RawImuReader(const std::string& ns, std::uint32_t domain, bool bestEffort) {
        participant = dds_create_participant(domain, nullptr, nullptr);
        const std::string name = ros2msg::ddsTopic(ns, ros2msg::Kind::Imu);
        const dds_entity_t topic = dds_create_topic(participant, &sensor_msgs_msg_dds__Imu__desc, name.c_str(), nullptr, nullptr);
        dds_qos_t* qos = dds_create_qos();
        // Reliability must suit the publisher's: a reader that asks for reliable delivery does not
        // match a best-effort writer. The test takes samples only after the burst, so the history
        // must hold them until then; a short keep-last depth would overwrite the early ones.
        if (bestEffort) {
            dds_qset_reliability(qos, DDS_RELIABILITY_BEST_EFFORT, 0);
            dds_qset_history(qos, DDS_HISTORY_KEEP_LAST, 100000);
        } else {
            dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_MSECS(100));
            dds_qset_history(qos, DDS_HISTORY_KEEP_ALL, 0);
        }
        reader = dds_create_reader(participant, topic, qos, nullptr);
        dds_delete_qos(qos);
    }
    // Takes the topic and the reader with it.
    ~RawImuReader() { dds_delete(participant); }
    int matched() const {
        dds_subscription_matched_status_t s{};
        dds_get_subscription_matched_status(reader, &s);
        return int(s.current_count);
    }
    // Frame ids and stamps of everything waiting.
    void take(std::vector<std::string>& frameIds, std::vector<std::int64_t>& stamps) {
        void* samples[64];
        dds_sample_info_t infos[64];
        for (;;) {
            // A null first pointer asks dds_take to lend its own sample memory. It is set again on
            // each round because the array still holds pointers from the last loan.
            samples[0] = nullptr;
            const dds_return_t n = dds_take(reader, samples, infos, 64, 64);
            // Zero means nothing is waiting and a negative value is an error; both end the loop.
            if (n <= 0) return;
            for (int i = 0; i < n; ++i) {
                // Such an entry reports a change of instance state, for example a writer that went
                // away, and carries no message to read.
                if (!infos[i].valid_data) continue;
                const auto* m = static_cast<const sensor_msgs_msg_dds__Imu_*>(samples[i]);
                // The string is copied, since the sample belongs to DDS again after
                // dds_return_loan.
                frameIds.emplace_back(m->header.frame_id);
                // Widened to 64 bits before multiplying; present-day seconds times 1000000000
                // would overflow 32 bits.
                stamps.push_back(std::int64_t(m->header.stamp.sec) * 1000000000 + m->header.stamp.nanosec);
            }
            dds_return_loan(reader, samples, n);
        }
    }
};

// Two network namespaces joined by a veth pair, addressed only inside them;
// gone again when this is destroyed.
class NamespacePair {
public:
    NamespacePair() {
        // The process id in the names keeps test processes running side by side apart. The link
        // names stay short because Linux allows an interface name 15 characters at most.
        const QString id = QString::number(::getpid());
        a = QStringLiteral("imutestA") + id;
        b = QStringLiteral("imutestB") + id;
        const QString va = QStringLiteral("imva") + id, vb = QStringLiteral("imvb") + id;
        // Derives the subnet from the process id as well: for 12345 the second number is 200 + 45
        // = 245 and the third is 246. The ranges are 200 to 249 and 0 to 249, so both are valid
        // address parts, and ids less than 12500 apart get different subnets.
        const QString subnet = QStringLiteral("10.%1.%2.").arg(200 + ::getpid() % 50).arg(::getpid() / 50 % 250);
        // The chain stops at the first command that fails, leaving made false. Order matters: the
        // pair is created before its ends are moved, and addresses are set after the move because
        // an interface loses them when it changes namespace.
        made = ip({"netns", "add", a}) && ip({"netns", "add", b}) &&
               ip({"link", "add", va, "type", "veth", "peer", "name", vb}) && ip({"link", "set", va, "netns", a}) &&
               ip({"link", "set", vb, "netns", b}) && ip({"-n", a, "addr", "add", subnet + "1/24", "dev", va}) &&
               ip({"-n", b, "addr", "add", subnet + "2/24", "dev", vb}) && ip({"-n", a, "link", "set", va, "up"}) &&
               ip({"-n", b, "link", "set", vb, "up"}) && ip({"-n", a, "link", "set", "lo", "up"}) &&
               ip({"-n", b, "link", "set", "lo", "up"});
    }
    ~NamespacePair() {
        // Deleting a namespace deletes its end of the pair, and the pair with it.
        ip({"netns", "del", a});
        // The results are ignored: after a setup that stopped halfway, a namespace may not exist
        // to be deleted.
        ip({"netns", "del", b});
    }
    bool made = false;
    QString why;
    QString a, b;

private:
    // Runs one ip command and waits up to 20 seconds. A program that cannot be started, a timeout,
    // a crash and a nonzero exit code all count as failure.
    bool ip(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("ip"), args);
        if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            // Keeps the first failure, the one that stopped the setup and that the skip message
            // shows.
            if (why.isEmpty())
                why = QStringLiteral("ip %1: %2").arg(args.join(' '), QString::fromLocal8Bit(p.readAllStandardError()).trimmed() + p.errorString());
            return false;
        }
        return true;
    }
};

}  // namespace

class Ros2TopicsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ros2test::useOwnDomain(); }
    void loopback_everySampleArrivesWithTheDevicesValues_data();
    void loopback_everySampleArrivesWithTheDevicesValues();
    void absentSubscriber_costsTheFeedNoSample();
    void imuCtlPublish_otherProcessGetsEverySample_data();
    void imuCtlPublish_otherProcessGetsEverySample();
};

void Ros2TopicsTest::loopback_everySampleArrivesWithTheDevicesValues_data() {
    QTest::addColumn<QString>("ns");
    QTest::addColumn<bool>("bestEffort");
    QTest::addColumn<int>("outputs");
    QTest::newRow("reliable, every output, no namespace") << QString() << false << int(rectest::ALL_OUTPUTS);
    // 0x0043 is bits 0, 1 and 6. Bits 2 and 3 are clear, yet an IMU message is still due, because
    // one of the low three bits is enough.
    QTest::newRow("reliable, under a namespace, no quaternion or pressure") << QStringLiteral("robot_1/front") << false << 0x0043;
    QTest::newRow("best effort, every output") << QStringLiteral("be") << true << int(rectest::ALL_OUTPUTS);
}

// Follows one burst through each stage and compares the counts: frames sent by the device, samples
// in the feed, messages published, samples rebuilt by the subscriber and messages taken by the
// plain reader. The device stays silent until the readers have matched, so the burst has a known
// beginning.
void Ros2TopicsTest::loopback_everySampleArrivesWithTheDevicesValues() {
    QFETCH(QString, ns);
    QFETCH(bool, bestEffort);
    QFETCH(int, outputs);
    imusim::DeviceSim sim(silentDevice(500));
    QVERIFY(sim.start());
    sim.followTrajectory();  // every frame differs: a lost or repeated one shows
    FeedHost host;
    QVERIFY(host.driver->connect(sim.slavePath(), BAUD, 8, 0, 1));
    LiveFeed& feed = host.feed;

    ros2::Ros2Options options;
    options.ns = ns.toStdString();
    options.bestEffort = bestEffort;
    options.message.frameId = "imu_test";
    std::string why;
    QVERIFY(ros2::domainFromEnvironment(options.domainId, &why));
    ros2::Ros2Publisher publisher(feed, options);
    QVERIFY2(publisher.start(), publisher.errorText().c_str());

    // A second feed, separate from the driver's, receives what the subscriber rebuilds. Its reader
    // is added before the subscriber starts, so that draining covers the stream from its first
    // sample.
    LiveFeed remote;
    const LiveFeed::ReaderId reader = remote.addReader();
    ros2::Ros2Subscriber subscriber(remote, options);
    QVERIFY2(subscriber.start(), subscriber.errorText().c_str());
    RawImuReader raw(options.ns, options.domainId, bestEffort);
    // The publisher must see two readers, the subscriber's and the plain one. Turning the outputs
    // on earlier could lose the first samples to a reader not yet matched.
    QTRY_VERIFY_WITH_TIMEOUT(publisher.subscribers() == 2 && subscriber.publishers() == 1 && raw.matched() == 1, 30000);

    // Recording goes on before the outputs do, so the list of sent frames has the burst from its
    // first frame.
    sim.keepSentFrames(true);
    sim.setOutputs(static_cast<std::uint16_t>(outputs));
    QTRY_VERIFY_WITH_TIMEOUT(sim.dataFramesSent() >= 1500, 60000);
    sim.setOutputs(0);
    // Frames may still be on their way after the outputs go off; the totals are compared once the
    // feed's count has settled.
    QVERIFY(rectest::waitSettled(sim, [&] { return feed.counts().samples; }));
    const auto frames = sim.sentDataFrames();
    const std::uint64_t sent = frames.size();
    QCOMPARE(feed.counts().samples, sent);
    QTRY_COMPARE_WITH_TIMEOUT(publisher.counts().published, sent, 30000);
    QCOMPARE(publisher.counts().dropped, std::uint64_t(0));

    std::vector<LiveSample> got;
    if (!bestEffort) {
        QTRY_COMPARE_WITH_TIMEOUT(subscriber.counts().samples, sent, 30000);
        QCOMPARE(remote.drain(reader, got), std::uint64_t(0));
        QCOMPARE(got.size(), frames.size());
        // The IMU message is due when at least one of the low three outputs is on; 0x0043 & 0x07
        // is 3, so that row expects one message per sample.
        const bool imuSent = (outputs & 0x07) != 0;
        QCOMPARE(subscriber.counts().imu, imuSent ? sent : 0);
    } else {
        // Best effort may lose a datagram on a loaded machine: what arrives is
        // what was sent, in order.
        QTRY_VERIFY_WITH_TIMEOUT(subscriber.counts().samples > 0, 30000);
        // Gives late datagrams half a second, since there is no exact total to wait for.
        QTest::qWait(500);
        remote.drain(reader, got);
    }
    std::int64_t last = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Walks both lists in step. In reliable mode sample i must equal frame i. In best effort
        // the inner loop skips lost frames: if frame 1 was lost, the second sample fails against
        // frame 1, matches frame 2, and the next comparison starts at frame 3. A sample that
        // matches nothing runs to the last frame and fails.
        QString diff = ros2test::compareCarried(frames[at], got[i].frame);
        while (bestEffort && !diff.isEmpty() && at + 1 < frames.size())
            diff = ros2test::compareCarried(frames[++at], got[i].frame);
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("sample %1: %2").arg(i).arg(diff)));
        ++at;
        // Equal stamps are allowed; going backwards is not.
        QVERIFY(got[i].stampNs >= last);
        last = got[i].stampNs;
    }

    // Both vectors grow over the repeated takes of the wait below, whose condition takes first and
    // then tests. The extra parentheses there keep the comma from splitting the macro's arguments.
    std::vector<std::string> frameIds;
    std::vector<std::int64_t> stamps;
    if (bestEffort)
        QTRY_VERIFY_WITH_TIMEOUT((raw.take(frameIds, stamps), !frameIds.empty()), 30000);
    else
        QTRY_VERIFY_WITH_TIMEOUT((raw.take(frameIds, stamps), frameIds.size() == sent), 30000);
    for (const std::string& id : frameIds) QCOMPARE(id, std::string("imu_test"));
    const std::int64_t now = LiveFeed::systemNowNs();
    // Ten minutes is a generous bound that still tells wall-clock time from a count since boot or
    // since the device started. With the order check below it covers the stamps in between.
    QVERIFY(stamps.front() > now - 600 * 1000000000LL && stamps.back() <= now);  // the system clock
    QVERIFY(std::is_sorted(stamps.begin(), stamps.end()));
}

// No subscriber at all, and the publisher's queue too small for a burst: the
// feed still gets every frame, and the publisher says what it turned away.
void Ros2TopicsTest::absentSubscriber_costsTheFeedNoSample() {
    imusim::DeviceSim sim(silentDevice(1000));
    QVERIFY(sim.start());
    FeedHost host;
    QVERIFY(host.driver->connect(sim.slavePath(), BAUD, 8, 0, 1));
    LiveFeed& feed = host.feed;
    ros2::Ros2Options options;
    options.ns = "nobody_listens";
    QVERIFY(ros2::domainFromEnvironment(options.domainId, nullptr));
    ros2::Ros2Publisher publisher(feed, options);
    // Room for one sample, set before start, so that a stream at 1000 Hz overflows the queue.
    publisher.setQueueCapacity(1);
    QVERIFY2(publisher.start(), publisher.errorText().c_str());
    sim.setOutputs(rectest::ALL_OUTPUTS);
    QTRY_VERIFY_WITH_TIMEOUT(sim.dataFramesSent() >= 2000, 60000);
    sim.setOutputs(0);
    QVERIFY(rectest::waitSettled(sim, [&] { return feed.counts().samples; }));
    const std::uint64_t sent = sim.dataFramesSent();
    // Without at least one drop the test would not have exercised a full queue.
    QVERIFY(publisher.counts().dropped > 0);  // the queue was too small, and the feed lost nothing
    // Each sample must be accounted for once, as taken or as dropped: 1900 taken and 100 dropped
    // would fit 2000 sent.
    QTRY_COMPARE_WITH_TIMEOUT(publisher.counts().taken + publisher.counts().dropped, sent, 30000);
    // Stopping comes before the last comparison, which requires that what was taken from the queue
    // has been published by then and not discarded.
    publisher.stop();
    QCOMPARE(publisher.counts().published, publisher.counts().taken);
}

void Ros2TopicsTest::imuCtlPublish_otherProcessGetsEverySample_data() {
    QTest::addColumn<bool>("twoHosts");
    QTest::newRow("loopback") << false;
    QTest::newRow("two network namespaces joined by a veth pair") << true;
}

// imu-ctl publish in one process (one host), ros2_listen in another.
void Ros2TopicsTest::imuCtlPublish_otherProcessGetsEverySample() {
    QFETCH(bool, twoHosts);
    if (twoHosts && ::geteuid() != 0) QSKIP("network namespaces need root: not run");
    // Filled in just for the two-host row. Declared before the processes, it is destroyed after
    // them, so the namespaces are still there while the processes end, even when a check returns
    // early.
    std::optional<NamespacePair> hosts;
    if (twoHosts) {
        hosts.emplace();
        if (!hosts->made) QSKIP(qPrintable(QStringLiteral("network namespaces cannot be made here (%1): not run").arg(hosts->why)));
    }

    imusim::SimConfig config = silentDevice(200);
    // The tool finds the device by its quaternion; every output from the start,
    // so that the subscriber knows all three topics before the burst.
    config.settings.outputs = rectest::ALL_OUTPUTS;
    imusim::DeviceSim sim(config);
    QVERIFY(sim.start());
    sim.followTrajectory();
    const QString ns = QStringLiteral("netns_test");

    // Each host finds its one interface by itself, as it would on a robot.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (twoHosts) env.remove(QStringLiteral("CYCLONEDDS_URI"));
    QProcess listener, publisher;
    listener.setProcessEnvironment(env);
    publisher.setProcessEnvironment(env);
    const QStringList listen = {ROS2_LISTEN, "--namespace", ns};
    const QStringList publish = {IMU_CTL, "--port", QString::fromStdString(sim.slavePath()), "--baud", QString::number(BAUD),
                                 "publish", "--namespace", ns};
    // Runs the command directly, or through ip netns exec inside the given namespace. That
    // separates the network and not the device's pty, which imu-ctl still opens by its path.
    const auto startOn = [&](QProcess& p, const QString& host, const QStringList& command) {
        if (host.isEmpty()) p.start(command.first(), command.mid(1));
        else p.start(QStringLiteral("ip"), QStringList{"netns", "exec", host} + command);
    };
    startOn(listener, twoHosts ? hosts->b : QString(), listen);
    // The publisher's errors go straight to the test's own error output. The listener's are kept
    // back, as the test reads them for the word "matched".
    publisher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    startOn(publisher, twoHosts ? hosts->a : QString(), publish);
    QVERIFY(listener.waitForStarted() && publisher.waitForStarted());
    QByteArray listenerErr;
    // The output is gathered across reads because the word could arrive in two pieces.
    QTRY_VERIFY_WITH_TIMEOUT((listenerErr += listener.readAllStandardError(), listenerErr.contains("matched")), 60000);

    QByteArray text;
    // Until the other host has printed everything from before the burst.
    const auto settle = [&] {
        // Returns once half a second passes with no new output, or after 100 rounds, about 50
        // seconds.
        for (int i = 0; i < 100; ++i) {
            const int had = text.size();
            QTest::qWait(500);
            text += listener.readAllStandardOutput();
            if (text.size() == had) return;
        }
    };
    sim.setOutputs(0);
    settle();
    // The device has been streaming since it started, so rows are already printed. Their number is
    // the offset at which the burst's rows begin.
    const int before = int(text.count('\n'));
    // This counter runs from the device's start, so the burst is measured against its value now.
    // Frames are kept from here on, which leaves the earlier ones out of the list.
    const std::uint64_t base = sim.dataFramesSent();
    sim.keepSentFrames(true);
    sim.setOutputs(rectest::ALL_OUTPUTS);
    QTRY_VERIFY_WITH_TIMEOUT(sim.dataFramesSent() >= base + 600, 60000);
    sim.setOutputs(0);
    QVERIFY(rectest::waitSettled(sim, [&] { return sim.dataFramesSent(); }));
    const auto frames = sim.sentDataFrames();
    QTRY_VERIFY_WITH_TIMEOUT((text += listener.readAllStandardOutput(), int(text.count('\n')) >= before + int(frames.size())), 60000);
    // Waits again after the expected number of rows is reached, so that surplus or repeated
    // samples are printed too and fail the exact count below.
    settle();

    ::kill(pid_t(publisher.processId()), twoHosts ? SIGTERM : SIGINT);
    // The signal reaches imu-ctl in both rows, because ip netns exec replaces itself with the
    // command and keeps its process id. The tool must handle the signal and exit with code 0;
    // being killed by it fails the test.
    QVERIFY(publisher.waitForFinished(30000));
    QCOMPARE(publisher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(publisher.exitCode(), 0);
    listener.terminate();
    QVERIFY(listener.waitForFinished(30000));
    text += listener.readAllStandardOutput();

    // The samples of the burst are the last ones the other host printed, one for every frame sent.
    QList<QByteArray> rows = text.split('\n');
    // The text ends in a newline, so the split leaves an empty last element that is not a row.
    rows.removeLast();
    QCOMPARE(rows.size(), before + int(frames.size()));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const QList<QByteArray> cells = rows[before + int(i)].split(',');
        QCOMPARE(cells.size(), 24);
        DecodedFrame got;
        for (const ros2test::ItemColumns& c : ros2test::COLUMNS) {
            // Values start one cell in, so an item at column 17 begins in cell 18. An empty first
            // cell means the sample lacked the item, and its bit stays clear.
            if (cells[c.column + 1].isEmpty()) continue;
            got.items |= 1u << c.id;
            // An unreadable cell becomes -12345, which the comparison reports as a difference; a
            // zero could pass for a real reading.
            for (int k = 0; k < c.count; ++k) got.values[c.column + k] = rectest::cellFloat(cells[c.column + 1 + k]).value_or(-12345.f);
        }
        const QString diff = ros2test::compareCarried(frames[i], got);
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("sample %1: %2").arg(i).arg(diff)));
    }
}

QTEST_GUILESS_MAIN(Ros2TopicsTest)
#include "tst_ros2_topics.moc"
