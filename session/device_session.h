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
#include <mutex>
#include <thread>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "device_task.h"

class imu;

class DeviceSession : public QObject {
    Q_OBJECT
public:
    explicit DeviceSession(boost::shared_ptr<imu> driver, QObject* parent = nullptr);
    ~DeviceSession() override;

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
    // Closes any open connection, then opens path at each rate in turn until a
    // quaternion is decoded within listenMs of the open.
    quint64 probe(const QString& path, std::vector<int> rates, int listenMs);

    // The raw magnetic field when a fresh one arrived since the last call, else
    // empty. Does not wait for the device.
    std::vector<float> freshRawField();

    // A queued request is dropped, the running one ends within a pause; either way
    // finished() reports it Cancelled. Unknown or finished tickets are ignored.
    void cancel(quint64 ticket);
    void cancelAll();
    // Nothing queued, running or waiting to be reported.
    bool isIdle() const { return undelivered == 0; }
    // Cancels everything and joins the thread; nothing is reported afterwards.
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

signals:
    // A request's step began waiting for the device (detail: the probe's rate).
    void stepStarted(quint64 ticket, DeviceTask task, int detail);
    void finished(const SessionReply& reply);
    // The driver's news that the device is gone, relayed once per loss.
    void deviceLost(const QString& reason);
    // The device's output selection, as a read reported it or a write set it.
    void outputsKnown(unsigned short mask);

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
    bool waitUnlessCancelled(int ms);
    void probeRates(SessionReply& reply, const std::string& path, const std::vector<int>& rates,
                    int listenMs);
    void deliver(const SessionReply& reply);
    void wantOutputs(quint64 ticket, unsigned short mask);

    boost::shared_ptr<imu> driver;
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
    std::array<float, 3> appliedCorrectionOffset{};  // GUI thread
    std::array<float, 9> appliedCorrectionMatrix{};  // GUI thread
};
