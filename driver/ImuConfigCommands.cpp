// Configuration commands: parameters, flash, settings read, baud change, and the
// pauses and bounds every command waits through.
#include "ImuDriver.h"

#include <cstring>
#include <iostream>

#include <boost/system/system_error.hpp>
#include <boost/thread/locks.hpp>

#include "ImuProtocol.h"

namespace {

using Lock = boost::lock_guard<boost::mutex>;

}  // namespace

// ---------------------------------------------------------------- command plumbing

void imu::setFlag(int id, bool value) {
    // Takes dataLock itself, so a caller must not already hold it: boost::mutex is not recursive.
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
    // The length is narrowed to one byte, so a payload may have at most 255 bytes.
    return prepareProtocolPacket(txBuffer.get(), imuproto::TYPE_COMMAND, payload,
                                 static_cast<unsigned char>(payloadLength));
}

bool imu::writeFrame(int length) {
    std::size_t written;
    boost::system::error_code error;
    {
        boost::lock_guard<boost::mutex> guard(portLock);
        // write_some may accept part of the frame. That returns false, and the retry loops then
        // send the whole frame again. The overload with an error code is used so that the port can
        // be closed before anything is thrown.
        written = port->write_some(boost::asio::buffer(txBuffer.get(), static_cast<std::size_t>(length)), error);
    }
    if (error) {
        // Any write error on an open serial line means the device is gone.
        if (closeLostPort(false)) emit deviceLost(QString::fromLocal8Bit(error.message().c_str()));
        // A lost port leaves by exception, not by false, so it also ends the retry loops of the
        // callers.
        throw boost::system::system_error(error, "write_some");
    }
    return written == static_cast<std::size_t>(length);
}

// Looks nine times, 10 ms apart, so it waits about 90 ms. The first look comes before any pause: a
// flag that is already up returns at once, which is why senders clear it before writing.
bool imu::waitForResponse(unsigned int id, int /*unused*/) {
    for (int poll = 0; poll < 9; ++poll) {
        if (flag(static_cast<int>(id))) return true;
        if (!pauseMs(10)) return false;
    }
    return false;
}

// awaitsEcho: the device answers with item `id`. Its flag is cleared with the frame
// built, so that only an answer to this frame counts: a flag left from an earlier
// exchange would otherwise pass an equal value off as the device's answer.
bool imu::writeParameter(unsigned char id, const unsigned char value[4], bool awaitsEcho) {
    int length;
    {
        Lock lock(dataLock);
        if (!connected) return false;
        if (awaitsEcho) responseFlags[id] = false;
        unsigned char* p = payloadScratch.get();
        p[0] = ID_WRITE;
        p[1] = id;
        // Four value bytes are copied whatever the parameter's width; setters of 16-bit values
        // zero the array first, so the upper two bytes go out as 0.
        std::memcpy(p + 2, value, 4);
        length = buildCommand(p, 6);
    }
    return writeFrame(length);
}

// ---------------------------------------------------------------- configuration commands

bool imu::setDataRate_(int rate) {
    unsigned char v[4] = {0, 0, 0, 0};
    // Sending and comparing both narrow the rate to 16 bits, so it has to lie between 0 and 65535
    // for a true result to confirm the rate asked for.
    imuproto::writeU16(v, static_cast<std::uint16_t>(rate));
    if (!writeParameter(ID_DATA_RATE, v, true)) return false;
    if (!waitForResponse(ID_DATA_RATE, 0)) return false;
    Lock lock(dataLock);
    return dataRate == static_cast<std::uint16_t>(rate);
}

bool imu::setDataRate(int rate) {
    if (!isConnected() || commandsAborted()) return false;
    for (int attempt = 0; attempt < DATA_RATE_ATTEMPTS; ++attempt) {
        unsigned short echoed;
        const bool ok = setDataRate_(rate);
        // The getter consumes the flag raised by the echo. After a success getDataRate() therefore
        // returns 0 until another reply brings the rate.
        if (ok && getDataRate_(&echoed)) return true;
        if (!pauseMs(10)) return false;
    }
    return false;
}

bool imu::setOutputs_(unsigned short mask) {
    unsigned char v[4] = {0, 0, 0, 0};
    imuproto::writeU16(v, mask);
    if (!writeParameter(ID_OUTPUTS, v, true)) return false;
    if (!waitForResponse(ID_OUTPUTS, 0)) return false;
    Lock lock(dataLock);
    // The decoder stored the echoed mask here; saveSettings_ and revertToFactorySettings_ later
    // send this cached value along with their command.
    return outputs == mask;
}

bool imu::setOutputs(unsigned short mask) {
    if (!isConnected() || commandsAborted()) return false;
    for (int attempt = 0; attempt < OUTPUTS_ATTEMPTS; ++attempt) {
        unsigned short echoed;
        const bool ok = setOutputs_(mask);
        if (ok && getOutputs_(&echoed)) return true;
        if (!pauseMs(1)) return false;
    }
    return false;
}

bool imu::setZeroThreshold_(float threshold) {
    unsigned char v[4];
    imuproto::writeF32(v, threshold);
    if (!writeParameter(ID_ZERO_THRESHOLD, v, true)) return false;
    // Any echo counts as success here; the threshold that comes back is not compared with the one
    // sent.
    return waitForResponse(ID_ZERO_THRESHOLD, 0);
}

bool imu::setZeroThreshold(float threshold) {
    if (!isConnected() || commandsAborted()) return false;
    for (int attempt = 0; attempt < ZERO_THRESHOLD_ATTEMPTS; ++attempt) {
        if (setZeroThreshold_(threshold)) return true;
        if (!pauseMs(10)) return false;
    }
    return false;
}

bool imu::setBaudRate_(unsigned int baud) {
    unsigned char v[4];
    imuproto::writeU32(v, baud);
    // No echo is awaited. setBaudRate learns whether the device followed by reopening the line at
    // the new speed.
    return writeParameter(ID_BAUD_RATE, v, false);
}

bool imu::saveSettings_() {
    int length;
    {
        Lock lock(dataLock);
        if (!connected) return false;
        unsigned char* p = payloadScratch.get();
        p[0] = ID_SAVE_SETTINGS;
        imuproto::writeU16(p + 1, outputs);
        length = buildCommand(p, 3);
    }
    if (!writeFrame(length)) return false;
    return waitForResponse(ID_SAVE_SETTINGS, 0);
}

bool imu::saveSettings() {
    if (!isConnected() || commandsAborted()) return false;
    // Cleared once for the whole series, not per attempt, so a late reply to one attempt still
    // satisfies the next.
    setFlag(ID_SAVE_SETTINGS, false);
    for (int attempt = 0; attempt < SAVE_ATTEMPTS; ++attempt) {
        if (saveSettings_()) return true;
        if (!pauseMs(500)) return false;
    }
    return false;
}

bool imu::revertToFactorySettings_() {
    int length;
    {
        Lock lock(dataLock);
        if (!connected) return false;
        unsigned char* p = payloadScratch.get();
        p[0] = ID_FACTORY_RESET;
        imuproto::writeU16(p + 1, outputs);
        length = buildCommand(p, 3);
    }
    if (!writeFrame(length)) return false;
    return waitForResponse(ID_FACTORY_RESET, 0);
}

bool imu::revertToFactorySettings() {
    if (!isConnected() || commandsAborted()) return false;
    setFlag(ID_FACTORY_RESET, false);
    for (int attempt = 0; attempt < FACTORY_ATTEMPTS; ++attempt) {
        if (revertToFactorySettings_()) return true;
        if (!pauseMs(500)) return false;
    }
    return false;
}

bool imu::loadSettings_() {
    // All five settings are requested in one frame, but their replies may come separately. Flags
    // stay up between attempts, so a second attempt succeeds as soon as the items missing from the
    // first have arrived.
    static const int ids[5] = {ID_BAUD_RATE, ID_DATA_RATE, ID_OUTPUTS, ID_VERSIONS, ID_SERIAL_NUMBER};
    int length;
    {
        Lock lock(dataLock);
        if (!connected) return false;
        unsigned char* p = payloadScratch.get();
        p[0] = ID_READ;
        for (int i = 0; i < 5; ++i) p[1 + i] = static_cast<unsigned char>(ids[i]);
        length = buildCommand(p, 6);
    }
    if (!writeFrame(length)) return false;
    for (int check = 0; check < 10; ++check) {
        bool all = true;
        {
            Lock lock(dataLock);
            for (int id : ids) {
                if (!responseFlags[id]) { all = false; break; }
            }
        }
        if (all) return true;
        // Ten checks need nine pauses; skipping the last one avoids waiting with no check to
        // follow.
        if (check < 9 && !pauseMs(10)) return false;
    }
    return false;
}

bool imu::loadSettings() {
    if (!isConnected() || commandsAborted()) return false;
    resetSettingsFlags();
    for (int attempt = 0; attempt < LOAD_ATTEMPTS; ++attempt) {
        if (loadSettings_()) return true;
        if (!pauseMs(100)) return false;
    }
    return false;
}

void imu::resetSettingsFlags() {
    Lock lock(dataLock);
    for (int id : {ID_BAUD_RATE, ID_DATA_RATE, ID_OUTPUTS, ID_VERSIONS, ID_SERIAL_NUMBER})
        responseFlags[id] = false;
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
        // A decoded quaternion has passed the checksum, so it proves that both ends use the same
        // speed. A device whose outputs leave the quaternion out therefore counts as silent.
        return quaternionSeen;
    };
    // Given up before the device was heard at the new speed: back to the speed it
    // talked at, so the caller is never left on a silent line.
    auto giveUp = [&] { return seen() ? false : returnToSpeed(path, speedInUse); };
    std::cout << "set baud rate" << std::endl;
    setBaudRate_(newBaud);
    std::cout << "reconnect" << std::endl;
    disconnect();
    connect(path, static_cast<int>(newBaud), 8, 0, 1);
    // Gives the device 2.1 s to be heard at the new speed.
    if (!pauseRepeatedly(21, 100)) return giveUp();
    int repeats = 0;
    while (!seen()) {
        // The device did not follow: tell it again at the old speed.
        if (repeats++ == BAUD_FALLBACK_REPEATS) return returnToSpeed(path, speedInUse);
        disconnect();
        connect(path, static_cast<int>(oldBaud), 8, 0, 1);
        std::cout << "change to new baud rate" << std::endl;
        setBaudRate_(newBaud);
        disconnect();
        connect(path, static_cast<int>(newBaud), 8, 0, 1);
        // Each round listens for 2.2 s: 300 ms, then nineteen pauses of 100 ms.
        if (!pauseMs(300) || !pauseRepeatedly(19, 100)) return giveUp();
    }
    // From here the device has been heard, so an abort no longer changes the speed back. The
    // result depends on a baud rate reply that has not been read yet.
    if (!pauseMs(100)) return getBaudRate() != 0;
    bool loaded = false;
    // Twelve calls one second apart form a batch. With no deadline set, the pauses alone can add
    // up to over ninety minutes, so callers that need an earlier end must use limitCommands() or
    // cancelCommands().
    for (int batch = 0; batch < 499 && !loaded && !commandsAborted(); ++batch) {
        for (int call = 0; call < 12; ++call) {
            if (loadSettings()) { loaded = true; break; }
            if (call < 11 && !pauseMs(1000)) break;
        }
        if (!loaded) pauseMs(100);
    }
    return getBaudRate() != 0;
}

bool imu::returnToSpeed(const std::string& path, std::uint32_t baud) {
    disconnect();
    // A speed of 0 means there is none to go back to, and the line stays closed. The result is
    // false in either case, so callers can return it as their own failure.
    if (baud != 0) connect(path, static_cast<int>(baud), 8, 0, 1);
    return false;
}

// ---------------------------------------------------------------- command bounds

void imu::limitCommands(int milliseconds) {
    boost::lock_guard<boost::mutex> lock(abortLock);
    // Also lifts an earlier cancellation, which otherwise makes later commands fail at once. Zero
    // or a negative time removes the deadline.
    cancelRequested = false;
    deadlineSet = milliseconds > 0;
    if (deadlineSet)
        commandDeadline = boost::chrono::steady_clock::now() + boost::chrono::milliseconds(milliseconds);
}

void imu::cancelCommands() {
    {
        boost::lock_guard<boost::mutex> lock(abortLock);
        cancelRequested = true;
    }
    // Wakes a command sleeping in pauseMs() so that it stops now and not at the end of its pause.
    abortWake.notify_all();
}

bool imu::commandsAborted() {
    boost::lock_guard<boost::mutex> lock(abortLock);
    return cancelRequested || (deadlineSet && boost::chrono::steady_clock::now() >= commandDeadline);
}

bool imu::pauseMs(int ms) {
    boost::unique_lock<boost::mutex> lock(abortLock);
    auto wakeAt = boost::chrono::steady_clock::now() + boost::chrono::milliseconds(ms);
    // The deadline cuts the pause short: with 120 ms left, a 500 ms pause ends after 120 ms and
    // returns false.
    if (deadlineSet && commandDeadline < wakeAt) wakeAt = commandDeadline;
    // The loop absorbs spurious wakeups, which would otherwise shorten the pause.
    while (!cancelRequested && boost::chrono::steady_clock::now() < wakeAt)
        abortWake.wait_until(lock, wakeAt);
    return !cancelRequested && !(deadlineSet && boost::chrono::steady_clock::now() >= commandDeadline);
}

bool imu::pauseRepeatedly(int times, int ms) {
    for (int i = 0; i < times; ++i)
        if (!pauseMs(ms)) return false;
    return true;
}

void imu::forgetReplies() {
    Lock lock(dataLock);
    for (int id = ID_BAUD_RATE; id < ID_COUNT; ++id) {
        // These two arrive in data frames although their identifiers lie in the reply range, so
        // their freshness is kept.
        if (id != ID_MAGNETIC_FIELD_RAW && id != ID_SKIPPED_ITEM) responseFlags[id] = false;
    }
}
