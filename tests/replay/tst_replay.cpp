// Recordings played back: every row comes out as it was written, a seek lands
// on the row at that time with the history before it, a damaged or foreign file
// is told and what it held up to there is still played.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "driver/imu_driver.h"
#include "record/capture_format.h"
#include "record/csv_format.h"
#include "record/mcap_writer.h"
#include "replay/recording_source.h"
#include "replay/replay_player.h"
#include "session/live_feed.h"
#include "tools/imu-sim/sim_wire.h"

namespace {
constexpr int RATE = 100;

// Row i: quaternion (i, 0, 0, 1) and, every other row, Euler angles (i, -i, 2i).
DecodedFrame rowFrame(int i) {
    DecodedFrame f;
    f.items = 1u << imu::ID_QUATERNION;
    float* q = f.values + DecodedFrame::offsetOf(imu::ID_QUATERNION);
    q[0] = float(i);
    q[3] = 1.f;
    if (i % 2 == 0) {
        f.items |= 1u << imu::ID_EULER_ANGLES;
        float* e = f.values + DecodedFrame::offsetOf(imu::ID_EULER_ANGLES);
        e[0] = float(i);
        e[1] = -float(i);
        e[2] = 2.f * float(i);
    }
    return f;
}
std::int64_t rowMicros(int i) { return std::int64_t(i) * 1000000 / RATE; }
int rowOf(const LiveSample& s) { return int(s.frame.values[DecodedFrame::offsetOf(imu::ID_QUATERNION)]); }

std::string writeCsv(const QString& dir, int rows, const std::string& tail = {}) {
    std::string text = CsvFormat::header();
    for (int i = 0; i < rows; ++i) CsvFormat::appendLine(text, rowMicros(i), rowFrame(i));
    text += tail;
    const std::string path = (dir + "/rec.csv").toStdString();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The device's own encoder; two frames per chunk, some frames split across chunks.
std::string writeCapture(const QString& dir, int rows) {
    std::string bytes;
    std::vector<std::size_t> frameEnds;
    for (int i = 0; i < rows; ++i) {
        imusim::wire::FrameBuilder b(imusim::wire::TYPE_DATA);
        const DecodedFrame f = rowFrame(i);
        b.u8(imu::ID_QUATERNION);
        for (int k = 0; k < 4; ++k) b.f32(f.values[DecodedFrame::offsetOf(imu::ID_QUATERNION) + k]);
        if (f.has(imu::ID_EULER_ANGLES)) {
            b.u8(imu::ID_EULER_ANGLES);
            for (int k = 0; k < 3; ++k) b.f32(f.values[DecodedFrame::offsetOf(imu::ID_EULER_ANGLES) + k]);
        }
        const std::vector<std::uint8_t> frame = b.finish();
        bytes.append(reinterpret_cast<const char*>(frame.data()), frame.size());
        frameEnds.push_back(bytes.size());
    }
    std::string file = CaptureFormat::header(115200);
    // Each frame read in two pieces at its own time, as a device's burst comes
    // off an adapter: frames straddle reads, and reads end inside headers.
    std::size_t begin = 0;
    for (std::size_t row = 0; row < frameEnds.size(); ++row) {
        const std::size_t split = begin + 3 + row % 7;
        for (auto [from, to] : {std::pair{begin, split}, std::pair{split, frameEnds[row]}})
            CaptureFormat::appendChunk(file, rowMicros(int(row)),
                                       reinterpret_cast<const unsigned char*>(bytes.data() + from), to - from);
        begin = frameEnds[row];
    }
    const std::string path = (dir + "/rec.imucap").toStdString();
    std::ofstream(path, std::ios::binary) << file;
    return path;
}

// Every item the messages carry, with values that differ by row.
DecodedFrame fullFrame(int i) {
    DecodedFrame f;
    for (int id : {imu::ID_ANGULAR_RATES, imu::ID_LINEAR_ACCELERATIONS, imu::ID_QUATERNION, imu::ID_PRESSURE,
                   imu::ID_COVARIANCE, imu::ID_MAGNETIC_FIELD}) {
        f.items |= 1u << id;
        for (int k = 0; k < DecodedFrame::countOf(id); ++k)
            f.values[DecodedFrame::offsetOf(id) + k] = 0.37f * float(i) + 1.25f * float(k) - 3.f + float(id);
    }
    if (i % 3 == 0) f.items &= ~(1u << imu::ID_PRESSURE);  // a field switched off now and then
    return f;
}
constexpr std::int64_t kEpochNs = 1798761600000000000;  // 2027-01-01, as the system clock stamps

// Written by the program's own writer, in chunks of 100 samples; `whole` false
// leaves the closing off, as a crash would.
std::string writeMcap(const QString& dir, int rows, bool whole = true) {
    McapWriter w;
    std::string file = w.opening();
    for (int i = 0; i < rows; ++i) {
        w.add(kEpochNs + rowMicros(i) * 1000, fullFrame(i));
        if (i % 100 == 99) {
            file += w.takeChunk();
            w.chunkWritten();
        }
    }
    if (w.hasOpenChunk()) {
        file += w.takeChunk();
        w.chunkWritten();
    }
    if (whole) file += w.closing();
    const std::string path = (dir + "/rec.mcap").toStdString();
    std::ofstream(path, std::ios::binary) << file;
    return path;
}

std::vector<LiveSample> readAll(RecordingSource& s) {
    std::vector<LiveSample> out;
    LiveSample x;
    while (s.next(x)) out.push_back(x);
    return out;
}
}  // namespace

class TestReplay : public QObject {
    Q_OBJECT
private slots:
    void csvRowsComeBackExactly() {
        QTemporaryDir dir;
        const std::string path = writeCsv(dir.path(), 500);
        QString error;
        auto src = RecordingSource::open(QString::fromStdString(path), &error);
        QVERIFY2(src, qPrintable(error));
        QCOMPARE(src->startSeconds(), 0.0);
        QCOMPARE(src->endSeconds(), 4.99);
        const auto all = readAll(*src);
        QCOMPARE(int(all.size()), 500);
        for (int i = 0; i < 500; ++i) {
            const DecodedFrame want = rowFrame(i);
            QCOMPARE(all[i].frame.items, want.items);
            QCOMPARE(all[i].timeNs, rowMicros(i) * 1000);
            for (int v = 0; v < DecodedFrame::VALUE_COUNT; ++v) QCOMPARE(all[i].frame.values[v], want.values[v]);
        }
        QVERIFY(src->problem().isEmpty());
    }

    void seekLandsOnTheRowAtThatTime_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("csv") << "csv";
        QTest::newRow("capture") << "capture";
    }
    void seekLandsOnTheRowAtThatTime() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const int rows = 3000;
        const std::string path = kind == "csv" ? writeCsv(dir.path(), rows) : writeCapture(dir.path(), rows);
        QString error;
        auto src = RecordingSource::open(QString::fromStdString(path), &error);
        QVERIFY2(src, qPrintable(error));
        for (int row : {0, 1, 777, 1500, 2999}) {
            src->seek(double(rowMicros(row)) * 1e-6);
            LiveSample s;
            QVERIFY(src->next(s));
            QCOMPARE(rowOf(s), row);
        }
        // The times the source gives (a player's position, its start) land on their rows too.
        src->seek(0);
        const std::vector<LiveSample> all = readAll(*src);
        QCOMPARE(int(all.size()), rows);
        for (int row : {0, 3, 6, 29, 1500, 2999}) {
            src->seek(double(all[std::size_t(row)].timeNs) * 1e-9);
            LiveSample s;
            QVERIFY(src->next(s));
            QCOMPARE(rowOf(s), row);
        }
        src->seek(src->startSeconds());
        LiveSample first;
        QVERIFY(src->next(first));
        QCOMPARE(rowOf(first), 0);
    }

    void damagedAndForeignFilesAreTold() {
        QTemporaryDir dir;
        QString error;
        // Cut short inside the last line: every whole row is played, then the cut is named.
        const std::string cut = writeCsv(dir.path(), 50, "0.500000,,,,,,,1.5,0");
        auto src = RecordingSource::open(QString::fromStdString(cut), &error);
        QVERIFY2(src, qPrintable(error));
        QCOMPARE(int(readAll(*src).size()), 50);
        QVERIFY(src->problem().contains("cut short"));

        const QString foreign = dir.path() + "/foreign.csv";
        std::ofstream(foreign.toStdString()) << "a,b,c\n1,2,3\n";
        QVERIFY(!RecordingSource::open(foreign, &error));
        QVERIFY(error.contains("time [s]"));

        const QString fifo = dir.path() + "/fifo";
        QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
        QVERIFY(!RecordingSource::open(fifo, &error));  // must not block
        QVERIFY(error.contains("pipe"));
        QVERIFY(!RecordingSource::open(dir.path(), &error));

        // A capture cut inside a chunk plays what it holds.
        const std::string cap = writeCapture(dir.path(), 200);
        const auto whole = QFileInfo(QString::fromStdString(cap)).size();
        QVERIFY(::truncate(cap.c_str(), whole - 5) == 0);
        auto capSrc = RecordingSource::open(QString::fromStdString(cap), &error);
        QVERIFY2(capSrc, qPrintable(error));
        QVERIFY(readAll(*capSrc).size() >= 190);
        QVERIFY(capSrc->problem().contains("inside a chunk"));
    }

    // A capture plays as the bytes played live: a frame that repeats the
    // quaternion gives two samples, and a frame held behind a false length when
    // the capture ends is still found.
    void captureGivesEverySampleTheLineHeld() {
        QTemporaryDir dir;
        const auto quaternionItem = [](imusim::wire::FrameBuilder& b, float x) {
            b.u8(imu::ID_QUATERNION).f32(x).f32(0.f).f32(0.f).f32(1.f);
        };
        imusim::wire::FrameBuilder twice(imusim::wire::TYPE_DATA);
        quaternionItem(twice, 1.f);
        quaternionItem(twice, 2.f);
        imusim::wire::FrameBuilder last(imusim::wire::TYPE_DATA);
        quaternionItem(last, 3.f);
        const std::vector<std::uint8_t> a = twice.finish();
        const std::vector<std::uint8_t> c = last.finish();
        // A start whose length claims far more than the capture holds, then a good frame.
        std::vector<std::uint8_t> held = {imusim::wire::START, imusim::wire::TYPE_DATA, 0xF0, 0x0F};
        held.insert(held.end(), c.begin(), c.end());
        std::string file = CaptureFormat::header(115200);
        CaptureFormat::appendChunk(file, 1000, a.data(), a.size());
        CaptureFormat::appendChunk(file, 2000, held.data(), held.size());
        const QString path = dir.path() + "/held.imucap";
        std::ofstream(path.toStdString(), std::ios::binary) << file;

        QString error;
        auto src = RecordingSource::open(path, &error);
        QVERIFY2(src, qPrintable(error));
        const auto all = readAll(*src);
        QCOMPARE(int(all.size()), 3);
        QCOMPARE(rowOf(all[0]), 1);
        QCOMPARE(rowOf(all[1]), 2);
        QCOMPARE(rowOf(all[2]), 3);
    }

    // What the program records as MCAP plays back as the values the device
    // sent: every item the messages carry, a switched-off field left out, a
    // seek landing on its sample, and a file without its closing still played.
    void mcapRecordingPlaysBackTheDevicesValues_data() {
        QTest::addColumn<bool>("whole");
        QTest::newRow("closed") << true;
        QTest::newRow("cut before the summary") << false;
    }
    void mcapRecordingPlaysBackTheDevicesValues() {
        QFETCH(bool, whole);
        QTemporaryDir dir;
        const int rows = 450;
        const std::string path = writeMcap(dir.path(), rows, whole);
        QString error;
        auto src = RecordingSource::open(QString::fromStdString(path), &error);
        QVERIFY2(src, qPrintable(error));
        QCOMPARE(src->startSeconds(), double(kEpochNs) * 1e-9);
        const auto all = readAll(*src);
        QCOMPARE(int(all.size()), rows);
        for (int i = 0; i < rows; ++i) {
            const DecodedFrame want = fullFrame(i);
            QCOMPARE(all[i].timeNs, kEpochNs + rowMicros(i) * 1000);
            QCOMPARE(all[i].frame.items, want.items);
            for (int v = 0; v < DecodedFrame::VALUE_COUNT; ++v)
                if (want.has(CsvFormat::columnItem(v))) QCOMPARE(all[i].frame.values[v], want.values[v]);
        }
        for (int row : {0, 99, 100, 333, 449}) {
            src->seek(double(kEpochNs + rowMicros(row) * 1000) * 1e-9);
            LiveSample s;
            QVERIFY(src->next(s));
            QCOMPARE(s.timeNs, kEpochNs + rowMicros(row) * 1000);
        }
    }

    // The player feeds every row in order while playing, a seek feeds the history
    // before the place and then the row there, and steps move by one row.
    void playerFeedsInOrderSeeksAndSteps() {
        QTemporaryDir dir;
        const std::string path = writeCsv(dir.path(), 400);
        QString error;
        LiveFeed feed;
        const auto reader = feed.addReader();
        ReplayPlayer player(RecordingSource::open(QString::fromStdString(path), &error), feed);
        QSignalSpy ended(&player, &ReplayPlayer::ended);
        player.setSpeed(8.0);
        player.play();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
        std::vector<LiveSample> got;
        feed.drain(reader, got);
        QCOMPARE(int(got.size()), 400);
        for (int i = 0; i < 400; ++i) QCOMPARE(rowOf(got[i]), i);

        got.clear();
        QSignalSpy jumped(&player, &ReplayPlayer::jumped);
        player.setHistorySeconds(0.5);
        player.seek(2.0);  // row 200
        QTRY_COMPARE(jumped.count(), 1);
        QTRY_VERIFY(std::abs(player.position() - 2.0) < 1e-9);
        feed.drain(reader, got);
        QCOMPARE(int(got.size()), 51);  // rows 150..200
        QCOMPARE(rowOf(got.front()), 150);
        QCOMPARE(rowOf(got.back()), 200);

        got.clear();
        player.stepForward();
        QTRY_VERIFY(std::abs(player.position() - 2.01) < 1e-9);
        player.stepBack();
        QTRY_VERIFY(std::abs(player.position() - 2.0) < 1e-9);
        feed.drain(reader, got);
        QCOMPARE(rowOf(got.front()), 201);
        QCOMPARE(rowOf(got.back()), 200);
        QVERIFY(!player.isPlaying());
    }
};

QTEST_GUILESS_MAIN(TestReplay)
#include "tst_replay.moc"
