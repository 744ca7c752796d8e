/*
 * Turns boost's steady clock into millisecond counts and waits for deadlines on the caller's
 * condition variable. One implementation really waits; the other adds an offset to the same clock
 * and, while stepping, grows that offset instead of sleeping. Offset and mode share a lock
 * separate from the caller's mutex.
 */
#include "pause_clock.h"

#include <boost/chrono.hpp>
#include <boost/thread/locks.hpp>

namespace {

std::int64_t steadyMs() {
    using namespace boost::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

class SteadyClock : public PauseClock {
public:
    std::int64_t nowMs() override { return steadyMs(); }
    void waitUntil(std::int64_t untilMs, boost::unique_lock<boost::mutex>& lock,
                   boost::condition_variable& wake) override {
        const std::int64_t left = untilMs - steadyMs();
        if (left > 0) wake.wait_for(lock, boost::chrono::milliseconds(left));
    }
};

}  // namespace

std::shared_ptr<PauseClock> PauseClock::steady() {
    static const std::shared_ptr<PauseClock> clock = std::make_shared<SteadyClock>();
    return clock;
}

std::int64_t SteppingClock::nowMs() {
    boost::lock_guard<boost::mutex> guard(lock_);
    return steadyMs() + offset_;
}

void SteppingClock::waitUntil(std::int64_t untilMs, boost::unique_lock<boost::mutex>& lock,
                              boost::condition_variable& wake) {
    {
        boost::lock_guard<boost::mutex> guard(lock_);
        if (stepping_) {
            const std::int64_t left = untilMs - (steadyMs() + offset_);
            // At 1000 with untilMs 1500 the offset grows by 500; a deadline already past leaves it
            // alone, so time does not run back.
            if (left > 0) offset_ += left;
            return;
        }
    }
    // The clock's own lock must be released by here, because nowMs() takes it again and
    // boost::mutex is not recursive.
    const std::int64_t left = untilMs - nowMs();
    if (left > 0) wake.wait_for(lock, boost::chrono::milliseconds(left));
}

void SteppingClock::setStepping(bool on) {
    boost::lock_guard<boost::mutex> guard(lock_);
    stepping_ = on;
}

std::int64_t SteppingClock::steppedMs() {
    boost::lock_guard<boost::mutex> guard(lock_);
    return offset_;
}
