// MCAP recordings read back by independent readers (the npm packages @mcap/core,
// @foxglove/rosmsg and @foxglove/rosmsg2-serialization, installed into the build
// tree on first use): every sample the simulated device sent is in the file as
// its ROS 2 messages with the device's values, the summary and CRCs hold, and a
// recording cut short by the size limit, a full disk or a signal to imu-ctl is
// still a whole file.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/mount.h>
#include <sys/resource.h>

#include <csignal>

#include <boost/make_shared.hpp>

#include "driver/imu_driver.h"
#include "record/recorder.h"
#include "session/driver_feed.h"
#include "session/live_feed.h"
#include "record_support.h"
#include "common/feed_host.h"
#include "tools/imu-sim/device_sim.h"

using namespace rectest;

namespace {

// The simulated device, the driver's connect() and imu-ctl's --baud argument take this one value,
// so both ends of the line agree.
constexpr std::uint32_t BAUD = 921600;

// Quiet until the test turns its outputs on.
imusim::SimConfig silentDevice(std::uint16_t rate) { return ::silentDevice(BAUD, rate); }

// The messages one frame of the device should become, as the readers decode
// them: topic, then the numbers of its fields in a fixed order.
struct Expected {
    // One of the three topic names that numbersOf and the channel checks also use.
    QString topic;
    // The length depends on the topic: 37 for /imu/data (4 + 9 for the orientation, then twice 3 +
    // 9), 12 for /imu/mag and 2 for /imu/pressure. numbersOf must yield the same order and length.
    std::vector<double> numbers;
};

// Works on the cells of expectedCells, where columns 0-5 are the two vectors of the Imu message,
// 6-9 the quaternion, 10 the pressure, 11-13 the orientation variances and 17-19 the magnetic
// field. Columns 14-16 and 20-22 become no message. A frame gives none to three messages, always
// in the order data, mag, pressure, which compareMessages relies on.
std::vector<Expected> expectedMessages(const std::vector<std::uint8_t>& frame, double magScale) {
    const auto cells = expectedCells(frame);
    // expectedCells returns an empty vector for a frame with an unknown item. The size check then
    // makes each column absent, so such a frame yields no messages rather than an index out of
    // range.
    const auto has = [&](int column) { return cells.size() == 23 && cells[std::size_t(column)].has_value(); };
    // Dereferences the optional, so has() must have been true for the item that holds this column.
    const auto value = [&](int column) { return double(*cells[std::size_t(column)]); };
    std::vector<Expected> out;
    // Any one of the three items is enough for an Imu message; the parts that the frame did not
    // carry are then marked as absent.
    if (has(0) || has(3) || has(6)) {
        Expected imu{QStringLiteral("/imu/data"), {}};
        auto& n = imu.numbers;
        if (has(6)) {
            for (int k = 0; k < 4; ++k) n.push_back(value(6 + k));
            // expectedCells fills an item's columns together, so testing column 11 also answers
            // for 12 and 13. Without that item the variances are 0.
            const double c[3] = {has(11) ? value(11) : 0.0, has(11) ? value(12) : 0.0, has(11) ? value(13) : 0.0};
            // In a row-major 3x3 matrix the diagonal sits at 0, 4 and 8: i = 4 gives 4 % 4 == 0
            // and c[4 / 4], which is column 12. The other six entries are 0.
            for (int i = 0; i < 9; ++i) n.push_back(i % 4 == 0 ? c[i / 4] : 0.0);
        } else {
            // No orientation: the identity quaternion, then a covariance that begins with -1,
            // which is how sensor_msgs/Imu marks a part without an estimate. These 13 numbers take
            // the place of the 4 + 9 above, so later positions don't shift.
            n.insert(n.end(), {0, 0, 0, 1, -1, 0, 0, 0, 0, 0, 0, 0, 0});
        }
        // Column 0 starts the angular velocity and column 3 the linear acceleration, the order in
        // which numbersOf reads them.
        for (int first : {0, 3}) {
            for (int k = 0; k < 3; ++k) n.push_back(has(first) ? value(first + k) : 0.0);
            // The first covariance entry is -1 when the vector is absent and 0 when it is there;
            // the eight entries that follow are 0 in both cases.
            n.push_back(has(first) ? 0.0 : -1.0);
            n.insert(n.end(), 8, 0.0);
        }
        out.push_back(imu);
    }
    // The floats are widened to double before scaling. compareMessages tests for exact equality,
    // so the order and precision of this arithmetic matter.
    if (has(17)) out.push_back({QStringLiteral("/imu/mag"), {value(17) * magScale, value(18) * magScale, value(19) * magScale, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
    if (has(10)) out.push_back({QStringLiteral("/imu/pressure"), {value(10) * 100.0, 0.0}});
    return out;
}

// A decoded message's numbers in the order of expectedMessages.
std::vector<double> numbersOf(const QJsonObject& m) {
    // A missing number is read as -12345 instead of Qt's default 0. Many expected values are 0, so
    // a default of 0 would let a missing field pass.
    std::vector<double> n;
    const auto vec = [&](const char* key, std::initializer_list<const char*> names) {
        const QJsonObject o = m.value(QLatin1String(key)).toObject();
        for (const char* name : names) n.push_back(o.value(QLatin1String(name)).toDouble(-12345));
    };
    // A missing array appends nothing; the length check in compareMessages then reports it.
    const auto arr = [&](const char* key) {
        for (const QJsonValue& v : m.value(QLatin1String(key)).toArray()) n.push_back(v.toDouble());
    };
    const QString topic = m.value(QLatin1String("topic")).toString();
    if (topic.endsWith(QLatin1String("/data"))) {
        vec("orientation", {"x", "y", "z", "w"});
        arr("orientation_covariance");
        vec("angular_velocity", {"x", "y", "z"});
        arr("angular_velocity_covariance");
        vec("linear_acceleration", {"x", "y", "z"});
        arr("linear_acceleration_covariance");
    } else if (topic.endsWith(QLatin1String("/mag"))) {
        vec("magnetic_field", {"x", "y", "z"});
        arr("magnetic_field_covariance");
    } else {
        // Any topic that is neither data nor mag is read as pressure. compareMessages has compared
        // the topic before it calls this, so there a wrong topic is reported by name.
        n.push_back(m.value(QLatin1String("fluid_pressure")).toDouble(-12345));
        n.push_back(m.value(QLatin1String("variance")).toDouble(-12345));
    }
    return n;
}

// Empty when the messages from `first` on are, in order, those of frames
// [from, from + count), with frame id `frameId` and log time = publish time =
// header stamp, never decreasing; else what differs.
QString compareMessages(const QJsonArray& messages, const std::vector<std::vector<std::uint8_t>>& frames,
                        std::size_t from, std::size_t count, const QString& frameId, double magScale) {
    // Counts messages while f counts frames. The two run apart because a frame can give none to
    // three messages.
    int at = 0;
    // Kept across topics, so the stamps must not go back anywhere in the file, not just within one
    // channel.
    qint64 last = 0;
    for (std::size_t f = from; f < from + count; ++f) {
        for (const Expected& e : expectedMessages(frames[f], magScale)) {
            if (at >= messages.size()) return QStringLiteral("frame %1: no more messages").arg(f);
            const QJsonObject m = messages[at++].toObject();
            const QString where = QStringLiteral("frame %1, %2: ").arg(f).arg(e.topic);
            if (m.value(QLatin1String("topic")).toString() != e.topic)
                return where + QStringLiteral("topic %1").arg(m.value(QLatin1String("topic")).toString());
            // Times travel as strings and are parsed as 64-bit integers. A JSON number read as a
            // double is exact only up to 2^53, too small for present-day times in nanoseconds.
            const QString stamp = m.value(QLatin1String("stamp")).toString();
            if (m.value(QLatin1String("logTime")).toString() != stamp || m.value(QLatin1String("publishTime")).toString() != stamp)
                return where + QStringLiteral("log time is not the header stamp");
            // Equal stamps pass, so the messages made from one frame may share a time.
            if (stamp.toLongLong() < last) return where + QStringLiteral("the stamp went back");
            last = stamp.toLongLong();
            if (m.value(QLatin1String("frameId")).toString() != frameId)
                return where + QStringLiteral("frame id %1").arg(m.value(QLatin1String("frameId")).toString());
            const std::vector<double> got = numbersOf(m);
            // Must come before the loop, which indexes both lists by the length of got.
            if (got.size() != e.numbers.size()) return where + QStringLiteral("%1 numbers").arg(got.size());
            for (std::size_t i = 0; i < got.size(); ++i)
                if (got[i] != e.numbers[i])
                    return where + QStringLiteral("number %1: %2, sent %3").arg(i).arg(got[i], 0, 'g', 17).arg(e.numbers[i], 0, 'g', 17);
        }
    }
    // Reached once all the frames have been matched. Messages left over mean that the file holds
    // more than the given range, so the caller must pass the exact count.
    return at == messages.size() ? QString() : QStringLiteral("%1 messages more than sent").arg(messages.size() - at);
}

// The first frame whose messages begin the file, for a recording that started
// while the device was streaming.
[[maybe_unused]] std::optional<std::size_t> firstRecorded(const QJsonArray& messages, const std::vector<std::vector<std::uint8_t>>& frames) {
    // An empty file has no first message to look for, and messages[0] below needs one.
    if (messages.isEmpty()) return std::nullopt;
    const std::vector<double> first = numbersOf(messages[0].toObject());
    for (std::size_t f = 0; f < frames.size(); ++f) {
        // The scale is the one the other tests expect when none is set; imu-ctl is started without
        // a scale argument.
        const auto e = expectedMessages(frames[f], 50e-6);
        // Only the numbers of the frame's first message are compared, and the earliest match wins.
        // The caller then checks the whole range with compareMessages, so a wrong start shows up
        // there.
        if (!e.empty() && e.front().numbers == first) return f;
    }
    return std::nullopt;
}

}  // namespace

// Each test streams from a simulated device into a recording, stops it in its own way, reads the
// file back and compares it with the frames the device kept. Two tests use a Recorder in this
// process, the third runs imu-ctl as a child process. MCAP files go through readBack and
// compareMessages, the CSV case through readCsv and compareRow.
class McapRecordingTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everySample_asItsRos2Messages_data();
    void everySample_asItsRos2Messages();
    void fileFull_endsWithWholeChunksAndASummary_data();
    void fileFull_endsWithWholeChunksAndASummary();
    void imuCtlRecord_closesWholeOnSignals_data();
    void imuCtlRecord_closesWholeOnSignals();

private:
    // What the independent readers found in `path`; an empty object (and a failure) when they could not read it.
    QJsonObject readBack(const QString& path);
    // Set by initTestCase when the readers could not be installed, and empty otherwise.
    // REQUIRE_READERS turns the text into a skip.
    QString readersMissing;
};

// Qt Test runs this once before the tests. A failed installation is not a test failure here: the
// reason goes into readersMissing, so the CSV case can still run without the readers.
void McapRecordingTest::initTestCase() {
    const QString dir = QStringLiteral(MCAP_CHECK_DIR);
    if (QFileInfo::exists(dir + QStringLiteral("/node_modules/@mcap/core/package.json")) &&
        QFileInfo::exists(dir + QStringLiteral("/node_modules/@foxglove/rosmsg2-serialization/package.json")))
        return;
    QProcess npm;
    npm.setProcessChannelMode(QProcess::MergedChannels);
    // Few and short retries: without a registry the tests say so within a minute or two.
    npm.start(QStringLiteral("npm"), {"install", "--prefix", dir, "--no-audit", "--no-fund", "--no-save",
                                      "--fetch-retries=1", "--fetch-retry-maxtimeout=10000", "--fetch-timeout=30000",
                                      "@mcap/core@2", "@foxglove/rosmsg@5", "@foxglove/rosmsg2-serialization@3",
                                      "@foxglove/crc@0"});
    if (!npm.waitForStarted(20000)) {
        readersMissing = QStringLiteral("npm is not installed");
        return;
    }
    // Bounds the whole installation, whatever npm's own retry settings add up to.
    const bool ended = npm.waitForFinished(150000);
    if (ended && npm.exitStatus() == QProcess::NormalExit && npm.exitCode() == 0) return;
    // The process must have ended before npm goes out of scope and before its remaining output is
    // read.
    if (!ended) {
        npm.kill();
        npm.waitForFinished();
    }
    // npm's one line that names the failure, e.g. "npm error code ECONNREFUSED".
    QString why = QStringLiteral("no registry answered in 150 s");
    // Both channels are merged, so this holds the error lines too. Empty lines are dropped, so
    // lines.last() further down has text.
    const QStringList lines = QString::fromLocal8Bit(npm.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines)
        if (line.contains(QLatin1String("error code")) || line.contains(QLatin1String("ERR! code"))) {
            why = line.trimmed();
            break;
        }
    // If npm ended by itself but named no error code, its last line serves as the reason. After a
    // timeout the text about the registry stays, as the last line would say little about why it
    // hung.
    if (ended && why.startsWith(QLatin1String("no registry")) && !lines.isEmpty()) why = lines.last().trimmed();
    readersMissing = QStringLiteral("npm could not install the MCAP readers (%1)").arg(why);
}

// Runs mcap_check.mjs under node with the path as its argument and takes a JSON object from its
// standard output. Callers test the result with isEmpty(), so each kind of failure must end in an
// empty object.
QJsonObject McapRecordingTest::readBack(const QString& path) {
    QProcess node;
    node.start(QStringLiteral("node"), {QStringLiteral(MCAP_CHECK_DIR "/mcap_check.mjs"), path});
    // waitForFinished() also returns false when node could not be started, so that case ends here
    // too.
    if (!node.waitForFinished(120000) || node.exitStatus() != QProcess::NormalExit || node.exitCode() != 0) {
        qWarning().noquote() << "the MCAP readers refused" << path << ":" << node.readAllStandardError().right(2000);
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(node.readAllStandardOutput(), &error);
    if (error.error != QJsonParseError::NoError) qWarning() << "unreadable output of the readers:" << error.errorString();
    // After a parse error the document is null and object() gives an empty object, which callers
    // treat like a refused file.
    return doc.object();
}

// A macro, since QSKIP has to return from the test function itself; inside a helper function it
// would only leave the helper.
#define REQUIRE_READERS() \
    if (!readersMissing.isEmpty()) QSKIP(qPrintable(readersMissing + QStringLiteral(": MCAP files not checked")))

void McapRecordingTest::everySample_asItsRos2Messages_data() {
    QTest::addColumn<int>("outputs");
    QTest::addColumn<QString>("frameId");
    QTest::addColumn<double>("magScale");
    // An empty frame id and a scale of 0 mean that the option is left at its default.
    QTest::newRow("1000 Hz, every output, the defaults") << int(ALL_OUTPUTS) << QString() << 0.0;
    QTest::newRow("quaternion alone, own frame id and scale") << 0x0004 << QStringLiteral("base_imu") << 1e-6;
    // 0x000B sets bits 0, 1 and 3. Without the quaternion (bit 2) this row takes the branch with
    // the identity orientation and -1 in expectedMessages.
    QTest::newRow("rates, accelerations, pressure") << 0x000B << QString() << 0.0;
}

void McapRecordingTest::everySample_asItsRos2Messages() {
    REQUIRE_READERS();
    QFETCH(int, outputs);
    QFETCH(QString, frameId);
    QFETCH(double, magScale);
    QTemporaryDir dir;
    imusim::DeviceSim sim(silentDevice(1000));
    QVERIFY(sim.start());
    sim.followTrajectory();
    FeedHost host;
    QVERIFY(host.driver->connect(sim.slavePath(), BAUD, 8, 0, 1));
    Recorder recorder(host.feed);
    ros2msg::MessageOptions options;
    if (!frameId.isEmpty()) options.frameId = frameId.toStdString();
    if (magScale > 0) options.magneticScale = magScale;
    recorder.setMessageOptions(options);
    // The upper-case extension is part of the test: it must give an MCAP file as well, or readBack
    // finds nothing it can read.
    const QString path = dir.filePath(QStringLiteral("imu.MCAP"));
    QVERIFY2(recorder.start(path, QString()), qPrintable(recorder.errorText()));

    // Frames are kept from before the outputs are turned on, and the recorder already runs, so the
    // kept list and the file begin with the same frame.
    sim.keepSentFrames(true);
    sim.setOutputs(static_cast<std::uint16_t>(outputs));
    QTRY_VERIFY_WITH_TIMEOUT(sim.dataFramesSent() >= 3000, 60000);
    sim.setOutputs(0);
    // Frames may still be on their way after the outputs go off. Stopping before they have all
    // been taken would leave the file shorter than the list of sent frames.
    QVERIFY(waitSettled(sim, [&] { return recorder.framesTaken(); }));
    const auto frames = sim.sentDataFrames();
    recorder.stop();
    recorder.waitForFinished();
    // linesWritten() counts frames here, not messages: a frame that becomes three messages counts
    // once.
    QCOMPARE(recorder.linesWritten(), std::uint64_t(frames.size()));

    const QJsonObject file = readBack(path);
    QVERIFY(!file.isEmpty());
    QCOMPARE(file.value("profile").toString(), QStringLiteral("ros2"));
    const QJsonArray schemas = file.value("schemas").toArray();
    // All three schemas and channels are expected in each data row, even when the chosen outputs
    // fill only one topic.
    QCOMPARE(schemas.size(), 3);
    const QStringList names = {"sensor_msgs/msg/Imu", "sensor_msgs/msg/MagneticField", "sensor_msgs/msg/FluidPressure"};
    const QStringList topics = {"/imu/data", "/imu/mag", "/imu/pressure"};
    const QJsonArray channels = file.value("channels").toArray();
    QCOMPARE(channels.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(schemas[i].toObject().value("name").toString(), names[i]);
        QCOMPARE(schemas[i].toObject().value("encoding").toString(), QStringLiteral("ros2msg"));
        QCOMPARE(channels[i].toObject().value("topic").toString(), topics[i]);
        QCOMPARE(channels[i].toObject().value("messageEncoding").toString(), QStringLiteral("cdr"));
    }
    // The metadata holds the reciprocal of the scale as text: 50e-6 gives 20000 units per tesla,
    // 1e-6 gives 1000000.
    const double unitsPerTesla = channels[1].toObject().value("metadata").toObject().value("device_units_per_tesla").toString().toDouble();
    QCOMPARE(unitsPerTesla, 1.0 / (magScale > 0 ? magScale : 50e-6));
    QVERIFY(file.value("summary").toBool());
    const QJsonArray messages = file.value("messages").toArray();
    const QString diff = compareMessages(messages, frames, 0, frames.size(), frameId.isEmpty() ? QStringLiteral("imu_link") : frameId,
                                         magScale > 0 ? magScale : 50e-6);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));

    const QJsonObject stats = file.value("statistics").toObject();
    QCOMPARE(stats.value("messageCount").toInt(), messages.size());
    QCOMPARE(stats.value("chunkCount").toInt(), file.value("chunkIndexes").toInt());
    QVERIFY(stats.value("chunkCount").toInt() >= 2);  // a few seconds make several chunks
    QCOMPARE(stats.value("messageStartTime").toString(), messages.first().toObject().value("stamp").toString());
    QCOMPARE(stats.value("messageEndTime").toString(), messages.last().toObject().value("stamp").toString());
    int perTopic[3] = {0, 0, 0};
    // indexOf() would give -1 for an unknown topic and index outside the array. The comparison
    // above has already matched each topic, so this count must stay after it.
    for (const QJsonValue& m : messages) ++perTopic[topics.indexOf(m.toObject().value("topic").toString())];
    const QJsonObject counts = stats.value("channelMessageCounts").toObject();
    // Channel ids run from 1 in the order of topics, and JSON keys are strings. A channel without
    // an entry reads as 0, which agrees with a topic that got no messages.
    for (int i = 0; i < 3; ++i) QCOMPARE(counts.value(QString::number(i + 1)).toInt(), perTopic[i]);
}

void McapRecordingTest::fileFull_endsWithWholeChunksAndASummary_data() {
    QTest::addColumn<bool>("smallDisk");
    QTest::newRow("file size limit") << false;
    QTest::newRow("full disk (a small tmpfs)") << true;
}

// The limit is hit mid-chunk; the file keeps the chunks written before, and the
// room set aside with each chunk takes the summary and footer.
void McapRecordingTest::fileFull_endsWithWholeChunksAndASummary() {
    REQUIRE_READERS();
    QFETCH(bool, smallDisk);
    QTemporaryDir dir;
    constexpr qint64 LIMIT = 1000 * 1000 + 7;  // room for a few chunks
    const QString folder = dir.filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(folder));
    if (smallDisk) {
        // Mounting needs privileges that a normal user lacks, so a refusal skips this row instead
        // of failing it.
        if (::mount("imutest", folder.toLocal8Bit().constData(), "tmpfs", 0, "size=1000k") != 0)
            QSKIP(qPrintable(QStringLiteral("cannot mount a small tmpfs here (%1): not run").arg(QString::fromLocal8Bit(std::strerror(errno)))));
    }
    // Declared after dir and before the recorder, so on leaving the test the recorder goes first,
    // then the mount, then the temporary folder. MNT_DETACH unmounts even if something still holds
    // the folder open.
    const auto unmount = qScopeGuard([&] {
        if (smallDisk) ::umount2(folder.toLocal8Bit().constData(), MNT_DETACH);
    });
    imusim::DeviceSim sim(silentDevice(1000));
    QVERIFY(sim.start());
    sim.followTrajectory();
    FeedHost host;
    QVERIFY(host.driver->connect(sim.slavePath(), BAUD, 8, 0, 1));
    Recorder recorder(host.feed);
    QSignalSpy failed(&recorder, &Recorder::failed);
    QSignalSpy finished(&recorder, &Recorder::finished);
    const QString path = folder + QStringLiteral("/full.mcap");

    rlimit old{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
    if (!smallDisk) {
        rlimit small = old;
        // Only the soft limit is lowered, so the process may raise it again later. The limit
        // covers the whole process and is inherited by children such as node.
        small.rlim_cur = LIMIT;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    }
    QVERIFY(recorder.start(path, QString()));
    sim.keepSentFrames(true);
    sim.setOutputs(ALL_OUTPUTS);
    // The result is left unchecked here because QVERIFY would return at once with the limit still
    // in force. The limit is restored first, and failed.size() is tested afterwards.
    [[maybe_unused]] const bool came = QTest::qWaitFor([&] { return !failed.isEmpty(); }, 60000);
    ::setrlimit(RLIMIT_FSIZE, &old);
    sim.setOutputs(0);
    // stop() is not called: the recording has to end by itself once its file takes no more data.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QCOMPARE(failed.size(), 1);
    const QString message = failed.first().first().toString();
    const QString reason = QString::fromLocal8Bit(std::strerror(smallDisk ? ENOSPC : EFBIG));
    QVERIFY2(message.contains(path) && message.contains(reason), qPrintable(message));
    // The tmpfs holds 1000 * 1024 = 1024000 bytes, the size limit is 1000007.
    QVERIFY(QFileInfo(path).size() <= (smallDisk ? 1000 * 1024 : LIMIT));

    const QJsonObject file = readBack(path);
    QVERIFY(!file.isEmpty());
    QVERIFY(file.value("summary").toBool());
    const QJsonArray messages = file.value("messages").toArray();
    QCOMPARE(file.value("statistics").toObject().value("messageCount").toInt(), messages.size());
    const auto frames = sim.sentDataFrames();
    const std::size_t written = std::size_t(recorder.linesWritten());
    // The upper bound shows that the device sent more than the file took, so the recording really
    // was cut short. The lower bound requires that a good part was saved before that.
    QVERIFY2(written > 500 && written < frames.size(), qPrintable(QStringLiteral("%1 of %2").arg(written).arg(frames.size())));
    // With all outputs on, each frame becomes one message on each of the three topics.
    QCOMPARE(std::size_t(messages.size()), written * 3);
    const QString diff = compareMessages(messages, frames, 0, written, QStringLiteral("imu_link"), 50e-6);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void McapRecordingTest::imuCtlRecord_closesWholeOnSignals_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("signal");
    QTest::newRow("MCAP, SIGINT") << QStringLiteral("run.mcap") << SIGINT;
    QTest::newRow("MCAP, SIGTERM") << QStringLiteral("run.mcap") << SIGTERM;
    QTest::newRow("MCAP, SIGHUP") << QStringLiteral("run.mcap") << SIGHUP;
    // Signal 0 stands for no signal: imu-ctl is given --seconds 2 and ends on its own.
    QTest::newRow("MCAP, --seconds") << QStringLiteral("run.mcap") << 0;
    QTest::newRow("CSV, SIGHUP") << QStringLiteral("run.csv") << SIGHUP;
}

void McapRecordingTest::imuCtlRecord_closesWholeOnSignals() {
#ifndef IMU_CTL
    QSKIP("imu-ctl is not built in this tree");
#else
    QFETCH(QString, name);
    QFETCH(int, signal);
    const bool mcap = name.endsWith(QLatin1String(".mcap"));
    // The CSV row needs no npm packages, so it runs even where the MCAP rows are skipped.
    if (mcap) REQUIRE_READERS();
    QTemporaryDir dir;
    imusim::SimConfig config = silentDevice(500);
    // Unlike in the other tests, the device streams from the start. The recording therefore begins
    // somewhere in the stream, and its first frame has to be searched for below.
    config.settings.outputs = ALL_OUTPUTS;
    imusim::DeviceSim sim(config);
    sim.keepSentFrames(true);
    QVERIFY(sim.start());
    sim.followTrajectory();
    const QString path = dir.filePath(name);
    QStringList args = {"--port", QString::fromStdString(sim.slavePath()), "--baud", QString::number(BAUD), "record", path};
    if (signal == 0) args << "--seconds" << "2";
    QProcess ctl;
    ctl.start(QStringLiteral(IMU_CTL), args);
    QVERIFY(ctl.waitForStarted());
    QByteArray err;
    // The comma expression appends new error output at each poll and then searches all of it, so a
    // message that arrives in two pieces is still found.
    QTRY_VERIFY_WITH_TIMEOUT((err += ctl.readAllStandardError(), err.contains("recording to")), 30000);
    const std::uint64_t at = sim.dataFramesSent();
    // 600 frames at 500 Hz take about 1.2 s, which gives the recording something to hold before
    // the signal is sent.
    QTRY_VERIFY_WITH_TIMEOUT(sim.dataFramesSent() >= at + 600, 30000);
    if (signal != 0) ::kill(pid_t(ctl.processId()), signal);
    QVERIFY(ctl.waitForFinished(60000));
    err += ctl.readAllStandardError();
    // A process killed by an unhandled signal would report CrashExit, so this shows that imu-ctl
    // caught the signal and ended by itself.
    QCOMPARE(ctl.exitStatus(), QProcess::NormalExit);
    QVERIFY2(ctl.exitCode() == 0, err.constData());
    const QByteArray out = ctl.readAllStandardOutput();
    QVERIFY2(out.startsWith("recorded "), out.constData());
    // The second word is the frame count. A missing or unreadable word becomes 0 and fails the
    // next check.
    const std::size_t recorded = out.split(' ').value(1).toULongLong();
    QVERIFY(recorded >= 300);
    const auto frames = sim.sentDataFrames();

    if (mcap) {
        const QJsonObject file = readBack(path);
        QVERIFY(!file.isEmpty());
        QVERIFY(file.value("summary").toBool());
        const QJsonArray messages = file.value("messages").toArray();
        QCOMPARE(std::size_t(messages.size()), recorded * 3);
        const auto first = firstRecorded(messages, frames);
        // Also keeps compareMessages within bounds, since it indexes frames up to first + recorded
        // without a check of its own.
        QVERIFY(first.has_value() && *first + recorded <= frames.size());
        const QString diff = compareMessages(messages, frames, *first, recorded, QStringLiteral("imu_link"), 50e-6);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    } else {
        const CsvFile file = readCsv(path);
        QVERIFY(file.endsWithNewline);
        QCOMPARE(std::size_t(file.rows.size()), recorded);
        std::size_t first = 0;
        while (first < frames.size() && !compareRow(file.rows[0], expectedCells(frames[first])).isEmpty()) ++first;
        // If no frame matched, first equals frames.size(), and adding recorded (at least 300)
        // makes this fail before the loop can index past the end.
        QVERIFY(first + recorded <= frames.size());
        for (std::size_t i = 0; i < recorded; ++i) {
            const QString diff = compareRow(file.rows[int(i)], expectedCells(frames[first + i]));
            QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("line %1: %2").arg(i + 2).arg(diff)));
        }
    }
#endif
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(McapRecordingTest)
#include "tst_mcap_recording.moc"
