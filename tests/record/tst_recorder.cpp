// Recording from the simulated device through the real driver: every frame the
// device sent becomes one line with the values it sent; bad paths (a pipe, a
// device, a folder) and failing writes end that file with a message and leave it
// valid while the other file goes on; a stalled disk never holds stop(), and
// past the buffer bound the recording stops with whole lines; a raw capture
// replayed by the simulated device gives the same CSV as the live recording.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <condition_variable>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>

#include <boost/make_shared.hpp>

#include "driver/imu_driver.h"
#include "record/csv_format.h"
#include "record/recorder.h"
#include "record_support.h"
#include "session/driver_feed.h"
#include "session/live_feed.h"
#include "tools/imu-sim/capture_replay.h"
#include "tools/imu-sim/device_sim.h"

using namespace rectest;

namespace {

// Used for the simulated device and for connect() alike: the two ends must agree for frames to be
// decoded. The capture must report it too.
constexpr std::uint32_t BAUD = 921600;

// A device that starts quiet lets a test connect and start recording before the first frame, so
// lines and sent frames can be matched from the first one on. The factory settings are copied
// last, once the three settings above are filled in.
imusim::SimConfig silentDevice(std::uint16_t rate) {
    imusim::SimConfig c;
    c.settings.baudRate = BAUD;
    c.settings.dataRate = rate;
    c.settings.outputs = 0;  // quiet until the test opens the tap
    c.factory = c.settings;
    c.fieldNoise = 2.0;      // values that differ from frame to frame
    return c;
}

// A driver and the live feed it feeds, as the device session has them.
struct Host {
    boost::shared_ptr<imu> driver = boost::make_shared<imu>();
    LiveFeed feed;
    DriverFeed tap{driver, feed};
    Host() { driver->start(); }
    ~Host() {
        driver->stop();
        try {
            driver->disconnect();
        } catch (const std::exception&) {
        }
    }
};

// Until no frame has been decoded for half a second: what was sent has arrived.
void waitQuiet(imu& d) {
    // The count is carried from call to call, so a frame decoded between two calls is still
    // noticed. The loop ends after 200 rounds even if frames keep coming, which bounds the wait at
    // about 100 seconds (200 times 500 ms).
    std::uint64_t seen = 0;
    d.waitForNewFrame(&seen, 0);
    for (int i = 0; i < 200 && d.waitForNewFrame(&seen, 500); ++i) {
    }
}

// Streams every output for `ms` from a quiet start to a quiet end, so that the
// recording holds whole frames only.
void streamFor(imusim::DeviceSim& sim, imu& d, int ms) {
    sim.setOutputs(ALL_OUTPUTS);
    QTest::qWait(ms);
    sim.setOutputs(0);
    // Frames already sent may still be on their way; a stop() right after this must not miss them.
    waitQuiet(d);
}

// Leaves out cell 0, the time, which differs between a live recording and its replay.
QString valuesOnly(const QList<QByteArray>& row) {
    return QString::fromLatin1(row.mid(1).join(','));
}

// Every row is the frame the device sent in that place, bit for bit.
QString compareWithSent(const CsvFile& file, const std::vector<std::vector<std::uint8_t>>& frames) {
    // Checked first, as the loop uses the row number as an index into the sent frames. Fewer lines
    // than frames is no difference here: callers that expect every frame compare the counts
    // themselves.
    if (std::size_t(file.rows.size()) > frames.size()) return QStringLiteral("more lines than frames sent");
    for (int i = 0; i < file.rows.size(); ++i) {
        const QString diff = compareRow(file.rows[i], expectedCells(frames[std::size_t(i)]));
        if (!diff.isEmpty()) return QStringLiteral("line %1: %2").arg(i + 2).arg(diff);
    }
    return {};
}

}  // namespace

// Most tests here follow one path: a quiet simulated device, a Host connected to it, a Recorder on
// the Host's driver, then the outputs switched on and off around the part to record. Files are
// read back after waitForFinished() or the finished signal, because stop() returns before the
// writer is done. What the recorder counted, what the device kept of its sent frames and what the
// file holds are then compared with one another.
class RecorderTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void everyFrame_oneLineWithTheSentValues_data();
    void everyFrame_oneLineWithTheSentValues();
    void unwritablePath_refusesWithMessage_data();
    void unwritablePath_refusesWithMessage();
    void fileStopsTakingData_thatFileEndsValidOtherGoesOn();
    void stalledDisk_stopReturnsAtOnceEveryFrameWritten();
    void stalledDisk_bufferBoundStopsWithWholeLines();
    void noFile_refusedAtOnce();
    void rawCaptureReplayed_givesTheLiveCsv();
    void stopWithoutStart_andStartTwice_areHarmless();
    void replay_onlyRegularFiles_data();
    void replay_onlyRegularFiles();

private:
    // A member and not a local of the test, because cleanup() has to reach it after the test
    // function has returned.
    QTranslator turkish;
};

// QtTest runs this after each data row, also after a failed one, so Turkish does not leak into the
// next test. Removing a translator that was not installed does nothing.
void RecorderTest::cleanup() {
    QCoreApplication::removeTranslator(&turkish);
    QLocale::setDefault(QLocale::c());
}

void RecorderTest::everyFrame_oneLineWithTheSentValues_data() {
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("language");
    QTest::newRow("100 Hz, English") << 100 << QStringLiteral("en");
    QTest::newRow("1000 Hz, Turkish") << 1000 << QStringLiteral("tr");
}

void RecorderTest::everyFrame_oneLineWithTheSentValues() {
    QFETCH(int, rate);
    QFETCH(QString, language);
    if (language == QLatin1String("tr")) {
#ifdef IMU_LANGUAGES_DIR
        QVERIFY(turkish.load(QStringLiteral(IMU_LANGUAGES_DIR "/translate_tr.qm")));
        QCoreApplication::installTranslator(&turkish);
#endif
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    }
    QTemporaryDir dir;
    imusim::DeviceSim sim(silentDevice(static_cast<std::uint16_t>(rate)));
    QVERIFY(sim.start());
    Host host;
    QVERIFY(host.driver->connect(sim.slavePath(), BAUD, 8, 0, 1));
    Recorder recorder(host.feed);
    const QString csv = dir.filePath(QStringLiteral("data.csv"));
    QVERIFY2(recorder.start(csv, QString()), qPrintable(recorder.errorText()));
    QVERIFY(recorder.isRecording());

    sim.keepSentFrames(true);
    const std::uint64_t sentBefore = sim.dataFramesSent();
    streamFor(sim, *host.driver, 3000);
    const std::uint64_t sent = sim.dataFramesSent() - sentBefore;
    const auto frames = sim.sentDataFrames();
    QVERIFY(recorder.elapsedMs() >= 3000);
    recorder.stop();
    recorder.waitForFinished();
    QVERIFY(!recorder.isRecording());

    QCOMPARE(frames.size(), std::size_t(sent));
    QVERIFY2(sent >= std::uint64_t(rate), qPrintable(QString::number(sent)));  // it streamed (it may lag when loaded)
    const CsvFile file = readCsv(csv);
    QVERIFY(file.endsWithNewline);
    QCOMPARE(file.header + '\n', QByteArray::fromStdString(CsvFormat::header()));
    QCOMPARE(std::uint64_t(file.rows.size()), sent);
    QCOMPARE(recorder.linesWritten(), sent);
    double lastTime = -1;
    for (int i = 0; i < file.rows.size(); ++i) {
        const QString diff = compareRow(file.rows[i], expectedCells(frames[std::size_t(i)]));
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("line %1: %2").arg(i + 2).arg(diff)));
        const QByteArray& t = file.rows[i][0];
        QCOMPARE(t.size() - t.indexOf('.'), 7);  // microseconds
        const double time = t.toDouble();
        QVERIFY(time >= lastTime);
        lastTime = time;
    }
    QVERIFY(lastTime > 2.5);
}

// Names beginning with @ stand for paths inside a temporary folder that does not exist yet when
// the rows are made; the test puts the real paths in. Reasons from the system are taken from
// strerror(), so they match the wording of the machine the test runs on.
void RecorderTest::unwritablePath_refusesWithMessage_data() {
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QString>("capture");
    QTest::addColumn<QString>("reason");
    const QString notRegular = QStringLiteral("not a regular file");
    // Made by the test: a named pipe nobody reads (open() on it would wait for good).
    const QString fifo = QStringLiteral("@fifo");
    QTest::newRow("no such folder") << QStringLiteral("/nonexistent/folder/data.csv") << QString()
                                    << QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::newRow("a folder") << QStringLiteral("/tmp") << QString() << QString::fromLocal8Bit(std::strerror(EISDIR));
    QTest::newRow("a named pipe") << fifo << QString() << notRegular;
    QTest::newRow("capture to a named pipe") << QString() << fifo << notRegular;
    QTest::newRow("a device that takes everything") << QStringLiteral("/dev/null") << QString() << notRegular;
    QTest::newRow("a device that is always full") << QStringLiteral("/dev/full") << QString() << notRegular;
    QTest::newRow("capture in no such folder") << QString() << QStringLiteral("/nonexistent/raw.imucap")
                                               << QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::newRow("one file for both") << QStringLiteral("@file") << QStringLiteral("@file")
                                       << QStringLiteral("the same file");
    // The two names differ, so comparing the path texts would not find that both lead to one file.
    QTest::newRow("one file for both, through a link") << QStringLiteral("@file") << QStringLiteral("@link")
                                                       << QStringLiteral("the same file");
}

void RecorderTest::unwritablePath_refusesWithMessage() {
    QFETCH(QString, csv);
    QFETCH(QString, capture);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString fifoPath = dir.filePath(QStringLiteral("pipe"));
    const QString filePath = dir.filePath(QStringLiteral("both"));
    const QString linkPath = dir.filePath(QStringLiteral("link"));
    QVERIFY(::mkfifo(fifoPath.toLocal8Bit().constData(), 0600) == 0);
    {
        QFile earlier(filePath);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("kept\n");
    }
    QVERIFY(QFile::link(filePath, linkPath));
    const auto resolve = [&](const QString& p) {
        return p == QLatin1String("@fifo") ? fifoPath
             : p == QLatin1String("@file") ? filePath
             : p == QLatin1String("@link") ? linkPath : p;
    };
    Host host;
    Recorder recorder(host.feed);
    QSignalSpy failed(&recorder, &Recorder::failed);
    QSignalSpy finished(&recorder, &Recorder::finished);
    QVERIFY(recorder.start(resolve(csv), resolve(capture)));
    // The writer ends by itself once no file is left; nothing waits on the pipe.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QVERIFY(!recorder.isRecording() && !recorder.isFinishing());
    QCOMPARE(failed.size(), 1);
    const QString message = failed.first().first().toString();
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY2(message.contains(resolve(csv.isEmpty() ? capture : (capture.isEmpty() ? csv : capture))),
             qPrintable(message));
    QFile earlier(filePath);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("kept\n"));  // refused before anything was emptied
}

void RecorderTest::noFile_refusedAtOnce() {
    Host host;
    Recorder recorder(host.feed);
    QVERIFY(!recorder.start(QString(), QString()));
    QVERIFY(!recorder.isRecording());
    QVERIFY2(recorder.errorText().contains(QLatin1String("No file")), qPrintable(recorder.errorText()));
}

// A file size limit makes the file refuse more data mid-recording, as a full
// disk does (EFBIG in place of ENOSPC), without needing a small filesystem. The
// test leaves SIGXFSZ as it is: the recorder must keep it from ending the program.
// The CSV grows faster than the capture, so it meets the limit first; the limit
// is lifted then, and the capture must go on.
void RecorderTest::fileStopsTakingData_thatFileEndsValidOtherGoesOn() {
    QTemporaryDir dir;
    imusim::DeviceSim sim(silentDevice(1000));
    QVERIFY(sim.start());
    Host host;
    QVERIFY(host.driver->connect(sim.slavePath(), BAUD, 8, 0, 1));
    Recorder recorder(host.feed);
    QSignalSpy failed(&recorder, &Recorder::failed);
    QSignalSpy finished(&recorder, &Recorder::finished);
    const QString csv = dir.filePath(QStringLiteral("data.csv"));
    const QString raw = dir.filePath(QStringLiteral("data.imucap"));

    constexpr rlim_t LIMIT = 100 * 1000 + 7;  // not on a line boundary
    rlimit old{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
    rlimit small = old;
    small.rlim_cur = LIMIT;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    QVERIFY(recorder.start(csv, raw));
    sim.setOutputs(ALL_OUTPUTS);
    [[maybe_unused]] const bool came = QTest::qWaitFor([&] { return !failed.isEmpty(); }, 20000);
    ::setrlimit(RLIMIT_FSIZE, &old);
    const std::uint64_t chunksAtFailure = recorder.chunksWritten();
    QCOMPARE(failed.size(), 1);
    const QString message = failed.first().first().toString();
    QVERIFY2(message.contains(csv) && message.contains(QString::fromLocal8Bit(std::strerror(EFBIG))),
             qPrintable(message));
    QVERIFY(recorder.isRecording());
    const std::uint64_t lines = recorder.linesWritten();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.chunksWritten() > chunksAtFailure + 20, 20000);
    // It goes on past where the limit was.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(raw).size() > qint64(LIMIT) + 10000, 60000);
    QCOMPARE(recorder.linesWritten(), lines);  // the CSV took nothing more
    sim.setOutputs(0);
    recorder.stop();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(failed.size(), 1);

    const QFileInfo info(csv);
    QVERIFY(info.size() <= qint64(LIMIT));
    QVERIFY(info.size() > qint64(LIMIT) - 400);  // only the cut line is gone
    const CsvFile file = readCsv(csv);
    QVERIFY(file.endsWithNewline);
    QCOMPARE(std::uint64_t(file.rows.size()), lines);
    QVERIFY(lines > 100);
    for (const auto& row : file.rows) {
        QCOMPARE(row.size(), 24);
        for (const QByteArray& cell : row) QVERIFY2(cellFloat(cell).has_value(), cell.constData());
    }
    imusim::Capture capture;
    std::string error;
    QVERIFY2(imusim::readCapture(raw.toStdString(), &capture, &error), error.c_str());
    QVERIFY(!capture.cutShort);
    QCOMPARE(std::uint64_t(capture.chunks.size()), recorder.chunksWritten());
}

// Stop with the disk stalled returns at once; once the disk moves again, every
// frame the recording took is in the file.
void RecorderTest::stalledDisk_stopReturnsAtOnceEveryFrameWritten() {
    QTemporaryDir dir;
    imusim::DeviceSim sim(silentDevice(500));
    QVERIFY(sim.start());
    Host host;
    QVERIFY(host.driver->connect(sim.slavePath(), BAUD, 8, 0, 1));
    Recorder recorder(host.feed);
    rectest::DiskGate disk;
    recorder.setWriteGate(disk.gate());
    QSignalSpy finished(&recorder, &Recorder::finished);
    const QString csv = dir.filePath(QStringLiteral("stalled.csv"));
    QVERIFY(recorder.start(csv, QString()));
    QTRY_VERIFY_WITH_TIMEOUT(readCsv(csv).header.size() > 0, 20000);
    disk.hold();
    sim.keepSentFrames(true);
    streamFor(sim, *host.driver, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(disk.writerWaiting(), 20000);

    recorder.stop();  // would never return if it waited for the writer
    QVERIFY(recorder.isFinishing());
    QVERIFY(!recorder.isRecording());
    QVERIFY(disk.writerWaiting());
    QCOMPARE(readCsv(csv).rows.size(), 0);
    QCOMPARE(finished.size(), 0);
    disk.release();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QVERIFY(!recorder.isFinishing());

    const auto frames = sim.sentDataFrames();
    const CsvFile file = readCsv(csv);
    QVERIFY(frames.size() >= 500);
    QCOMPARE(std::uint64_t(file.rows.size()), recorder.framesTaken());
    QCOMPARE(std::size_t(file.rows.size()), frames.size());
    const QString diff = compareWithSent(file, frames);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// Past the bound the recording takes nothing more, writes all it took (whole
// lines, the first frames sent) once the disk moves, and says where it stopped.
void RecorderTest::stalledDisk_bufferBoundStopsWithWholeLines() {
    QTemporaryDir dir;
    imusim::DeviceSim sim(silentDevice(1000));
    QVERIFY(sim.start());
    Host host;
    QVERIFY(host.driver->connect(sim.slavePath(), BAUD, 8, 0, 1));
    Recorder recorder(host.feed);
    constexpr std::size_t LIMIT = 200 * 1000;  // about 1700 frames
    recorder.setBufferLimit(LIMIT);
    rectest::DiskGate disk;
    recorder.setWriteGate(disk.gate());
    QSignalSpy failed(&recorder, &Recorder::failed);
    QSignalSpy finished(&recorder, &Recorder::finished);
    const QString csv = dir.filePath(QStringLiteral("behind.csv"));
    QVERIFY(recorder.start(csv, QString()));
    QTRY_VERIFY_WITH_TIMEOUT(readCsv(csv).header.size() > 0, 20000);
    disk.hold();
    sim.keepSentFrames(true);
    const std::uint64_t before = sim.dataFramesSent();
    sim.setOutputs(ALL_OUTPUTS);
    // Well past what the bound holds, and the recording has stopped taking.
    QTRY_VERIFY_WITH_TIMEOUT(sim.dataFramesSent() - before > 2 * LIMIT / sizeof(DecodedFrame), 60000);
    const std::uint64_t taken = recorder.framesTaken();
    QTRY_VERIFY_WITH_TIMEOUT(sim.dataFramesSent() - before > 3 * LIMIT / sizeof(DecodedFrame), 60000);
    QCOMPARE(recorder.framesTaken(), taken);
    QVERIFY(taken > 100 && taken <= LIMIT / sizeof(DecodedFrame));
    QCOMPARE(failed.size(), 0);  // nothing said before the lines are written
    disk.release();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    sim.setOutputs(0);
    QVERIFY(!recorder.isRecording());
    QCOMPARE(failed.size(), 1);
    const QString message = failed.first().first().toString();
    QVERIFY2(message.startsWith(QLatin1String("The disk does not keep up; the recording stopped at 00:00:")),
             qPrintable(message));

    const CsvFile file = readCsv(csv);
    QVERIFY(file.endsWithNewline);
    QCOMPARE(std::uint64_t(file.rows.size()), taken);
    QCOMPARE(recorder.linesWritten(), taken);
    const QString diff = compareWithSent(file, sim.sentDataFrames());
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void RecorderTest::rawCaptureReplayed_givesTheLiveCsv() {
    QTemporaryDir dir;
    const QString liveCsv = dir.filePath(QStringLiteral("live.csv"));
    const QString capturePath = dir.filePath(QStringLiteral("live.imucap"));
    const QString replayCsv = dir.filePath(QStringLiteral("replay.csv"));
    double recordedSeconds = 0;
    {
        imusim::DeviceSim sim(silentDevice(500));
        QVERIFY(sim.start());
        Host host;
        QVERIFY(host.driver->connect(sim.slavePath(), BAUD, 8, 0, 1));
        Recorder recorder(host.feed);
        QVERIFY2(recorder.start(liveCsv, capturePath), qPrintable(recorder.errorText()));
        streamFor(sim, *host.driver, 3000);
        recorder.stop();
        recorder.waitForFinished();
        QVERIFY(recorder.chunksWritten() > 0);
    }
    imusim::Capture capture;
    std::string error;
    QVERIFY2(imusim::readCapture(capturePath.toStdString(), &capture, &error), error.c_str());
    QVERIFY(!capture.cutShort);
    QCOMPARE(capture.lineBaud, BAUD);
    recordedSeconds = double(capture.chunks.back().micros - capture.chunks.front().micros) / 1e6;
    QVERIFY(recordedSeconds > 2.5);

    imusim::CaptureReplay::Options options;
    options.startOnOpen = false;
    imusim::CaptureReplay replay(std::move(capture), options);
    QVERIFY(replay.start());
    Host host;
    QVERIFY(host.driver->connect(replay.slavePath(), BAUD, 8, 0, 1));
    Recorder recorder(host.feed);
    QVERIFY(recorder.start(replayCsv, QString()));
    QElapsedTimer played;
    played.start();
    replay.play();
    QVERIFY(QTest::qWaitFor([&] { return replay.finished(); }, 60000));
    const double playedSeconds = played.elapsed() / 1000.0;
    waitQuiet(*host.driver);
    recorder.stop();
    recorder.waitForFinished();
    QCOMPARE(replay.bytesMissed(), std::uint64_t(0));
    QVERIFY2(playedSeconds >= recordedSeconds * 0.95,  // at the recorded pace, not faster
             qPrintable(QStringLiteral("%1 s for %2 s").arg(playedSeconds).arg(recordedSeconds)));

    const CsvFile live = readCsv(liveCsv);
    const CsvFile again = readCsv(replayCsv);
    QVERIFY(live.rows.size() > 1000);
    QCOMPARE(again.header, live.header);
    QCOMPARE(again.rows.size(), live.rows.size());
    for (int i = 0; i < live.rows.size(); ++i) QCOMPARE(valuesOnly(again.rows[i]), valuesOnly(live.rows[i]));
}

void RecorderTest::stopWithoutStart_andStartTwice_areHarmless() {
    QTemporaryDir dir;
    Host host;
    Recorder recorder(host.feed);
    recorder.stop();
    QVERIFY(recorder.start(dir.filePath(QStringLiteral("a.csv")), QString()));
    QVERIFY(recorder.start(dir.filePath(QStringLiteral("b.csv")), QString()));
    QCOMPARE(recorder.csvPath(), dir.filePath(QStringLiteral("b.csv")));
    recorder.stop();
    recorder.stop();
    recorder.waitForFinished();
    QVERIFY(!recorder.isFinishing());
    for (const char* name : {"a.csv", "b.csv"})
        QCOMPARE(readCsv(dir.filePath(QLatin1String(name))).header + '\n', QByteArray::fromStdString(CsvFormat::header()));
}

// The rows name things that could hold up a reader that just opened the path: /dev/zero has no
// end, and opening a pipe for reading waits for a writer. The last row is a regular file that gets
// as far as having its content looked at.
void RecorderTest::replay_onlyRegularFiles_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder") << QStringLiteral("/tmp") << QStringLiteral("is a folder");
    QTest::newRow("a device that never ends") << QStringLiteral("/dev/zero") << QStringLiteral("a device");
    QTest::newRow("a named pipe nobody writes") << QStringLiteral("@fifo") << QStringLiteral("a named pipe");
    QTest::newRow("no such file") << QStringLiteral("/nonexistent/x.imucap")
                                  << QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::newRow("not a capture") << QStringLiteral("@text") << QStringLiteral("not a raw capture");
}

void RecorderTest::replay_onlyRegularFiles() {
    QFETCH(QString, path);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    if (path == QLatin1String("@fifo")) {
        // QFETCH made path a local variable of this call, so it can be replaced by the real path.
        path = dir.filePath(QStringLiteral("pipe"));
        QVERIFY(::mkfifo(path.toLocal8Bit().constData(), 0600) == 0);
    } else if (path == QLatin1String("@text")) {
        path = dir.filePath(QStringLiteral("x.imucap"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file object goes out of scope at the end of this branch, which flushes the text to
        // disk before readCapture() opens it.
        f.write("time,roll\n");
    }
    imusim::Capture capture;
    std::string error;
    QVERIFY(!imusim::readCapture(path.toStdString(), &capture, &error));
    const QString message = QString::fromStdString(error);
    // The message has to begin with the path, so that a user can see which file was refused.
    QVERIFY2(message.startsWith(path) && message.contains(reason), qPrintable(message));
}

QTEST_GUILESS_MAIN(RecorderTest)
#include "tst_recorder.moc"
