#pragma once
// Records what the driver reads: decoded data frames to CSV and/or the raw bytes
// to a capture file.
//
// Threads: start, stop and the getters are called from one thread (the GUI
// thread). The driver's I/O thread only copies each frame or chunk into a buffer
// under `Buffers::lock`; a writer thread of the recorder's own swaps that buffer
// out every few tens of milliseconds, formats and writes it. `failed` is emitted
// from the writer thread, so connect it queued; the recording has then stopped
// taking data, and stop() ends it.

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include <boost/shared_ptr.hpp>

class imu;

class Recorder : public QObject {
    Q_OBJECT
public:
    explicit Recorder(boost::shared_ptr<imu> device, QObject* parent = nullptr);
    ~Recorder() override;

    // Either path may be empty, not both. False when a file cannot be created;
    // errorText() then says why and nothing is recorded.
    bool start(const QString& csvPath, const QString& capturePath);
    // Writes what is buffered and closes the files; safe when not recording.
    void stop();

    bool isRecording() const { return running; }
    std::uint64_t linesWritten() const { return lines.load(); }
    std::uint64_t chunksWritten() const { return chunks.load(); }
    qint64 elapsedMs() const;
    QString errorText() const { return error; }
    QString csvPath() const { return csvFile; }
    QString capturePath() const { return captureFile; }

signals:
    void failed(const QString& message);

private:
    struct Buffers;
    struct Files;
    void writerLoop();
    bool flush();  // writer thread; false after a write failed

    boost::shared_ptr<imu> device;
    std::shared_ptr<Buffers> buffers;
    std::unique_ptr<Files> files;
    std::thread writer;
    std::mutex wakeLock;
    std::condition_variable wake;
    bool stopRequested = false;  // under wakeLock
    bool running = false;
    std::atomic<std::uint64_t> lines{0};
    std::atomic<std::uint64_t> chunks{0};
    std::int64_t startNs = 0;
    QString error;
    QString csvFile;
    QString captureFile;
};
