// Recording from the simulated device through the real driver: every frame the
// device sent becomes one line with the values it sent; bad paths and failing
// writes stop the recording with a message and leave a valid file; a raw capture
// replayed by the simulated device gives the same CSV as the live recording.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

#include <boost/make_shared.hpp>

#include "driver/ImuDriver.h"
#include "record/csv_format.h"
#include "record/recorder.h"
#include "record_support.h"
#include "tools/imu-sim/capture_replay.h"
#include "tools/imu-sim/device_sim.h"

using namespace rectest;

namespace {

constexpr std::uint32_t BAUD = 921600;

imusim::SimConfig silentDevice(std::uint16_t rate) {
    imusim::SimConfig c;
    c.settings.baudRate = BAUD;
    c.settings.dataRate = rate;
    c.settings.outputs = 0;  // quiet until the test opens the tap
    c.factory = c.settings;
    c.fieldNoise = 2.0;      // values that differ from frame to frame
    return c;
}

struct Host {
    boost::shared_ptr<imu> driver = boost::make_shared<imu>();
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
    waitQuiet(d);
}

QString valuesOnly(const QList<QByteArray>& row) {
    return QString::fromLatin1(row.mid(1).join(','));
}

}  // namespace

class RecorderTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void everyFrame_oneLineWithTheSentValues_data();
    void everyFrame_oneLineWithTheSentValues();
    void unwritablePath_refusesWithMessage_data();
    void unwritablePath_refusesWithMessage();
    void fileStopsTakingData_recordingStopsFileStaysValid();
    void rawCaptureReplayed_givesTheLiveCsv();
    void stopWithoutStart_andStartTwice_areHarmless();

private:
    QTranslator turkish;
};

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
    Recorder recorder(host.driver);
    const QString csv = dir.filePath(QStringLiteral("data.csv"));
    QVERIFY2(recorder.start(csv, QString()), qPrintable(recorder.errorText()));
    QVERIFY(recorder.isRecording());

    sim.keepSentFrames(true);
    const std::uint64_t sentBefore = sim.dataFramesSent();
    streamFor(sim, *host.driver, 10000);
    const std::uint64_t sent = sim.dataFramesSent() - sentBefore;
    const auto frames = sim.sentDataFrames();
    QVERIFY(recorder.elapsedMs() >= 10000);
    recorder.stop();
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
    QVERIFY(lastTime > 9.0);
}

void RecorderTest::unwritablePath_refusesWithMessage_data() {
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QString>("capture");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no such folder") << QStringLiteral("/nonexistent/folder/data.csv") << QString()
                                    << QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::newRow("a folder") << QStringLiteral("/tmp") << QString() << QString::fromLocal8Bit(std::strerror(EISDIR));
    QTest::newRow("full disk") << QStringLiteral("/dev/full") << QString() << QString::fromLocal8Bit(std::strerror(ENOSPC));
    QTest::newRow("capture in no such folder") << QString() << QStringLiteral("/nonexistent/raw.imucap")
                                               << QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::newRow("no file at all") << QString() << QString() << QStringLiteral("No file");
}

void RecorderTest::unwritablePath_refusesWithMessage() {
    QFETCH(QString, csv);
    QFETCH(QString, capture);
    QFETCH(QString, reason);
    Host host;
    Recorder recorder(host.driver);
    QVERIFY(!recorder.start(csv, capture));
    QVERIFY(!recorder.isRecording());
    QVERIFY2(recorder.errorText().contains(reason), qPrintable(recorder.errorText()));
    recorder.stop();
}

// A file size limit makes the file refuse more data mid-recording, as a full
// disk does (EFBIG in place of ENOSPC), without needing a small filesystem.
void RecorderTest::fileStopsTakingData_recordingStopsFileStaysValid() {
    QTemporaryDir dir;
    imusim::DeviceSim sim(silentDevice(1000));
    QVERIFY(sim.start());
    Host host;
    QVERIFY(host.driver->connect(sim.slavePath(), BAUD, 8, 0, 1));
    Recorder recorder(host.driver);
    QStringList failures;  // the signal comes from the writer thread
    QObject context;
    connect(&recorder, &Recorder::failed, &context, [&](const QString& m) { failures.append(m); },
            Qt::QueuedConnection);
    const QString csv = dir.filePath(QStringLiteral("data.csv"));

    constexpr rlim_t LIMIT = 100 * 1000 + 7;  // not on a line boundary
    rlimit old{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = LIMIT;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    const bool started = recorder.start(csv, QString());
    if (started) {
        sim.setOutputs(ALL_OUTPUTS);
        [[maybe_unused]] const bool came = QTest::qWaitFor([&] { return !failures.isEmpty(); }, 20000);
        sim.setOutputs(0);
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY2(started, qPrintable(recorder.errorText()));

    QCOMPARE(failures.size(), 1);
    const QString message = failures.first();
    QVERIFY2(message.contains(csv) && message.contains(QString::fromLocal8Bit(std::strerror(EFBIG))),
             qPrintable(message));
    const std::uint64_t lines = recorder.linesWritten();
    QTest::qWait(300);  // nothing more is taken after the failure
    QCOMPARE(recorder.linesWritten(), lines);
    recorder.stop();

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
        Recorder recorder(host.driver);
        QVERIFY2(recorder.start(liveCsv, capturePath), qPrintable(recorder.errorText()));
        streamFor(sim, *host.driver, 3000);
        recorder.stop();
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
    Recorder recorder(host.driver);
    QVERIFY(recorder.start(replayCsv, QString()));
    QElapsedTimer played;
    played.start();
    replay.play();
    QVERIFY(QTest::qWaitFor([&] { return replay.finished(); }, 60000));
    const double playedSeconds = played.elapsed() / 1000.0;
    waitQuiet(*host.driver);
    recorder.stop();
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
    Recorder recorder(host.driver);
    recorder.stop();
    QVERIFY(recorder.start(dir.filePath(QStringLiteral("a.csv")), QString()));
    QVERIFY(recorder.start(dir.filePath(QStringLiteral("b.csv")), QString()));
    QCOMPARE(recorder.csvPath(), dir.filePath(QStringLiteral("b.csv")));
    recorder.stop();
    recorder.stop();
    QCOMPARE(readCsv(dir.filePath(QStringLiteral("a.csv"))).header + '\n', QByteArray::fromStdString(CsvFormat::header()));
}

QTEST_GUILESS_MAIN(RecorderTest)
#include "tst_recorder.moc"
