#include "recorder.h"

#include <pthread.h>

#include <chrono>
#include <string>
#include <vector>

#include "driver/ImuDriver.h"
#include "record/capture_format.h"
#include "record/csv_format.h"
#include "record/record_file.h"

namespace {

constexpr std::size_t RESERVED_FRAMES = 4096;
constexpr std::size_t RESERVED_CAPTURE_BYTES = 1 << 20;
constexpr auto WRITE_INTERVAL = std::chrono::milliseconds(50);

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct TimedFrame {
    std::int64_t micros;
    DecodedFrame frame;
};

}  // namespace

// Filled by the I/O thread's taps, swapped out by the writer; both under `lock`.
struct Recorder::Buffers {
    std::mutex lock;
    std::int64_t startNs = 0;
    std::atomic<bool> accepting{true};
    std::vector<TimedFrame> frames;
    std::string captureBytes;
    std::vector<std::size_t> captureEnds;

    std::int64_t micros() const { return (nowNs() - startNs) / 1000; }
};

// Writer thread only, between start() and the join in stop().
struct Recorder::Files {
    RecordFile csv;
    RecordFile capture;
    bool wantCsv = false;
    bool wantCapture = false;
    std::vector<TimedFrame> frames;
    std::string captureBytes;
    std::vector<std::size_t> captureEnds;
    std::string text;
    std::vector<std::size_t> lineEnds;
};

Recorder::Recorder(boost::shared_ptr<imu> dev, QObject* parent) : QObject(parent), device(std::move(dev)) {}

Recorder::~Recorder() { stop(); }

bool Recorder::start(const QString& csvPath, const QString& capturePath) {
    stop();
    error.clear();
    if (csvPath.isEmpty() && capturePath.isEmpty()) {
        error = tr("No file was chosen.");
        return false;
    }
    auto f = std::make_unique<Files>();
    std::string why;
    f->wantCsv = !csvPath.isEmpty();
    f->wantCapture = !capturePath.isEmpty();
    if (f->wantCsv && !f->csv.open(csvPath.toStdString(), &why)) {
        error = tr("The file %1 could not be created: %2.").arg(csvPath, QString::fromLocal8Bit(why.c_str()));
        return false;
    }
    if (f->wantCapture && !f->capture.open(capturePath.toStdString(), &why)) {
        error = tr("The file %1 could not be created: %2.").arg(capturePath, QString::fromLocal8Bit(why.c_str()));
        return false;
    }
    const std::string csvHeader = CsvFormat::header();
    const std::string captureHeader = CaptureFormat::header(device->getLineBaudRate());
    if ((f->wantCsv && !f->csv.append(csvHeader, {csvHeader.size()}, &why)) ||
        (f->wantCapture && !f->capture.append(captureHeader, {captureHeader.size()}, &why))) {
        error = tr("The recording could not be written: %1.").arg(QString::fromLocal8Bit(why.c_str()));
        return false;
    }
    f->frames.reserve(RESERVED_FRAMES);
    f->captureBytes.reserve(RESERVED_CAPTURE_BYTES);

    auto b = std::make_shared<Buffers>();
    b->frames.reserve(RESERVED_FRAMES);
    b->captureBytes.reserve(RESERVED_CAPTURE_BYTES);
    startNs = nowNs();
    b->startNs = startNs;
    buffers = b;
    files = std::move(f);
    lines = 0;
    chunks = 0;
    csvFile = csvPath;
    captureFile = capturePath;
    stopRequested = false;
    running = true;
    writer = std::thread(&Recorder::writerLoop, this);

    imu::FrameTap frameTap;
    imu::ChunkTap chunkTap;
    if (files->wantCsv) {
        frameTap = [b](const DecodedFrame& frame) {
            if (!b->accepting.load(std::memory_order_relaxed)) return;
            const std::int64_t t = b->micros();
            std::lock_guard<std::mutex> guard(b->lock);
            b->frames.push_back({t, frame});
        };
    }
    if (files->wantCapture) {
        chunkTap = [b](const unsigned char* bytes, std::size_t n) {
            if (!b->accepting.load(std::memory_order_relaxed)) return;
            const std::int64_t t = b->micros();
            std::lock_guard<std::mutex> guard(b->lock);
            CaptureFormat::appendChunk(b->captureBytes, t, bytes, n);
            b->captureEnds.push_back(b->captureBytes.size());
        };
    }
    device->setRecordingTaps(std::move(frameTap), std::move(chunkTap));
    return true;
}

void Recorder::stop() {
    if (!running) return;
    // No tap runs once this returns; the writer then drains what is left.
    device->setRecordingTaps({}, {});
    {
        std::lock_guard<std::mutex> guard(wakeLock);
        stopRequested = true;
    }
    wake.notify_all();
    if (writer.joinable()) writer.join();
    files.reset();
    buffers.reset();
    running = false;
}

qint64 Recorder::elapsedMs() const {
    if (!running) return 0;
    return (nowNs() - startNs) / 1000000;
}

void Recorder::writerLoop() {
    pthread_setname_np(pthread_self(), "imu-record");  // for top -H and the benchmark
    for (;;) {
        bool last;
        {
            std::unique_lock<std::mutex> guard(wakeLock);
            wake.wait_for(guard, WRITE_INTERVAL, [this] { return stopRequested; });
            last = stopRequested;
        }
        if (!flush()) {
            buffers->accepting = false;
            return;
        }
        if (last) return;
    }
}

bool Recorder::flush() {
    Files& f = *files;
    {
        std::lock_guard<std::mutex> guard(buffers->lock);
        f.frames.swap(buffers->frames);
        f.captureBytes.swap(buffers->captureBytes);
        f.captureEnds.swap(buffers->captureEnds);
    }
    std::string why;
    bool ok = true;
    QString failedPath;
    if (f.wantCsv && !f.frames.empty()) {
        f.text.clear();
        f.lineEnds.clear();
        for (const TimedFrame& t : f.frames) {
            CsvFormat::appendLine(f.text, t.micros, t.frame);
            f.lineEnds.push_back(f.text.size());
        }
        const std::uint64_t count = f.frames.size();
        f.frames.clear();
        if (f.csv.append(f.text, f.lineEnds, &why)) {
            lines += count;
        } else {
            lines += f.csv.keptRecords();
            ok = false;
            failedPath = csvFile;
        }
    }
    if (ok && f.wantCapture && !f.captureBytes.empty()) {
        const std::uint64_t count = f.captureEnds.size();
        if (f.capture.append(f.captureBytes, f.captureEnds, &why)) {
            chunks += count;
        } else {
            chunks += f.capture.keptRecords();
            ok = false;
            failedPath = captureFile;
        }
    }
    f.captureBytes.clear();
    f.captureEnds.clear();
    if (!ok) {
        emit failed(tr("Recording stopped: writing %1 failed (%2). The file holds every complete "
                       "line written before the failure.")
                        .arg(failedPath, QString::fromLocal8Bit(why.c_str())));
    }
    return ok;
}
