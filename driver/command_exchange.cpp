#include "command_exchange.h"

#include <algorithm>

#include <boost/thread/locks.hpp>

#include "driver/driver_log.h"

namespace {
using Lock = boost::lock_guard<boost::mutex>;
}  // namespace

int CommandExchange::build(const std::uint8_t* payload, int payloadLength) {
    const int n = std::clamp(payloadLength, 0, MAX_PAYLOAD);
    return imuproto::buildFrame(frame_, imuproto::TYPE_COMMAND, payload, static_cast<std::uint8_t>(n));
}

// The answer to any of the sends counts, however late within the command's bound:
// the caller clears the answer's flags once, before the first send, never between sends.
bool CommandExchange::exchange(const std::uint8_t* payload, int payloadLength, int maxSends, int listenMs,
                               const Port& port) {
    const int length = build(payload, payloadLength);
    for (int send = 1;; ++send) {
        const bool whole = port.write(frame_, length);
        if (whole) {
            const std::int64_t resendAt = nowMs() + listenMs;
            for (;;) {
                // A wrong answer is listened past like none: a device that
                // echoes another value is not written to faster than a silent one.
                if (port.answer() == Answer::Accepted) return true;
                if (nowMs() >= resendAt) break;
                if (!pause(POLL_MS)) return false;
            }
        }
        if (send >= maxSends) {
            qCInfo(imuDriverLog, "no answer to command 0x%02x after %d sends", unsigned(frame_[4]), send);
            return false;
        }
        if (!whole && !pause(POLL_MS)) return false;
    }
}

bool CommandExchange::sendOnce(const std::uint8_t* payload, int payloadLength, const Port& port) {
    return port.write(frame_, build(payload, payloadLength));
}

void CommandExchange::setClock(std::shared_ptr<PauseClock> clock) {
    Lock lock(abortLock_);
    clock_ = clock ? std::move(clock) : PauseClock::steady();
}

std::int64_t CommandExchange::nowMs() {
    Lock lock(abortLock_);
    return clock_->nowMs();
}

void CommandExchange::limit(int milliseconds) {
    Lock lock(abortLock_);
    cancelRequested_ = false;
    deadlineSet_ = milliseconds > 0;
    if (deadlineSet_) deadlineMs_ = clock_->nowMs() + milliseconds;
}

void CommandExchange::cancel() {
    {
        Lock lock(abortLock_);
        cancelRequested_ = true;
    }
    abortWake_.notify_all();
}

bool CommandExchange::aborted() {
    Lock lock(abortLock_);
    return cancelRequested_ || (deadlineSet_ && clock_->nowMs() >= deadlineMs_);
}

bool CommandExchange::pause(int ms) {
    boost::unique_lock<boost::mutex> lock(abortLock_);
    std::int64_t wakeAt = clock_->nowMs() + ms;
    if (deadlineSet_ && deadlineMs_ < wakeAt) wakeAt = deadlineMs_;
    while (!cancelRequested_ && clock_->nowMs() < wakeAt) clock_->waitUntil(wakeAt, lock, abortWake_);
    return !cancelRequested_ && !(deadlineSet_ && clock_->nowMs() >= deadlineMs_);
}

bool CommandExchange::pauseRepeatedly(int times, int ms) {
    for (int i = 0; i < times; ++i)
        if (!pause(ms)) return false;
    return true;
}

bool CommandExchange::waitFor(int ms, const std::function<bool()>& done) {
    boost::unique_lock<boost::mutex> lock(abortLock_);
    const std::int64_t until = clock_->nowMs() + ms;
    for (;;) {
        if (done()) return true;
        const std::int64_t now = clock_->nowMs();
        if (now >= until) return false;
        clock_->waitUntil(std::min(until, now + POLL_MS), lock, abortWake_);
    }
}
