#pragma once
// Records what the live feed takes in: decoded samples to CSV (or to MCAP, for a
// data file named *.mcap) and/or the raw bytes to a capture file.
//
// Threads: start, stop and the getters are called from one thread (the GUI
// thread), and none of them touches a file: opening, writing and closing happen
// on a writer thread of the recorder's own, so a stalled or dead disk never
// holds the caller. The recorder's sinks, on the feed's producer thread (the
// driver's I/O thread), only copy each sample or chunk into a buffer under
// `Buffers::lock`; the writer swaps that buffer out every few tens of
// milliseconds, formats and writes it.
//
// A failing file ends that file only (the other goes on); `failed` says why.
// When the writer falls more than bufferLimit behind, the recording stops taking
// data, still writes all it took, and says so. `failed` and `finished` are
// emitted on the caller's thread, from its event loop.

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "ros2/imu_messages.h"

class LiveFeed;

class Recorder : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t DEFAULT_BUFFER_LIMIT = std::size_t(64) << 20;

    // The feed outlives the recorder.
    explicit Recorder(LiveFeed& feed, QObject* parent = nullptr);
    ~Recorder() override;  // stops and waits until the files are complete

    // Either path may be empty, not both. False only when no file was chosen
    // (errorText() says so); a file that cannot be created is reported by
    // `failed`. A recording still finishing is waited for first.
    bool start(const QString& csvPath, const QString& capturePath);
    // Stops taking data and returns at once; the writer writes what it took,
    // closes the files and then emits `finished`. Safe when not recording.
    void stop();
    // Blocks until the writer has ended (for exit paths and tools without an
    // event loop); emits `finished` if it had not been.
    void waitForFinished();

    bool isRecording() const { return phase == Phase::Recording; }
    bool isFinishing() const { return phase == Phase::Finishing; }
    // CSV lines, or the samples of the MCAP chunks, that reached the file.
    std::uint64_t linesWritten() const { return lines.load(); }
    std::uint64_t chunksWritten() const { return chunks.load(); }
    // Samples the recording took from the feed so far (written or waiting).
    std::uint64_t framesTaken() const { return taken->load(); }
    qint64 elapsedMs() const;
    QString errorText() const { return error; }
    QString csvPath() const { return csvFile; }
    QString capturePath() const { return captureFile; }

    // Frame id and magnetic scale of an MCAP recording, from the next start().
    void setMessageOptions(ros2msg::MessageOptions options) { messageOptions = std::move(options); }
    // Bytes taken but not yet written, beyond which the recording stops.
    void setBufferLimit(std::size_t bytes) { bufferLimit = bytes; }
    // Test seam: called on the writer thread before each write to a file; a
    // test holds it to stand for a disk that has stalled.
    void setWriteGate(std::function<void()> gate) { writeGate = std::move(gate); }

signals:
    void failed(const QString& message);
    void finished();

private:
    enum class Phase { Idle, Recording, Finishing };
    struct Buffers;
    struct Files;
    void writerLoop(std::uint64_t generation);
    void openFiles();
    bool flush(bool last);  // writer thread; false once no file is left open
    bool writeMcapChunk();  // writer thread; false when the file failed and was closed
    void closeMcap();       // writer thread
    void report(const QString& message);
    void onWriterDone(std::uint64_t generation);
    void removeSink();

    LiveFeed& feed;
    int sinkId = 0;  // 0: none
    std::shared_ptr<Buffers> buffers;
    std::unique_ptr<Files> files;
    std::thread writer;
    std::mutex wakeLock;
    std::condition_variable wake;
    bool stopRequested = false;  // under wakeLock
    std::atomic<Phase> phase{Phase::Idle};
    std::uint64_t generation = 0;
    std::atomic<std::uint64_t> lines{0};
    std::atomic<std::uint64_t> chunks{0};
    std::shared_ptr<std::atomic<std::uint64_t>> taken = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::int64_t startNs = 0;
    std::size_t bufferLimit = DEFAULT_BUFFER_LIMIT;
    std::function<void()> writeGate;
    ros2msg::MessageOptions messageOptions;
    QString error;
    QString csvFile;
    QString captureFile;
};
