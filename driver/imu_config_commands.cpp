// Configuration commands: parameters, flash, settings read, baud change; the
// sends, answers and bounds run through the command exchange.
#include "imu_driver.h"
#include "driver/driver_log.h"

#include <cstring>
#include <iostream>

#include <boost/system/system_error.hpp>
#include <boost/thread/locks.hpp>

#include "imu_protocol.h"

namespace {

using Lock = boost::lock_guard<boost::mutex>;
using Parameters = MeasurementCache::Parameters;

}  // namespace

// ---------------------------------------------------------------- command plumbing

bool imu::writeToPort(const unsigned char* frame, int length) {
    std::size_t written;
    boost::system::error_code error;
    {
        boost::lock_guard<boost::mutex> guard(portLock);
        written = port->write_some(boost::asio::buffer(frame, static_cast<std::size_t>(length)), error);
    }
    if (imuDriverLog().isDebugEnabled())
        qCDebug(imuDriverLog, "sent %s", QByteArray(reinterpret_cast<const char*>(frame), length).toHex(' ').constData());
    if (error) {
        qCWarning(imuDriverLog, "write failed: %s", error.message().c_str());
        // Any write error on an open serial line means the device is gone.
        if (closeLostPort(false)) emit deviceLost(QString::fromLocal8Bit(error.message().c_str()));
        throw boost::system::system_error(error, "write_some");
    }
    return written == static_cast<std::size_t>(length);
}

CommandExchange::Port imu::portAnswering(std::function<Answer()> answer) {
    return {[this](const std::uint8_t* frame, int length) { return writeToPort(frame, length); },
            std::move(answer)};
}

bool imu::waitForResponse(unsigned int id, int /*unused*/) {
    // Reachable with any id; one outside the table was never set.
    const int code = id < static_cast<unsigned>(ID_COUNT) ? static_cast<int>(id) : -1;
    for (int poll = 0; poll < 9; ++poll) {
        if (cache.flag(code)) return true;
        if (!commands.pause(POLL_MS)) return false;
    }
    return false;
}

std::function<imu::Answer()> imu::echoOf(int id, std::function<bool(const Parameters&)> matches) {
    return [this, id, matches] {
        Parameters p;
        if (!cache.takeParameters(id, &p)) return Answer::Pending;
        if (matches(p)) return Answer::Accepted;
        wrongEchoSeen = true;
        wrongEcho = p;
        return Answer::Rejected;
    };
}

bool imu::lastRefused() const { return refusalSeen; }

bool imu::lastWrongEcho(MeasurementCache::Parameters* echo) const {
    if (wrongEchoSeen && echo) *echo = wrongEcho;
    return wrongEchoSeen;
}

std::function<imu::Answer()> imu::flagOf(int id) {
    return [this, id] { return cache.flag(id) ? Answer::Accepted : Answer::Pending; };
}

// The flag of the answer is cleared before the first send, so that a flag left from
// an earlier exchange never passes an equal value off as the device's answer.
bool imu::command(const unsigned char* payload, int length, int answerId, int maxSends, int listenMs,
                  std::function<Answer()> answer) {
    wrongEchoSeen = refusalSeen = false;
    if (!isConnected()) return false;
    cache.clearFlag(answerId);
    return commands.exchange(payload, length, maxSends, listenMs, portAnswering(std::move(answer)));
}

bool imu::parameterWrite(unsigned char id, const unsigned char* value, int valueLength, int maxSends,
                         int listenMs, std::function<Answer()> answer) {
    unsigned char p[CommandExchange::MAX_PAYLOAD];
    p[0] = ID_WRITE;
    p[1] = id;
    std::memcpy(p + 2, value, static_cast<std::size_t>(valueLength));
    return command(p, 2 + valueLength, id, maxSends, listenMs, std::move(answer));
}

// A status command (save, factory reset) carrying the output mask last reported.
bool imu::statusCommand(int code, int maxSends, int listenMs) {
    unsigned char p[3];
    p[0] = static_cast<unsigned char>(code);
    imuproto::writeU16(p + 1, cache.parameters().outputs);
    return command(p, 3, code, maxSends, listenMs, [this, code] {
        if (cache.flag(code)) return Answer::Accepted;
        if (!cache.takeRefusal(code)) return Answer::Pending;
        refusalSeen = true;
        return Answer::Rejected;
    });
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
    return parameterWrite(ID_DATA_RATE, v, 4, 1, REPLY_LISTEN_MS,
                          echoOf(ID_DATA_RATE, [rate](const Parameters& p) {
                              return p.dataRate == static_cast<std::uint16_t>(rate);
                          }));
}

bool imu::setDataRate(int rate) {
    if (commandsAborted()) return false;
    unsigned char v[4];
    put16(v, rate);
    return parameterWrite(ID_DATA_RATE, v, 4, DATA_RATE_ATTEMPTS, RESEND_SPACING_MS,
                          echoOf(ID_DATA_RATE, [rate](const Parameters& p) {
                              return p.dataRate == static_cast<std::uint16_t>(rate);
                          }));
}

bool imu::setOutputs_(unsigned short mask) {
    unsigned char v[4];
    put16(v, mask);
    return parameterWrite(ID_OUTPUTS, v, 4, 1, REPLY_LISTEN_MS,
                          echoOf(ID_OUTPUTS, [mask](const Parameters& p) { return p.outputs == mask; }));
}

bool imu::setOutputs(unsigned short mask) {
    if (commandsAborted()) return false;
    unsigned char v[4];
    put16(v, mask);
    return parameterWrite(ID_OUTPUTS, v, 4, OUTPUTS_ATTEMPTS, RESEND_SPACING_MS,
                          echoOf(ID_OUTPUTS, [mask](const Parameters& p) { return p.outputs == mask; }));
}

bool imu::setZeroThreshold_(float threshold) {
    unsigned char v[4];
    imuproto::writeF32(v, threshold);
    return parameterWrite(ID_ZERO_THRESHOLD, v, 4, 1, REPLY_LISTEN_MS, flagOf(ID_ZERO_THRESHOLD));
}

// The echoed threshold is not compared: any echo is the answer.
bool imu::setZeroThreshold(float threshold) {
    if (commandsAborted()) return false;
    unsigned char v[4];
    imuproto::writeF32(v, threshold);
    // Confirmed by its echo, so that a saved profile can say what the device took.
    return parameterWrite(ID_ZERO_THRESHOLD, v, 4, ZERO_THRESHOLD_ATTEMPTS, RESEND_SPACING_MS,
                          echoOf(ID_ZERO_THRESHOLD, [threshold](const Parameters& p) { return p.zeroThreshold == threshold; }));
}

bool imu::setBaudRate_(unsigned int baud) {
    if (!isConnected()) return false;
    unsigned char p[6];
    p[0] = ID_WRITE;
    p[1] = ID_BAUD_RATE;
    imuproto::writeU32(p + 2, baud);
    return commands.sendOnce(p, 6, portAnswering({}));
}

bool imu::saveSettings_() { return statusCommand(ID_SAVE_SETTINGS, 1, REPLY_LISTEN_MS); }

bool imu::saveSettings() {
    if (commandsAborted()) return false;
    return statusCommand(ID_SAVE_SETTINGS, SAVE_ATTEMPTS, RESEND_SPACING_MS);
}

bool imu::revertToFactorySettings_() { return statusCommand(ID_FACTORY_RESET, 1, REPLY_LISTEN_MS); }

bool imu::revertToFactorySettings() {
    if (commandsAborted()) return false;
    return statusCommand(ID_FACTORY_RESET, FACTORY_ATTEMPTS, RESEND_SPACING_MS);
}

namespace {
const int settingsIds[5] = {imu::ID_BAUD_RATE, imu::ID_DATA_RATE, imu::ID_OUTPUTS, imu::ID_VERSIONS,
                            imu::ID_SERIAL_NUMBER};

// The read of the five settings; returns the payload length.
int settingsReadPayload(unsigned char* p) {
    p[0] = imu::ID_READ;
    for (int i = 0; i < 5; ++i) p[1 + i] = static_cast<unsigned char>(settingsIds[i]);
    return 6;
}
}  // namespace

std::function<imu::Answer()> imu::allSettingsRead() {
    return [this] { return cache.allFlags(settingsIds, 5) ? Answer::Accepted : Answer::Pending; };
}

bool imu::settingsRead(int maxSends, int listenMs) {
    if (!isConnected()) return false;
    cache.clearFlags(settingsIds, 5);
    unsigned char p[6];
    return commands.exchange(p, settingsReadPayload(p), maxSends, listenMs, portAnswering(allSettingsRead()));
}

bool imu::loadSettings_() { return settingsRead(1, REPLY_LISTEN_MS); }

bool imu::loadSettings() {
    if (commandsAborted()) return false;
    return settingsRead(LOAD_ATTEMPTS, RESEND_SPACING_MS);
}

void imu::resetSettingsFlags() { cache.clearFlags(settingsIds, 5); }

bool imu::setBaudRate(unsigned int newBaud) {
    if (!isConnected() || commandsAborted()) return false;
    std::uint32_t speedInUse;
    std::string path;
    {
        Lock lock(dataLock);
        speedInUse = lineBaud;
        path = portName;
    }
    const std::uint32_t oldBaud = cache.parameters().baudRate;
    auto seen = [this] { return cache.quaternionSeen(); };
    // Given up before the device was heard at the new speed: the device may have
    // followed or not, so the line goes to whichever speed it is heard at.
    auto giveUp = [&] { return seen() ? false : settleSpeed(path, newBaud, speedInUse); };
    std::cout << "set baud rate" << std::endl;
    setBaudRate_(newBaud);
    std::cout << "reconnect" << std::endl;
    disconnect();
    connect(path, static_cast<int>(newBaud), 8, 0, 1);
    if (!commands.pauseRepeatedly(BAUD_FOLLOW_PAUSES, BAUD_PAUSE_MS)) return giveUp();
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
        if (!commands.pause(BAUD_RETELL_PAUSE_MS) || !commands.pauseRepeatedly(BAUD_RETELL_PAUSES, BAUD_PAUSE_MS))
            return giveUp();
    }
    if (!commands.pause(BAUD_PAUSE_MS)) return getBaudRate() != 0;
    bool loaded = false;
    for (int batch = 0; batch < BAUD_LOAD_BATCHES && !loaded && !commandsAborted(); ++batch) {
        for (int call = 0; call < BAUD_LOAD_CALLS; ++call) {
            if (loadSettings()) { loaded = true; break; }
            if (call < BAUD_LOAD_CALLS - 1 && !commands.pause(BAUD_LOAD_PAUSE_MS)) break;
        }
        if (!loaded) commands.pause(BAUD_PAUSE_MS);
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
// the device is asked for its settings. The waits are not cut short by a cancel.
bool imu::linkAnswers(int listenFirstMs) {
    const auto framed = [this] { return linkFrames.load(std::memory_order_relaxed) > 0; };
    if (listenFirstMs > 0 && commands.waitFor(listenFirstMs, framed)) return true;
    if (!isConnected()) return false;
    cache.clearFlags(settingsIds, 5);
    unsigned char p[6];
    const int length = settingsReadPayload(p);
    try {
        commands.sendOnce(p, length, portAnswering({}));
    } catch (const boost::system::system_error&) {
        return false;
    }
    return commands.waitFor(SPEED_CONFIRM_MS, framed);
}

// ---------------------------------------------------------------- command bounds

void imu::setPauseClock(std::shared_ptr<PauseClock> newClock) { commands.setClock(std::move(newClock)); }
void imu::limitCommands(int milliseconds) { commands.limit(milliseconds); }
void imu::cancelCommands() { commands.cancel(); }
bool imu::commandsAborted() { return commands.aborted(); }
void imu::forgetReplies() {
    cache.clearReplyFlags();
    wrongEchoSeen = refusalSeen = false;
}
