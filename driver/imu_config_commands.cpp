// Configuration commands: parameters, flash, settings read, baud change, and the
// pauses and bounds every command waits through.
#include "imu_driver.h"
#include "driver/driver_log.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include <boost/system/system_error.hpp>
#include <boost/thread/locks.hpp>

#include "imu_protocol.h"

namespace {

using Lock = boost::lock_guard<boost::mutex>;

}  // namespace

// ---------------------------------------------------------------- command plumbing

void imu::setFlag(int id, bool value) {
    Lock lock(dataLock);
    responseFlags[id] = value;
}

bool imu::flag(int id) {
    // Reachable with any id through waitForResponse; an unknown one was never set.
    if (id < 0 || id >= ID_COUNT) return false;
    Lock lock(dataLock);
    return responseFlags[id];
}

// Called with dataLock held: frames the payload scratch into the transmit buffer.
int imu::buildCommand(const unsigned char* payload, int payloadLength) {
    return prepareProtocolPacket(txBuffer.get(), imuproto::TYPE_COMMAND, payload,
                                 static_cast<unsigned char>(payloadLength));
}

bool imu::writeFrame(int length) {
    std::size_t written;
    boost::system::error_code error;
    {
        boost::lock_guard<boost::mutex> guard(portLock);
        written = port->write_some(boost::asio::buffer(txBuffer.get(), static_cast<std::size_t>(length)), error);
    }
    if (imuDriverLog().isDebugEnabled())
        qCDebug(imuDriverLog, "sent %s", QByteArray(reinterpret_cast<const char*>(txBuffer.get()), length).toHex(' ').constData());
    if (error) {
        qCWarning(imuDriverLog, "write failed: %s", error.message().c_str());
        // Any write error on an open serial line means the device is gone.
        if (closeLostPort(false)) emit deviceLost(QString::fromLocal8Bit(error.message().c_str()));
        throw boost::system::system_error(error, "write_some");
    }
    return written == static_cast<std::size_t>(length);
}

bool imu::waitForResponse(unsigned int id, int /*unused*/) {
    for (int poll = 0; poll < 9; ++poll) {
        if (flag(static_cast<int>(id))) return true;
        if (!pauseMs(POLL_MS)) return false;
    }
    return false;
}

// The reply to any of the sends counts, however late within the command's bound:
// flags are cleared by the caller once, before the first send, never between sends.
bool imu::exchange(int maxSends, int listenMs, int frameLength, const std::function<Answer()>& answer) {
    for (int send = 1;; ++send) {
        const bool whole = writeFrame(frameLength);
        if (whole) {
            const std::int64_t resendAt = clockNowMs() + listenMs;
            for (;;) {
                const Answer a = answer();
                if (a == Answer::Accepted) return true;
                if (a == Answer::Rejected) break;
                if (clockNowMs() >= resendAt) break;
                if (!pauseMs(POLL_MS)) return false;
            }
        }
        if (send >= maxSends) {
            qCInfo(imuDriverLog, "no answer to command 0x%02x after %d sends", unsigned(txBuffer[4]), send);
            return false;
        }
        if (!whole && !pauseMs(POLL_MS)) return false;
    }
}

// An echo of `id` whose value `matches` accepts; one that does not is rejected at
// once (and its flag consumed), so the frame is sent again without waiting.
std::function<imu::Answer()> imu::echoOf(int id, std::function<bool()> matches) {
    return [this, id, matches] {
        Lock lock(dataLock);
        if (!responseFlags[id]) return Answer::Pending;
        responseFlags[id] = false;
        return matches() ? Answer::Accepted : Answer::Rejected;
    };
}

std::function<imu::Answer()> imu::flagOf(int id) {
    return [this, id] { return flag(id) ? Answer::Accepted : Answer::Pending; };
}

// Frames a write of parameter `id` into the transmit buffer and clears the flag of
// its echo, so that a flag left from an earlier exchange never passes an equal
// value off as the device's answer. 0 when not connected.
int imu::buildParameterWrite(unsigned char id, const unsigned char* value, int valueLength) {
    Lock lock(dataLock);
    if (!connected) return 0;
    responseFlags[id] = false;
    unsigned char* p = payloadScratch.get();
    p[0] = ID_WRITE;
    p[1] = id;
    std::memcpy(p + 2, value, static_cast<std::size_t>(valueLength));
    return buildCommand(p, 2 + valueLength);
}

// A status command (save, factory reset) carrying the output mask in force.
int imu::buildStatusCommand(int code) {
    Lock lock(dataLock);
    if (!connected) return 0;
    responseFlags[code] = false;
    unsigned char* p = payloadScratch.get();
    p[0] = static_cast<unsigned char>(code);
    imuproto::writeU16(p + 1, outputs);
    return buildCommand(p, 3);
}

// ---------------------------------------------------------------- configuration commands

namespace {
void put16(unsigned char v[4], int value) {
    v[0] = v[1] = v[2] = v[3] = 0;
    imuproto::writeU16(v, static_cast<std::uint16_t>(value));
}
}  // namespace

bool imu::setDataRate_(int rate) {
    unsigned char v[4];
    put16(v, rate);
    const int length = buildParameterWrite(ID_DATA_RATE, v, 4);
    if (length == 0) return false;
    return exchange(1, REPLY_LISTEN_MS, length,
                    echoOf(ID_DATA_RATE, [this, rate] { return dataRate == static_cast<std::uint16_t>(rate); }));
}

bool imu::setDataRate(int rate) {
    if (!isConnected() || commandsAborted()) return false;
    unsigned char v[4];
    put16(v, rate);
    const int length = buildParameterWrite(ID_DATA_RATE, v, 4);
    if (length == 0) return false;
    return exchange(DATA_RATE_ATTEMPTS, RESEND_SPACING_MS, length,
                    echoOf(ID_DATA_RATE, [this, rate] { return dataRate == static_cast<std::uint16_t>(rate); }));
}

bool imu::setOutputs_(unsigned short mask) {
    unsigned char v[4];
    put16(v, mask);
    const int length = buildParameterWrite(ID_OUTPUTS, v, 4);
    if (length == 0) return false;
    return exchange(1, REPLY_LISTEN_MS, length, echoOf(ID_OUTPUTS, [this, mask] { return outputs == mask; }));
}

bool imu::setOutputs(unsigned short mask) {
    if (!isConnected() || commandsAborted()) return false;
    unsigned char v[4];
    put16(v, mask);
    const int length = buildParameterWrite(ID_OUTPUTS, v, 4);
    if (length == 0) return false;
    return exchange(OUTPUTS_ATTEMPTS, RESEND_SPACING_MS, length,
                    echoOf(ID_OUTPUTS, [this, mask] { return outputs == mask; }));
}

bool imu::setZeroThreshold_(float threshold) {
    unsigned char v[4];
    imuproto::writeF32(v, threshold);
    const int length = buildParameterWrite(ID_ZERO_THRESHOLD, v, 4);
    if (length == 0) return false;
    return exchange(1, REPLY_LISTEN_MS, length, flagOf(ID_ZERO_THRESHOLD));
}

// The echoed threshold is not compared: any echo is the answer.
bool imu::setZeroThreshold(float threshold) {
    if (!isConnected() || commandsAborted()) return false;
    unsigned char v[4];
    imuproto::writeF32(v, threshold);
    const int length = buildParameterWrite(ID_ZERO_THRESHOLD, v, 4);
    if (length == 0) return false;
    return exchange(ZERO_THRESHOLD_ATTEMPTS, RESEND_SPACING_MS, length, flagOf(ID_ZERO_THRESHOLD));
}

bool imu::setBaudRate_(unsigned int baud) {
    unsigned char v[4];
    imuproto::writeU32(v, baud);
    int length;
    {
        Lock lock(dataLock);
        if (!connected) return false;
        unsigned char* p = payloadScratch.get();
        p[0] = ID_WRITE;
        p[1] = ID_BAUD_RATE;
        std::memcpy(p + 2, v, 4);
        length = buildCommand(p, 6);
    }
    return writeFrame(length);
}

bool imu::saveSettings_() {
    const int length = buildStatusCommand(ID_SAVE_SETTINGS);
    if (length == 0) return false;
    return exchange(1, REPLY_LISTEN_MS, length, flagOf(ID_SAVE_SETTINGS));
}

bool imu::saveSettings() {
    if (!isConnected() || commandsAborted()) return false;
    const int length = buildStatusCommand(ID_SAVE_SETTINGS);
    if (length == 0) return false;
    return exchange(SAVE_ATTEMPTS, RESEND_SPACING_MS, length, flagOf(ID_SAVE_SETTINGS));
}

bool imu::revertToFactorySettings_() {
    const int length = buildStatusCommand(ID_FACTORY_RESET);
    if (length == 0) return false;
    return exchange(1, REPLY_LISTEN_MS, length, flagOf(ID_FACTORY_RESET));
}

bool imu::revertToFactorySettings() {
    if (!isConnected() || commandsAborted()) return false;
    const int length = buildStatusCommand(ID_FACTORY_RESET);
    if (length == 0) return false;
    return exchange(FACTORY_ATTEMPTS, RESEND_SPACING_MS, length, flagOf(ID_FACTORY_RESET));
}

namespace {
const int settingsIds[5] = {imu::ID_BAUD_RATE, imu::ID_DATA_RATE, imu::ID_OUTPUTS, imu::ID_VERSIONS,
                            imu::ID_SERIAL_NUMBER};
}  // namespace

int imu::buildSettingsRead() {
    Lock lock(dataLock);
    if (!connected) return 0;
    for (int id : settingsIds) responseFlags[id] = false;
    unsigned char* p = payloadScratch.get();
    p[0] = ID_READ;
    for (int i = 0; i < 5; ++i) p[1 + i] = static_cast<unsigned char>(settingsIds[i]);
    return buildCommand(p, 6);
}

std::function<imu::Answer()> imu::allSettingsRead() {
    return [this] {
        Lock lock(dataLock);
        for (int id : settingsIds)
            if (!responseFlags[id]) return Answer::Pending;
        return Answer::Accepted;
    };
}

bool imu::loadSettings_() {
    const int length = buildSettingsRead();
    if (length == 0) return false;
    return exchange(1, REPLY_LISTEN_MS, length, allSettingsRead());
}

bool imu::loadSettings() {
    if (!isConnected() || commandsAborted()) return false;
    const int length = buildSettingsRead();
    if (length == 0) return false;
    return exchange(LOAD_ATTEMPTS, RESEND_SPACING_MS, length, allSettingsRead());
}

void imu::resetSettingsFlags() {
    Lock lock(dataLock);
    for (int id : settingsIds) responseFlags[id] = false;
}

bool imu::setBaudRate(unsigned int newBaud) {
    if (!isConnected() || commandsAborted()) return false;
    std::uint32_t oldBaud;
    std::uint32_t speedInUse;
    std::string path;
    {
        Lock lock(dataLock);
        oldBaud = baudRate;
        speedInUse = lineBaud;
        path = portName;
    }
    auto seen = [this] {
        Lock lock(dataLock);
        return quaternionSeen;
    };
    // Given up before the device was heard at the new speed: the device may have
    // followed or not, so the line goes to whichever speed it is heard at.
    auto giveUp = [&] { return seen() ? false : settleSpeed(path, newBaud, speedInUse); };
    std::cout << "set baud rate" << std::endl;
    setBaudRate_(newBaud);
    std::cout << "reconnect" << std::endl;
    disconnect();
    connect(path, static_cast<int>(newBaud), 8, 0, 1);
    if (!pauseRepeatedly(BAUD_FOLLOW_PAUSES, BAUD_PAUSE_MS)) return giveUp();
    int repeats = 0;
    while (!seen()) {
        // The device did not follow: tell it again at the old speed.
        if (repeats++ == BAUD_FALLBACK_REPEATS) return settleSpeed(path, newBaud, speedInUse);
        disconnect();
        connect(path, static_cast<int>(oldBaud), 8, 0, 1);
        std::cout << "change to new baud rate" << std::endl;
        setBaudRate_(newBaud);
        disconnect();
        connect(path, static_cast<int>(newBaud), 8, 0, 1);
        if (!pauseMs(BAUD_RETELL_PAUSE_MS) || !pauseRepeatedly(BAUD_RETELL_PAUSES, BAUD_PAUSE_MS))
            return giveUp();
    }
    if (!pauseMs(BAUD_PAUSE_MS)) return getBaudRate() != 0;
    bool loaded = false;
    for (int batch = 0; batch < BAUD_LOAD_BATCHES && !loaded && !commandsAborted(); ++batch) {
        for (int call = 0; call < BAUD_LOAD_CALLS; ++call) {
            if (loadSettings()) { loaded = true; break; }
            if (call < BAUD_LOAD_CALLS - 1 && !pauseMs(BAUD_LOAD_PAUSE_MS)) break;
        }
        if (!loaded) pauseMs(BAUD_PAUSE_MS);
    }
    return getBaudRate() != 0;
}

// Not cut short by a cancel or the deadline: the caller must never be left at a
// speed the device does not talk at. The new speed first (asked at once: a device
// that followed answers there), then the one in use before (listened to first: a
// streaming device shows itself without a command); when neither answers the line
// stays at the old one. Always false: the change itself did not complete.
bool imu::settleSpeed(const std::string& path, std::uint32_t newBaud, std::uint32_t oldBaud) {
    for (std::uint32_t speed : {newBaud, oldBaud}) {
        if (speed == 0) continue;
        disconnect();
        try {
            connect(path, static_cast<int>(speed), 8, 0, 1);
        } catch (const boost::system::system_error&) {
            continue;  // a speed this line cannot be set to
        }
        if (linkAnswers(speed == newBaud ? 0 : SPEED_LISTEN_MS)) return false;
    }
    if (oldBaud != 0 && getLineBaudRate() != oldBaud) {
        disconnect();
        connect(path, static_cast<int>(oldBaud), 8, 0, 1);
    }
    return false;
}

// A checked frame of any kind proves the speed; after listenFirstMs without one,
// the device is asked for its settings.
bool imu::linkAnswers(int listenFirstMs) {
    if (listenFirstMs > 0 && framesWithin(listenFirstMs)) return true;
    const int length = buildSettingsRead();
    if (length == 0) return false;
    try {
        writeFrame(length);
    } catch (const boost::system::system_error&) {
        return false;
    }
    return framesWithin(SPEED_CONFIRM_MS);
}

// Waits up to ms for a checked frame on this connection; a cancel does not end it.
bool imu::framesWithin(int ms) {
    boost::unique_lock<boost::mutex> lock(abortLock);
    const std::int64_t until = clock->nowMs() + ms;
    for (;;) {
        if (linkFrames.load(std::memory_order_relaxed) > 0) return true;
        const std::int64_t now = clock->nowMs();
        if (now >= until) return false;
        clock->waitUntil(std::min(until, now + POLL_MS), lock, abortWake);
    }
}

// ---------------------------------------------------------------- command bounds

void imu::setPauseClock(std::shared_ptr<PauseClock> newClock) {
    boost::lock_guard<boost::mutex> lock(abortLock);
    clock = newClock ? std::move(newClock) : PauseClock::steady();
}

std::int64_t imu::clockNowMs() {
    boost::lock_guard<boost::mutex> lock(abortLock);
    return clock->nowMs();
}

void imu::limitCommands(int milliseconds) {
    boost::lock_guard<boost::mutex> lock(abortLock);
    cancelRequested = false;
    deadlineSet = milliseconds > 0;
    if (deadlineSet) commandDeadlineMs = clock->nowMs() + milliseconds;
}

void imu::cancelCommands() {
    {
        boost::lock_guard<boost::mutex> lock(abortLock);
        cancelRequested = true;
    }
    abortWake.notify_all();
}

bool imu::commandsAborted() {
    boost::lock_guard<boost::mutex> lock(abortLock);
    return cancelRequested || (deadlineSet && clock->nowMs() >= commandDeadlineMs);
}

bool imu::pauseMs(int ms) {
    boost::unique_lock<boost::mutex> lock(abortLock);
    std::int64_t wakeAt = clock->nowMs() + ms;
    if (deadlineSet && commandDeadlineMs < wakeAt) wakeAt = commandDeadlineMs;
    while (!cancelRequested && clock->nowMs() < wakeAt) clock->waitUntil(wakeAt, lock, abortWake);
    return !cancelRequested && !(deadlineSet && clock->nowMs() >= commandDeadlineMs);
}

bool imu::pauseRepeatedly(int times, int ms) {
    for (int i = 0; i < times; ++i)
        if (!pauseMs(ms)) return false;
    return true;
}

void imu::forgetReplies() {
    Lock lock(dataLock);
    for (int id = ID_BAUD_RATE; id < ID_COUNT; ++id) {
        if (id != ID_MAGNETIC_FIELD_RAW && id != ID_SKIPPED_ITEM) responseFlags[id] = false;
    }
}
