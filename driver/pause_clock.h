#pragma once
// The clock the driver's commands pause on: retries, listening for a reply, the
// command deadline. Replaceable so that tests of long retry paths take no wall time.

#include <cstdint>
#include <memory>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

class PauseClock {
public:
    virtual ~PauseClock() = default;
    // Milliseconds, monotonic.
    virtual std::int64_t nowMs() = 0;
    // Waits until nowMs() reaches untilMs or `wake` is notified, whichever is first;
    // spurious returns are allowed (the caller re-checks). `lock` holds wake's mutex.
    virtual void waitUntil(std::int64_t untilMs, boost::unique_lock<boost::mutex>& lock,
                           boost::condition_variable& wake) = 0;

    // The steady clock, waited on for real.
    static std::shared_ptr<PauseClock> steady();
};

// A clock for tests: while stepping, a wait moves the time on to its end at once
// and returns; otherwise it is the steady clock (offset by the time stepped), so a
// test can let the device answer in real time and then step through a retry path.
class SteppingClock : public PauseClock {
public:
    std::int64_t nowMs() override;
    void waitUntil(std::int64_t untilMs, boost::unique_lock<boost::mutex>& lock,
                   boost::condition_variable& wake) override;
    void setStepping(bool on);
    // Time moved on by waits while stepping.
    std::int64_t steppedMs();

private:
    boost::mutex lock_;
    bool stepping_ = false;
    std::int64_t offset_ = 0;
};
