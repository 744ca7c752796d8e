#include "device_session.h"
#include "session/session_log.h"

#include <QMetaObject>

#include <cstring>
#include <exception>

#include <pthread.h>

#include <boost/system/system_error.hpp>
#include <boost/thread/locks.hpp>

#include "driver/imu_driver.h"
#include "driver/pause_clock.h"
#include "driver_feed.h"
#include "live_feed.h"

namespace {
// How often the probe looks at what the line brought while it listens.
constexpr int FRAME_WAIT_SLICE_MS = 10;

boost::shared_ptr<imu> startedDriver() {
    // No QObject parent: the driver's threads hold shared references to it, so the
    // shared pointers alone decide when it goes, after stop() has ended them.
    boost::shared_ptr<imu> d(new imu(nullptr));
    d->start();
    return d;
}
}  // namespace

DeviceSession::DeviceSession(QObject* parent, std::shared_ptr<PauseClock> pauseClock)
    : DeviceSession(startedDriver(), parent, std::move(pauseClock)) {
    ownsDriver = true;
}

DeviceSession::DeviceSession(boost::shared_ptr<imu> device, QObject* parent, std::shared_ptr<PauseClock> pauseClock)
    : QObject(parent), driver(std::move(device)), clock(pauseClock ? pauseClock : PauseClock::steady()),
      liveFeed(std::make_unique<LiveFeed>()) {
    qRegisterMetaType<SessionReply>();
    qRegisterMetaType<DeviceTask>();
    if (driver && pauseClock) driver->setPauseClock(pauseClock);
    if (driver) {
        driverFeed = std::make_unique<DriverFeed>(driver, *liveFeed);
        // Direct: set in the driver's thread, before the failed command's reply is made.
        // Direct, in the thread that saw the loss: the command waiting now ends at once.
        connect(
            driver.get(), &imu::deviceLost, this,
            [this] {
                lost = true;
                driver->cancelCommands();
                wake.notify_all();
                wakePauses();
            },
            Qt::DirectConnection);
        connect(driver.get(), &imu::deviceLost, this, &DeviceSession::deviceLost, Qt::QueuedConnection);
    }
    worker = std::thread([this] { run(); });
    pthread_setname_np(worker.native_handle(), "imu-session");
}

DeviceSession::~DeviceSession() { shutdown(); }

void DeviceSession::shutdown() {
    // First, so that a loss the I/O thread reports from now on never reaches a
    // session whose members are being destroyed.
    if (driver) QObject::disconnect(driver.get(), nullptr, this, nullptr);
    {
        std::lock_guard<std::mutex> guard(lock);
        if (ending && !worker.joinable()) return;
        ending = true;
        queue.clear();
        runningCancelled = true;
    }
    if (driver) driver->cancelCommands();
    wake.notify_all();
    wakePauses();
    if (!worker.joinable()) return;
    worker.join();
    // The line ends with its owner; a port that fails to close is closed all the same.
    try {
        if (driver) driver->disconnect();
    } catch (const std::exception&) {
    }
    if (ownsDriver) driver->stop();
}

quint64 DeviceSession::enqueue(DeviceTask task, Body body) {
    const quint64 ticket = nextTicket++;
    ++undelivered;
    {
        std::lock_guard<std::mutex> guard(lock);
        queue.push_back(Job{ticket, [task, body = std::move(body)](SessionReply& r) {
                                r.task = task;
                                body(r);
                            }});
    }
    wake.notify_all();
    return ticket;
}

quint64 DeviceSession::single(DeviceTask task, std::function<bool(imu&, SessionReply&)> command) {
    return enqueue(task, [this, task, command = std::move(command)](SessionReply& r) {
        step(r, task, 0, [&](imu& d) { return command(d, r); });
    });
}

void DeviceSession::cancel(quint64 ticket) {
    bool dropped = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto it = queue.begin(); it != queue.end(); ++it) {
            if (it->ticket == ticket) {
                queue.erase(it);
                dropped = true;
                break;
            }
        }
        if (!dropped) {
            if (running != ticket || ticket == 0) return;
            runningCancelled = true;
        }
    }
    if (dropped) {
        SessionReply r;
        r.ticket = ticket;
        r.outcome = SessionReply::Outcome::Cancelled;
        // Reported from the event loop, as every other outcome is.
        QMetaObject::invokeMethod(this, [this, r] { deliver(r); }, Qt::QueuedConnection);
    } else {
        // Ends the driver's pause and the session's own waits.
        if (driver) driver->cancelCommands();
        wake.notify_all();
        wakePauses();
    }
}

void DeviceSession::cancelAll() {
    std::vector<quint64> tickets;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const Job& j : queue) tickets.push_back(j.ticket);
        if (running != 0) tickets.push_back(running);
    }
    for (quint64 t : tickets) cancel(t);
}

void DeviceSession::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> guard(lock);
            wake.wait(guard, [this] { return ending || !queue.empty(); });
            if (ending) return;
            job = std::move(queue.front());
            queue.pop_front();
            running = job.ticket;
            runningCancelled = false;
        }
        runJob(job);
        {
            std::lock_guard<std::mutex> guard(lock);
            running = 0;
        }
    }
}

void DeviceSession::runJob(Job& job) {
    SessionReply r;
    r.ticket = job.ticket;
    r.outcome = SessionReply::Outcome::Done;
    // No driver error may leave this thread: it becomes the request's outcome.
    try {
        driver->forgetReplies();
        job.body(r);
    } catch (const boost::system::system_error& e) {
        r.outcome = SessionReply::Outcome::Error;
        r.errorText = QString::fromLocal8Bit(e.what());
    } catch (const std::exception& e) {
        r.outcome = SessionReply::Outcome::Error;
        r.errorText = QString::fromLocal8Bit(e.what());
    }
    if (r.outcome != SessionReply::Outcome::Done && cancelRequested())
        r.outcome = SessionReply::Outcome::Cancelled;
    // A probe leaves the port closed whenever it fails; that is no loss.
    else if (r.outcome != SessionReply::Outcome::Done && r.task != DeviceTask::Probe && lost && !driver->isConnected())
        r.outcome = SessionReply::Outcome::Disconnected;
    driver->limitCommands(0);
    r.lineBaud = driver->getLineBaudRate();
    if (r.outcome == SessionReply::Outcome::Done)
        qCDebug(imuSessionLog, "#%llu %s: done at %u baud", static_cast<unsigned long long>(r.ticket),
                sessionlog::taskName(r.task), r.lineBaud);
    else
        qCInfo(imuSessionLog, "#%llu %s: %s%s%s", static_cast<unsigned long long>(r.ticket), sessionlog::taskName(r.task),
               sessionlog::outcomeName(r.outcome), r.errorText.isEmpty() ? "" : ": ", qUtf8Printable(r.errorText));
    QMetaObject::invokeMethod(this, [this, r] { deliver(r); }, Qt::QueuedConnection);
}

namespace {
// What a device that echoed a write with another value said, in the units the
// write is given in; empty when it did not.
QString wrongEchoText(const imu& driver, DeviceTask task) {
    if (driver.lastRefused()) return QStringLiteral("status 0 (refused)");
    MeasurementCache::Parameters echo;
    if (!driver.lastWrongEcho(&echo)) return {};
    switch (task) {
    case DeviceTask::WriteDataRate: return QStringLiteral("%1 Hz").arg(echo.dataRate);
    case DeviceTask::WriteOutputs: return QStringLiteral("0x%1").arg(echo.outputs, 0, 16);
    case DeviceTask::ZeroThreshold: return QString::number(static_cast<double>(echo.zeroThreshold));
    default: return QStringLiteral("other values");
    }
}
}  // namespace

bool DeviceSession::step(SessionReply& r, DeviceTask task, int detail,
                         const std::function<bool(imu&)>& command) {
    const quint64 ticket = r.ticket;
    QMetaObject::invokeMethod(
        this, [this, ticket, task, detail] { emit stepStarted(ticket, task, detail); },
        Qt::QueuedConnection);
    qCDebug(imuSessionLog, "#%llu step: %s %d", static_cast<unsigned long long>(ticket), sessionlog::taskName(task), detail);
    r.task = task;
    if (lost && !driver->isConnected()) {
        r.outcome = SessionReply::Outcome::Disconnected;
        return false;
    }
    driver->limitCommands(taskTimeLimitMs(task));
    // A cancel or a loss that came before the limit was set (which clears it) still holds.
    if (cancelRequested() || lost) driver->cancelCommands();
    if (command(*driver)) return true;
    r.wrongEcho = wrongEchoText(*driver, task);
    if (cancelRequested())
        r.outcome = SessionReply::Outcome::Cancelled;
    else if (driver->commandsAborted())
        r.outcome = SessionReply::Outcome::TimedOut;
    else
        r.outcome = SessionReply::Outcome::Failed;
    return false;
}

bool DeviceSession::cancelRequested() {
    std::lock_guard<std::mutex> guard(lock);
    return runningCancelled || ending;
}

bool DeviceSession::pause(int ms) {
    boost::unique_lock<boost::mutex> guard(pauseLock);
    const std::int64_t until = clock->nowMs() + ms;
    // Checked under pauseLock: a cancel that comes after it wakes the wait.
    while (!cancelRequested() && !lost && clock->nowMs() < until) clock->waitUntil(until, guard, pauseWake);
    return !cancelRequested() && !lost;
}

void DeviceSession::wakePauses() {
    boost::lock_guard<boost::mutex> guard(pauseLock);
    pauseWake.notify_all();
}

void DeviceSession::deliver(const SessionReply& reply) {
    --undelivered;
    if (reply.ticket == outputsTicket && outputsTicket != 0) {
        outputsUnwritten = reply.outcome == SessionReply::Outcome::Disconnected;
        outputsTicket = 0;
    }
    const auto write = outputsWrites.find(reply.ticket);
    if (write != outputsWrites.end()) {
        if (reply.ok()) emit outputsKnown(write->second);
        outputsWrites.erase(write);
    } else if (reply.ok() && reply.task == DeviceTask::ReadSettings) {
        emit outputsKnown(reply.settings.outputs);
    }
    const auto correction = correctionWrites.find(reply.ticket);
    if (correction != correctionWrites.end()) {
        if (reply.ok()) {
            correctionApplied = true;
            appliedCorrectionOffset = correction->second.first;
            appliedCorrectionMatrix = correction->second.second;
        }
        correctionWrites.erase(correction);
    }
    const auto zero = zeroThresholdWrites.find(reply.ticket);
    if (zero != zeroThresholdWrites.end()) {
        if (reply.ok()) zeroThresholdConfirmed = zero->second;
        zeroThresholdWrites.erase(zero);
    }
    emit finished(reply);
}

std::uint64_t DeviceSession::readCompletions() const { return driver ? driver->readCompletions() : 0; }

// ---------------------------------------------------------------- requests

quint64 DeviceSession::readSettings() {
    return single(DeviceTask::ReadSettings, [](imu& d, SessionReply& r) {
        if (!d.loadSettings()) return false;
        DeviceSettingsReport& s = r.settings;
        s.baudRate = d.getBaudRate();
        s.dataRate = d.getDataRate();
        s.outputs = d.getOutputs();
        s.firmwareVersion = d.getFirmwareVersion();
        s.hardwareVersion = d.getHardwareVersion();
        s.serialNumber = d.getSerialNumber();
        s.portName = d.isConnected() ? QString::fromStdString(d.getPortName()) : QString();
        return true;
    });
}

quint64 DeviceSession::writeSettings(SettingsChange c) {
    const quint64 ticket = enqueue(DeviceTask::WriteDataRate, [this, c](SessionReply& r) {
        if (!step(r, DeviceTask::WriteDataRate, 0, [&](imu& d) { return d.setDataRate(c.dataRate); }))
            return;
        // The device talks at the line's speed, so that is the baud rate to compare.
        const unsigned int line = driver->getLineBaudRate();
        if (line != 0 && line != c.baudRate &&
            !step(r, DeviceTask::ChangeBaud, 0, [&](imu& d) { return d.setBaudRate(c.baudRate); }))
            return;
        if (!step(r, DeviceTask::WriteOutputs, 0, [&](imu& d) { return d.setOutputs(c.outputs); }))
            return;
        step(r, DeviceTask::SaveToFlash, 0, [](imu& d) { return d.saveSettings(); });
    });
    // Only the outputs heard of; a save cut short is not written again later.
    outputsWrites[ticket] = c.outputs;
    return ticket;
}

quint64 DeviceSession::revertToFactory() {
    return single(DeviceTask::FactoryRevert, [](imu& d, SessionReply&) { return d.revertToFactorySettings(); });
}

quint64 DeviceSession::setOutputs(unsigned short mask) {
    const quint64 ticket =
        single(DeviceTask::WriteOutputs, [mask](imu& d, SessionReply&) { return d.setOutputs(mask); });
    wantOutputs(ticket, mask);
    return ticket;
}

void DeviceSession::wantOutputs(quint64 ticket, unsigned short mask) {
    outputsWrites[ticket] = mask;
    outputsTicket = ticket;
    wantedOutputs = mask;
    outputsUnwritten = false;
}

quint64 DeviceSession::setZeroThreshold(float threshold) {
    const quint64 ticket = single(DeviceTask::ZeroThreshold,
                                  [threshold](imu& d, SessionReply&) { return d.setZeroThreshold(threshold); });
    zeroThresholdWrites[ticket] = threshold;
    return ticket;
}

quint64 DeviceSession::saveToFlash() {
    return single(DeviceTask::SaveToFlash, [](imu& d, SessionReply&) { return d.saveSettings(); });
}

quint64 DeviceSession::changeBaud(unsigned int baud) {
    return single(DeviceTask::ChangeBaud, [baud](imu& d, SessionReply&) { return d.setBaudRate(baud); });
}

quint64 DeviceSession::startCalibration() {
    return single(DeviceTask::CalibrationStart, [](imu& d, SessionReply&) { return d.startCalibration(); });
}

quint64 DeviceSession::stopCalibration() {
    return single(DeviceTask::CalibrationStop, [](imu& d, SessionReply&) { return d.stopCalibration(); });
}

quint64 DeviceSession::calibrationDataSize() {
    // 0 is also what a silent device gives; the outcome tells them apart.
    return single(DeviceTask::CalibrationSize, [](imu& d, SessionReply& r) {
        r.dataSize = d.getCalibrationDataSize();
        // A line that is gone also gives 0, at once and without an abort.
        return r.dataSize != 0 || (!d.commandsAborted() && d.isConnected());
    });
}

quint64 DeviceSession::calibrationBlock(unsigned int first, unsigned int second) {
    return single(DeviceTask::CalibrationBlock, [first, second](imu& d, SessionReply& r) {
        r.samples = d.getCalibrationData(first, second);
        return !r.samples.empty();
    });
}

quint64 DeviceSession::setDataRate(unsigned short hz) {
    return single(DeviceTask::WriteDataRate, [hz](imu& d, SessionReply&) { return d.setDataRate(hz); });
}

quint64 DeviceSession::applyCalibration(std::array<float, 3> bias, std::array<float, 9> matrix) {
    const quint64 ticket = single(DeviceTask::ApplyCalibration, [bias, matrix](imu& d, SessionReply&) mutable {
        return d.setMagneticFieldCalibrationData(bias.data(), matrix.data());
    });
    correctionWrites[ticket] = {bias, matrix};
    return ticket;
}

const std::vector<int>& DeviceSession::candidateRates() {
    static const std::vector<int> rates = {115200, 921600, 460800, 230400, 1000000, 57600};
    return rates;
}

quint64 DeviceSession::connectDevice(const QString& path, int rememberedRate) {
    std::vector<int> rates;
    if (rememberedRate > 0) rates.push_back(rememberedRate);
    for (int rate : candidateRates())
        if (rate != rememberedRate) rates.push_back(rate);
    return probe(path, std::move(rates), PROBE_SILENCE_MS);
}

quint64 DeviceSession::probe(const QString& path, std::vector<int> rates, int silenceMs) {
    correctionApplied = false;  // it was another connection's, perhaps another device's
    zeroThresholdConfirmed.reset();
    const std::string devicePath = path.toUtf8().toStdString();
    return enqueue(DeviceTask::Probe, [this, devicePath, rates, silenceMs, path](SessionReply& r) {
        r.portName = path;
        probeRates(r, devicePath, rates, silenceMs);
    });
}

quint64 DeviceSession::disconnectDevice() {
    cancelAll();
    return enqueue(DeviceTask::Disconnect, [this](SessionReply&) {
        // The driver is disconnected even when closing the port reports an error.
        try {
            driver->disconnect();
        } catch (const std::exception&) {
        }
    });
}

namespace {
bool openFailsAtEveryRate(const boost::system::error_code& error) {
    namespace errc = boost::system::errc;
    return error == errc::permission_denied || error == errc::operation_not_permitted ||
           error == errc::device_or_resource_busy || error == errc::no_such_file_or_directory ||
           error == errc::no_such_device || error == errc::no_such_device_or_address;
}
}  // namespace

void DeviceSession::probeRates(SessionReply& r, const std::string& path, const std::vector<int>& rates,
                               int silenceMs) {
    // A probe over a live connection would prove every rate with the old data.
    driver->disconnect();
    for (int rate : rates) {
        if (cancelRequested()) break;
        const quint64 ticket = r.ticket;
        QMetaObject::invokeMethod(
            this, [this, ticket, rate] { emit stepStarted(ticket, DeviceTask::Probe, rate); },
            Qt::QueuedConnection);
        try {
            if (!driver->connect(path, rate, 8, 0, 1)) continue;
            lost = false;
        } catch (const boost::system::system_error& e) {
            // Kept so the window can say why (permissions, no such device).
            if (std::strncmp(e.what(), "open", 4) == 0) {
                r.openError = e.code();
                // No other speed opens a port the user may not open, that another
                // program holds or that is not there.
                if (openFailsAtEveryRate(e.code())) break;
            }
            continue;  // a port that cannot be opened at this rate; try the next
        } catch (const std::exception&) {
            continue;
        }
        r.opened = true;
        if (listenAtRate(silenceMs)) {
            r.outcome = SessionReply::Outcome::Done;
            return;
        }
        driver->disconnect();
    }
    r.outcome = cancelRequested() ? SessionReply::Outcome::Cancelled : SessionReply::Outcome::Failed;
}

// Any frame that passes its checksum proves the rate, whatever it carries. The
// counters start at 0 with the open, so nothing of an earlier connection counts.
//
// What arrives at once after the open can still belong to the speed before: bytes
// a USB adapter (or a busy device's queue) held across the change, whole frames
// at a speed that is now wrong or garbage at one that is now right. So frames and
// garbage are judged from a short settle on; a frame that came within it counts
// only when nothing follows it (a sparse stream).
bool DeviceSession::listenAtRate(int silenceMs) {
    constexpr int kSettleMs = 30;
    const std::int64_t start = clock->nowMs();
    while (clock->nowMs() - start < kSettleMs)
        if (!pause(kSettleMs - int(clock->nowMs() - start))) return false;
    const imu::LinkStats early = driver->linkStats();
    while (!cancelRequested()) {
        const imu::LinkStats stats = driver->linkStats();
        const std::uint64_t frames = stats.frames - early.frames;
        const std::uint64_t bytes = stats.bytes - early.bytes;
        if (frames > 0) return true;
        if (bytes >= std::uint64_t(PROBE_GARBAGE_BYTES)) return false;
        if (bytes == 0 && clock->nowMs() - start >= silenceMs) return early.frames > 0;
        if (!driver->isConnected()) return false;
        pause(FRAME_WAIT_SLICE_MS);
    }
    return false;
}

quint64 DeviceSession::openCalibration() {
    return enqueue(DeviceTask::CalibrationOpen, [this](SessionReply& r) {
        // Without the device's own mask, switching on the raw field would replace
        // the operator's output selection, and the restore afterwards would put
        // back a mask of nothing.
        if (!step(r, DeviceTask::ReadSettings, 0, [&](imu& d) { return d.loadSettings(); })) return;
        r.savedOutputs = driver->getOutputs();
        r.settings.outputs = r.savedOutputs;
        const unsigned short withRaw = static_cast<unsigned short>(r.savedOutputs | (1u << imu::OUT_MAGNETIC_FIELD_RAW));
        if (!step(r, DeviceTask::WriteOutputs, 0, [&](imu& d) { return d.setOutputs(withRaw); })) return;
        r.task = DeviceTask::CalibrationOpen;
    });
}

namespace {
constexpr unsigned int BLOCK_BYTES = 128;
constexpr unsigned int BLOCK_TAIL = 96;
}

quint64 DeviceSession::downloadRecording(unsigned short fallbackOutputs) {
    return enqueue(DeviceTask::RecordingDownload, [this, fallbackOutputs](SessionReply& r) {
        const quint64 ticket = r.ticket;
        // A step that fails without an error goes on, as a read that was not answered.
        const auto tolerate = [&r] {
            if (r.outcome == SessionReply::Outcome::Failed || r.outcome == SessionReply::Outcome::TimedOut)
                r.outcome = SessionReply::Outcome::Done;
        };
        const auto stopped = [&r, this] {
            return cancelRequested() || r.outcome == SessionReply::Outcome::Disconnected ||
                   r.outcome == SessionReply::Outcome::Cancelled;
        };
        // A device that did not report its outputs gets back what the opener set,
        // never a mask of nothing.
        unsigned short remembered = fallbackOutputs;
        if (step(r, DeviceTask::ReadSettings, 0, [](imu& d) { return d.loadSettings(); }))
            remembered = driver->getOutputs();
        if (stopped()) return;
        tolerate();
        // The window hears of the stream going off, so it does not take the pause for silence.
        const auto announce = [this](unsigned short mask) {
            QMetaObject::invokeMethod(this, [this, mask] { emit outputsKnown(mask); }, Qt::QueuedConnection);
        };
        if (step(r, DeviceTask::WriteOutputs, 0, [](imu& d) { return d.setOutputs(0); })) announce(0);
        if (stopped()) return;
        tolerate();
        unsigned int total = 0;
        const bool answered = step(r, DeviceTask::CalibrationSize, 0, [&](imu& d) {
            total = d.getCalibrationDataSize();
            return total != 0 || (!d.commandsAborted() && d.isConnected());
        });
        if (stopped()) return;
        tolerate();
        r.dataSize = total;
        QMetaObject::invokeMethod(
            this, [this, ticket, total, answered] { emit recordingSize(ticket, total, answered); },
            Qt::QueuedConnection);
        if (total != 0 && total <= MAX_RECORDING_BYTES) {
            for (unsigned int first = 0;;) {
                const unsigned int end = first + BLOCK_BYTES;
                const unsigned int second = end <= total ? end : total + BLOCK_TAIL - end;
                std::vector<float> block;
                step(r, DeviceTask::CalibrationBlock, 0, [&](imu& d) {
                    block = d.getCalibrationData(first, second);
                    return !block.empty();
                });
                if (stopped()) return;
                tolerate();
                r.samples.insert(r.samples.end(), block.begin(), block.end());
                const bool ok = !block.empty();
                QMetaObject::invokeMethod(
                    this, [this, ticket, first, ok] { emit recordingBlock(ticket, first, ok); },
                    Qt::QueuedConnection);
                // end < first: the offset wrapped past 2^32 on a size near the limit.
                if (end >= total || end < first) break;
                first = end;
            }
            r.complete = true;
        }
        if (step(r, DeviceTask::WriteOutputs, 0, [remembered](imu& d) { return d.setOutputs(remembered); }))
            announce(remembered);
        if (stopped()) return;
        tolerate();
        r.task = DeviceTask::RecordingDownload;
    });
}
