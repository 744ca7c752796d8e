#pragma once
// The one owner of the conversation with the device. Requests return at once with
// a ticket; the session runs them one at a time, in order, on its own thread (the
// driver's commands block their caller, and that caller is never the GUI thread),
// bounds each step in time and tells the outcome by finished(). Cancel ends the
// command in progress at its next pause.
//
// Threads: construct, request, cancel and connect to the signals on one thread
// (the GUI thread); stepStarted and finished are emitted there.

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include "device_task.h"

class DriverFeed;
class LiveFeed;
class imu;
class PauseClock;

class DeviceSession : public QObject {
    Q_OBJECT
public:
    // clock: what the probe's settle and silence are measured on, and the driver's
    // pauses (and so every request's bound) too; the steady clock when null.
    explicit DeviceSession(boost::shared_ptr<imu> driver, QObject* parent = nullptr,
                           std::shared_ptr<PauseClock> clock = nullptr);
    // With a driver of its own, started here and stopped by shutdown().
    explicit DeviceSession(QObject* parent, std::shared_ptr<PauseClock> clock = nullptr);
    ~DeviceSession() override;

    // Everything the driver reads, for every reader of the stream; it lives as
    // long as the session.
    LiveFeed& feed() const { return *liveFeed; }

    quint64 readSettings();
    // Data rate, baud rate when it differs from the line's, outputs, then flash.
    quint64 writeSettings(SettingsChange change);
    quint64 revertToFactory();
    quint64 setOutputs(unsigned short mask);
    quint64 setDataRate(unsigned short hz);
    quint64 setZeroThreshold(float threshold);
    quint64 saveToFlash();
    quint64 changeBaud(unsigned int baud);
    quint64 startCalibration();
    quint64 stopCalibration();
    quint64 calibrationDataSize();
    quint64 calibrationBlock(unsigned int first, unsigned int second);
    quint64 applyCalibration(std::array<float, 3> bias, std::array<float, 9> matrix);
    // Every speed the Settings dialog can set, the device's default first.
    static const std::vector<int>& candidateRates();
    // A rate is given up once this many bytes came without one frame passing its
    // checksum: two of the longest data frames the device sends, and the rest of
    // one cut in half by the open.
    static constexpr int PROBE_GARBAGE_BYTES = 320;
    // ... or when no byte at all came for this long.
    static constexpr int PROBE_SILENCE_MS = 2000;

    // Opens path: the rate that last worked for it first (0 for none), then the
    // candidates. One request; stepStarted tells each rate as it is tried.
    quint64 connectDevice(const QString& path, int rememberedRate = 0);
    // Closes any open connection, then opens path at each rate in turn until a
    // checksum-valid frame arrives (see PROBE_GARBAGE_BYTES; silenceMs bounds
    // the wait for a first byte).
    quint64 probe(const QString& path, std::vector<int> rates, int silenceMs = PROBE_SILENCE_MS);
    // Everything queued and running ends Cancelled, then the port is closed. A
    // request made after it runs as soon as the port is closed.
    quint64 disconnectDevice();
    // Read the settings, then add the raw magnetic field to the outputs; the
    // reply's savedOutputs is the selection to restore afterwards.
    quint64 openCalibration();

    // The most recorded bytes believed: 1 MiB, about 87 000 samples or a quarter of
    // an hour at 100 Hz, far beyond any device's sample memory. A larger size is a
    // garbled reply (0xFFFFFFFF would be 33 million block requests).
    static constexpr unsigned int MAX_RECORDING_BYTES = 1u << 20;
    // The samples the device recorded: read the settings (fallbackOutputs when
    // they do not come), stream off, the size, each block, then the outputs back.
    // A failed block is skipped; a serial error or a loss ends it at once, and so
    // does a cancel, which leaves the outputs to the caller. The reply carries
    // every sample read, dataSize, and complete when every block was asked for.
    quint64 downloadRecording(unsigned short fallbackOutputs);

    // A queued request is dropped, the running one ends within a pause; either way
    // finished() reports it Cancelled. Unknown or finished tickets are ignored.
    void cancel(quint64 ticket);
    void cancelAll();
    // Nothing queued, running or waiting to be reported.
    bool isIdle() const { return undelivered == 0; }
    // Cancels everything, joins the thread and closes the port (and stops a
    // driver of its own); nothing is reported afterwards.
    void shutdown();

    // Completions of the driver's read chain; lets tests see that a device that
    // is gone costs no reads.
    std::uint64_t readCompletions() const;

    // The output selection last asked for, when the device went away before it
    // was written: a device that comes back still has the one before.
    bool outputsLeftUnwritten() const { return outputsUnwritten; }
    unsigned short unwrittenOutputs() const { return wantedOutputs; }

    // The magnetometer correction this session last wrote and the device echoed
    // (offset and matrix in wire order) since the last probe; the device cannot
    // be asked for it.
    bool hasAppliedCorrection() const { return correctionApplied; }
    std::array<float, 3> appliedOffset() const { return appliedCorrectionOffset; }
    std::array<float, 9> appliedMatrix() const { return appliedCorrectionMatrix; }
    // The zero threshold the device confirmed to this session since the last
    // probe, if any; the device cannot be asked for it either.
    std::optional<float> confirmedZeroThreshold() const { return zeroThresholdConfirmed; }

signals:
    // A request's step began waiting for the device (detail: the probe's rate).
    void stepStarted(quint64 ticket, DeviceTask task, int detail);
    void finished(const SessionReply& reply);
    // The driver's news that the device is gone, relayed once per loss.
    void deviceLost(const QString& reason);
    // The device's output selection, as a read reported it or a write set it.
    void outputsKnown(unsigned short mask);
    // A download's progress: the size the device gave (answered: it did), then
    // each block as it is read.
    void recordingSize(quint64 ticket, unsigned int bytes, bool answered);
    void recordingBlock(quint64 ticket, unsigned int first, bool ok);

private:
    using Body = std::function<void(SessionReply&)>;
    struct Job {
        quint64 ticket;
        Body body;
    };
    quint64 enqueue(DeviceTask task, Body body);
    quint64 single(DeviceTask task, std::function<bool(imu&, SessionReply&)> command);
    void run();
    void runJob(Job& job);
    bool step(SessionReply& reply, DeviceTask task, int detail,
              const std::function<bool(imu&)>& command);
    bool cancelRequested();
    void probeRates(SessionReply& reply, const std::string& path, const std::vector<int>& rates,
                    int silenceMs);
    bool listenAtRate(int silenceMs);
    // Waits ms on the clock, or until a cancel or a loss; false after either.
    bool pause(int ms);
    void wakePauses();
    void deliver(const SessionReply& reply);
    void wantOutputs(quint64 ticket, unsigned short mask);

    boost::shared_ptr<imu> driver;
    std::shared_ptr<PauseClock> clock;
    boost::mutex pauseLock;
    boost::condition_variable pauseWake;
    bool ownsDriver = false;
    std::unique_ptr<LiveFeed> liveFeed;
    std::unique_ptr<DriverFeed> driverFeed;  // after the feed: its taps end first
    std::thread worker;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> queue;  // under lock
    quint64 running = 0;    // under lock
    bool runningCancelled = false;  // under lock
    bool ending = false;            // under lock
    std::atomic<bool> lost{false};  // the driver reported a loss since the last open
    quint64 nextTicket = 1;  // GUI thread
    int undelivered = 0;     // GUI thread
    std::map<quint64, unsigned short> outputsWrites;  // GUI thread: pending requests that set outputs
    quint64 outputsTicket = 0;      // GUI thread: the last request that writes outputs
    unsigned short wantedOutputs = 0;  // GUI thread
    bool outputsUnwritten = false;     // GUI thread
    std::map<quint64, std::pair<std::array<float, 3>, std::array<float, 9>>> correctionWrites;  // GUI thread
    bool correctionApplied = false;                   // GUI thread
    std::map<quint64, float> zeroThresholdWrites;     // GUI thread
    std::optional<float> zeroThresholdConfirmed;      // GUI thread
    std::array<float, 3> appliedCorrectionOffset{};  // GUI thread
    std::array<float, 9> appliedCorrectionMatrix{};  // GUI thread
};
