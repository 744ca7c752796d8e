/*
 * Carries samples and raw bytes from the live feed's thread to disk through two sets of buffers.
 * The sinks registered in start() append to Buffers under its lock, and flush() on the writer
 * thread swaps those vectors for the emptied ones in Files, so formatting and writing happen
 * outside the lock. stop() removes the sink before it raises stopRequested, which is why the
 * writer's last flush finds everything that was taken. The writer ends by queueing onWriterDone(),
 * which joins it and frees both sets; errors go the same way through report().
 */
#include "recorder.h"

#include <pthread.h>

#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "record/capture_format.h"
#include "record/csv_format.h"
#include "record/mcap_writer.h"
#include "record/record_file.h"
#include "session/live_feed.h"

namespace {

constexpr std::size_t RESERVED_FRAMES = 4096;
constexpr std::size_t RESERVED_CAPTURE_BYTES = 1 << 20;
constexpr auto WRITE_INTERVAL = std::chrono::milliseconds(50);
// An MCAP chunk is written once it holds this much, or is this old: at most a
// second of data waits in memory, and an hour at 1000 Hz stays a few thousand chunks.
constexpr std::size_t MCAP_CHUNK_BYTES = 256 * 1024;
constexpr auto MCAP_CHUNK_AGE = std::chrono::seconds(1);

// 3725000000 gives s = 3725 and the text 01:02:05. The fraction of a second is dropped, and the
// hours simply grow wider after 99.
QString clockText(std::int64_t micros) {
    const qint64 s = micros / 1000000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString local(const std::string& text) { return QString::fromLocal8Bit(text.c_str()); }

// The clock the feed stamps its samples with.
std::int64_t nowNs() { return LiveFeed::steadyNowNs(); }

struct TimedFrame {
    std::int64_t micros;
    std::int64_t stampNs;  // system clock, never decreasing: the MCAP log time
    DecodedFrame frame;
};

bool isMcapPath(const QString& path) { return path.endsWith(QLatin1String(".mcap"), Qt::CaseInsensitive); }

}  // namespace

// Filled by the feed's sinks, swapped out by the writer; both under `lock`.
// The flags let the sinks stop taking what no file will write.
struct Recorder::Buffers {
    std::mutex lock;
    std::int64_t startNs = 0;
    std::size_t limit = 0;
    // Atomic because the writer clears them without `lock` when a file fails, while the sinks read
    // them once before locking, as a cheap way out, and again after.
    std::atomic<bool> takeFrames{false};
    std::atomic<bool> takeChunks{false};
    std::vector<TimedFrame> frames;
    std::string captureBytes;
    std::vector<std::size_t> captureEnds;
    bool overflowed = false;        // under lock
    std::int64_t overflowMicros = 0;  // under lock

    // A sample stamped just before the start can reach a sink just after it.
    std::int64_t micros(std::int64_t timeNs) const { return std::max<std::int64_t>(0, timeNs - startNs) / 1000; }
    std::size_t pendingBytes() const {
        return frames.size() * sizeof(TimedFrame) + captureBytes.size() + captureEnds.size() * sizeof(std::size_t);
    }
    // Under lock: true when `more` bytes still fit; else the recording stops here.
    bool fits(std::size_t more, std::int64_t t) {
        // Stays refused even after a flush has made room, so the recording ends at one point
        // instead of going on after a gap.
        if (overflowed) return false;
        // With a limit of 1000 and 960 bytes pending, 40 more are taken and 41 end the recording.
        if (pendingBytes() + more <= limit) return true;
        overflowed = true;
        overflowMicros = t;
        // Both streams stop together, whichever of them hit the limit, so that neither file runs
        // on past overflowMicros.
        takeFrames = false;
        takeChunks = false;
        return false;
    }
};

// Writer thread only, between start() and the end of writerLoop().
struct Recorder::Files {
    RecordFile csv;
    RecordFile capture;
    std::string csvPath;
    std::string capturePath;
    std::uint32_t lineBaud = 0;
    std::function<void()> gate;
    std::vector<TimedFrame> frames;
    std::string captureBytes;
    std::vector<std::size_t> captureEnds;
    std::string text;
    std::vector<std::size_t> lineEnds;
    bool mcap = false;  // the data file is MCAP, not CSV
    McapWriter mcapWriter;
    std::chrono::steady_clock::time_point chunkOpened;
};

Recorder::Recorder(LiveFeed& f, QObject* parent) : QObject(parent), feed(f) {}

Recorder::~Recorder() {
    blockSignals(true);  // whoever listened may be half gone
    stop();
    waitForFinished();
}

bool Recorder::start(const QString& csvPath, const QString& capturePath) {
    // Joins the writer of an earlier recording and emits its finished() first; assigning to
    // `writer` further down while it is still joinable would end the program.
    stop();
    waitForFinished();
    error.clear();
    if (csvPath.isEmpty() && capturePath.isEmpty()) {
        error = tr("No file was chosen.");
        return false;
    }
    RecordFile::ignoreFileSizeSignal();
    auto f = std::make_unique<Files>();
    f->csvPath = csvPath.toStdString();
    f->capturePath = capturePath.toStdString();
    f->mcap = isMcapPath(csvPath);
    f->mcapWriter = McapWriter(messageOptions);
    f->lineBaud = feed.counts().lineBaud;
    f->gate = writeGate;
    f->frames.reserve(RESERVED_FRAMES);
    f->captureBytes.reserve(RESERVED_CAPTURE_BYTES);

    auto b = std::make_shared<Buffers>();
    b->frames.reserve(RESERVED_FRAMES);
    b->captureBytes.reserve(RESERVED_CAPTURE_BYTES);
    b->limit = bufferLimit;
    b->takeFrames = !csvPath.isEmpty();
    b->takeChunks = !capturePath.isEmpty();
    startNs = nowNs();
    b->startNs = startNs;
    buffers = b;
    files = std::move(f);
    lines = 0;
    chunks = 0;
    taken = std::make_shared<std::atomic<std::uint64_t>>(0);
    csvFile = csvPath;
    captureFile = capturePath;
    stopRequested = false;
    phase = Phase::Recording;
    // Tells a late onWriterDone() of an earlier recording from the current one: a call queued by
    // recording 1 that arrives during recording 2 is ignored instead of blocking in join().
    ++generation;
    // Everything the writer reads must be set before this line, as starting the thread is what
    // makes it visible there; stopRequested can be reset above without wakeLock because no writer
    // runs yet.
    writer = std::thread(&Recorder::writerLoop, this, generation);

    // Data that comes while the writer opens the files waits in the buffer.
    LiveFeed::SampleSink onSample;
    LiveFeed::ByteSink onBytes;
    if (!csvPath.isEmpty()) {
        onSample = [b, count = taken](const LiveSample& sample) {
            if (!b->takeFrames.load(std::memory_order_relaxed)) return;
            const std::int64_t t = b->micros(sample.timeNs);
            std::lock_guard<std::mutex> guard(b->lock);
            // The flag may have dropped between the first look and the lock, when the writer lost
            // the file or the other sink overflowed.
            if (!b->takeFrames || !b->fits(sizeof(TimedFrame), t)) return;
            b->frames.push_back({t, sample.stampNs, sample.frame});
            ++*count;
        };
    }
    if (!capturePath.isEmpty()) {
        onBytes = [b](std::int64_t timeNs, const unsigned char* bytes, std::size_t n) {
            if (!b->takeChunks.load(std::memory_order_relaxed)) return;
            const std::int64_t t = b->micros(timeNs);
            std::lock_guard<std::mutex> guard(b->lock);
            if (!b->takeChunks || !b->fits(CaptureFormat::RECORD_HEADER_BYTES + n + sizeof(std::size_t), t)) return;
            CaptureFormat::appendChunk(b->captureBytes, t, bytes, n);
            b->captureEnds.push_back(b->captureBytes.size());
        };
    }
    sinkId = feed.addSink(std::move(onSample), std::move(onBytes));
    return true;
}

void Recorder::removeSink() {
    if (sinkId == 0) return;
    feed.removeSink(sinkId);
    sinkId = 0;
}

void Recorder::stop() {
    if (phase != Phase::Recording) return;
    // No sink runs once this returns; the writer then drains what is left.
    removeSink();
    {
        // The writer tests the flag under the same lock, so the notify cannot fall between its
        // test and its sleep, which would cost a full WRITE_INTERVAL.
        std::lock_guard<std::mutex> guard(wakeLock);
        stopRequested = true;
    }
    wake.notify_all();
    phase = Phase::Finishing;
}

void Recorder::waitForFinished() { onWriterDone(generation); }

void Recorder::onWriterDone(std::uint64_t which) {
    // waitForFinished() and the writer's queued call can both arrive for one recording; the first
    // joins and emits, the second finds nothing to join.
    if (which != generation || !writer.joinable()) return;
    writer.join();
    // The writer may have ended on its own (every file failed): take the sinks away.
    if (phase == Phase::Recording) removeSink();
    files.reset();
    buffers.reset();
    // Set before the signal, so a slot that calls start() finds the recorder idle.
    phase = Phase::Idle;
    emit finished();
}

qint64 Recorder::elapsedMs() const {
    if (phase != Phase::Recording) return 0;
    return (nowNs() - startNs) / 1000000;
}

// From the writer thread: delivered on the recorder's thread, or dropped with
// the recorder (its destructor joins the writer first, so `this` is alive here).
void Recorder::report(const QString& message) {
    QMetaObject::invokeMethod(this, [this, message] { emit failed(message); }, Qt::QueuedConnection);
}

// Opens both files before emptying either, because the check for one shared file has to come while
// its old content is still intact. A file that fails clears its own flag, so its sink stops
// collecting while the other goes on.
void Recorder::openFiles() {
    Files& f = *files;
    const auto openOne = [this](RecordFile& file, const std::string& path, std::atomic<bool>& take) {
        const int problem = file.open(path);
        if (problem == 0) return;
        take = false;
        const QString name = QString::fromStdString(path);
        if (problem == RecordFile::NOT_REGULAR)
            report(tr("The file %1 could not be created: it is a named pipe, a device or a socket, "
                      "not a regular file.").arg(name));
        else
            report(tr("The file %1 could not be created: %2.").arg(name, local(std::strerror(problem))));
    };
    if (!f.csvPath.empty()) openOne(f.csv, f.csvPath, buffers->takeFrames);
    if (!f.capturePath.empty()) openOne(f.capture, f.capturePath, buffers->takeChunks);
    if (f.csv.sameFileAs(f.capture)) {
        // Both streams in one file would make both unusable; nothing was emptied yet.
        buffers->takeFrames = false;
        buffers->takeChunks = false;
        f.csv.close();
        f.capture.close();
        report(tr("The CSV file and the raw capture are the same file (%1); choose two files.")
                   .arg(QString::fromStdString(f.capturePath)));
        // With both files closed the first flush() returns false, which ends the writer loop.
        return;
    }
    std::string why;
    const auto begin = [&](RecordFile& file, const std::string& header, const std::string& path,
                           std::atomic<bool>& take) {
        if (!file.isOpen()) return;
        if (f.gate) f.gate();
        if (file.truncate(&why) && file.append(header, {header.size()}, &why)) return;
        // Needed for MCAP, where holdAfterFailure() keeps the file open after a failed append.
        file.close();
        take = false;
        report(tr("The recording could not be written to %1: %2.")
                   .arg(QString::fromStdString(path), local(why)));
    };
    f.csv.holdAfterFailure(f.mcap);
    begin(f.csv, f.mcap ? f.mcapWriter.opening() : CsvFormat::header(), f.csvPath, buffers->takeFrames);
    f.chunkOpened = std::chrono::steady_clock::now();
    begin(f.capture, CaptureFormat::header(f.lineBaud), f.capturePath, buffers->takeChunks);
}

void Recorder::writerLoop(std::uint64_t which) {
    pthread_setname_np(pthread_self(), "imu-record");  // for top -H and the benchmark
    openFiles();
    for (bool last = false; !last;) {
        {
            std::unique_lock<std::mutex> guard(wakeLock);
            wake.wait_for(guard, WRITE_INTERVAL, [this] { return stopRequested; });
            // Read before the flush, not after: a stop that comes during a flush gets one more
            // round, so nothing taken in between is left behind.
            last = stopRequested;
        }
        if (!flush(last)) last = true;
    }
    if (files->mcap) closeMcap();
    files->csv.close();
    files->capture.close();
    // Queued because onWriterDone() joins this thread, which cannot join itself.
    QMetaObject::invokeMethod(this, [this, which] { onWriterDone(which); }, Qt::QueuedConnection);
}

void Recorder::closeMcap() {
    Files& f = *files;
    if (!f.csv.isOpen()) return;
    std::string why;
    if (f.gate) f.gate();
    if (!f.csv.seal(f.mcapWriter.closing(), f.mcapWriter.bareClosing(), &why))
        report(tr("The recording %1 could not be closed (%2). It holds every complete chunk written before.")
                   .arg(QString::fromStdString(f.csvPath), local(why)));
}

// Each takeChunk() is answered by chunkWritten() or chunkLost(), depending on whether the chunk
// reached the file. `lines` is taken over from the MCAP writer's own count, so it moves by whole
// chunks.
bool Recorder::writeMcapChunk() {
    Files& f = *files;
    const std::string block = f.mcapWriter.takeChunk();
    f.chunkOpened = std::chrono::steady_clock::now();
    std::string why;
    if (f.gate) f.gate();
    // Room for the chunk and for the closing after it, so that the file can always be closed.
    if (f.csv.reserve(block.size() + f.mcapWriter.closingSize(), &why) && f.csv.append(block, {block.size()}, &why)) {
        f.mcapWriter.chunkWritten();
        lines = f.mcapWriter.samplesWritten();
        return true;
    }
    // Comes before closeMcap(), so that closing() is built with the chunk already given up.
    f.mcapWriter.chunkLost();
    buffers->takeFrames = false;
    report(tr("Recording to %1 stopped: writing failed (%2). The file holds every complete chunk written "
              "before the failure.")
               .arg(QString::fromStdString(f.csvPath), local(why)));
    closeMcap();
    return false;
}

// One round of the writer: swap, then the data file, then the capture file, then the verdict
// whether to go on. Each file is tested on its own, so a failure of the first does not keep the
// second from being written.
bool Recorder::flush(bool last) {
    Files& f = *files;
    bool overflowed = false;
    std::int64_t overflowMicros = 0;
    {
        // Held only for three swaps, however much data waits, so the feed's thread is barely
        // delayed. overflowed is read under the same lock, so if it is set, the swapped data is
        // the last there will be.
        std::lock_guard<std::mutex> guard(buffers->lock);
        f.frames.swap(buffers->frames);
        f.captureBytes.swap(buffers->captureBytes);
        f.captureEnds.swap(buffers->captureEnds);
        overflowed = buffers->overflowed;
        overflowMicros = buffers->overflowMicros;
    }
    std::string why;
    if (f.mcap && f.csv.isOpen()) {
        for (const TimedFrame& t : f.frames) f.mcapWriter.add(t.stampNs, t.frame);
        const bool due = f.mcapWriter.openChunkBytes() >= MCAP_CHUNK_BYTES ||
                         std::chrono::steady_clock::now() - f.chunkOpened >= MCAP_CHUNK_AGE;
        if (f.mcapWriter.hasOpenChunk() && (last || overflowed || due)) writeMcapChunk();
    } else if (f.csv.isOpen() && !f.frames.empty()) {
        f.text.clear();
        f.lineEnds.clear();
        for (const TimedFrame& t : f.frames) {
            CsvFormat::appendLine(f.text, t.micros, t.frame);
            // Lines of 40 and 42 bytes give the ends 40 and 82; after a failed write append() can
            // then tell how many whole lines stayed.
            f.lineEnds.push_back(f.text.size());
        }
        if (f.gate) f.gate();
        if (f.csv.append(f.text, f.lineEnds, &why)) {
            lines += f.frames.size();
        } else {
            lines += f.csv.keptRecords();
            buffers->takeFrames = false;
            report(tr("Recording to %1 stopped: writing failed (%2). The file holds every complete "
                      "line written before the failure.")
                       .arg(QString::fromStdString(f.csvPath), local(why)));
        }
    }
    // Also needed when no data file is open, or the next swap would hand old frames back to the
    // sinks.
    f.frames.clear();
    if (f.capture.isOpen() && !f.captureBytes.empty()) {
        if (f.gate) f.gate();
        if (f.capture.append(f.captureBytes, f.captureEnds, &why)) {
            chunks += f.captureEnds.size();
        } else {
            chunks += f.capture.keptRecords();
            buffers->takeChunks = false;
            report(tr("Recording to %1 stopped: writing failed (%2). The file holds every complete "
                      "chunk written before the failure.")
                       .arg(QString::fromStdString(f.capturePath), local(why)));
        }
    }
    f.captureBytes.clear();
    f.captureEnds.clear();
    if (overflowed) {
        // Everything taken before the bound was hit is written now.
        report(tr("The disk does not keep up; the recording stopped at %1. The files hold every "
                  "line up to there.").arg(clockText(overflowMicros)));
        return false;
    }
    return f.csv.isOpen() || f.capture.isOpen();
}
