#pragma once
// The stepping clock, kept in step with a simulated device whose reply latency
// runs on it: a wait steps on at once, but never past the next reply the device
// holds back, and not at all while something is on its way between the two
// (a command the device has not heard, a reply it has not sent or the driver has
// not read). So a device that answers after two seconds costs no wall time, and
// the driver meets the reply at the same point of its own time as it would for real.
//
// A pseudo-terminal hands what the host wrote to the device a moment later, and
// nothing tells how many bytes are on their way; so the test says which command
// it is about to give (holdUntilHeard), and time stands still until the device
// has heard it.

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include <cstdint>
#include <functional>
#include <mutex>

#include "driver/imu_driver.h"
#include "driver/pause_clock.h"
#include "tools/imu-sim/device_sim.h"

class LockstepClock : public SteppingClock {
public:
    // The driver's line carries nothing but replies: every byte the device sent
    // is one the driver must have read before time moves on.
    LockstepClock(imusim::DeviceSim& sim, imu& driver) : sim_(sim), driver_(driver) { setStepping(true); }

    void waitUntil(std::int64_t untilMs, boost::unique_lock<boost::mutex>& lock,
                   boost::condition_variable& wake) override {
        if (inFlight()) {
            // Spurious returns are allowed: the caller looks again.
            wake.wait_for(lock, boost::chrono::milliseconds(1));
            return;
        }
        const std::int64_t due = sim_.nextReplyDueMs();
        SteppingClock::waitUntil(due >= 0 && due < untilMs ? due : untilMs, lock, wake);
    }

    // Time stands still until `heard` returns true (then it is forgotten).
    void holdUntilHeard(std::function<bool()> heard) {
        std::lock_guard<std::mutex> guard(holdLock_);
        heard_ = std::move(heard);
    }

    // Waits ms of this clock on the calling thread.
    void sleepFor(std::int64_t ms) {
        boost::mutex m;
        boost::condition_variable cv;
        boost::unique_lock<boost::mutex> lock(m);
        const std::int64_t until = nowMs() + ms;
        while (nowMs() < until) waitUntil(until, lock, cv);
    }

private:
    bool inFlight() {
        {
            std::lock_guard<std::mutex> guard(holdLock_);
            if (heard_) {
                if (!heard_()) return true;
                heard_ = nullptr;
            }
        }
        const std::int64_t due = sim_.nextReplyDueMs();
        return (due >= 0 && due <= nowMs()) || sim_.inputUnread() > 0 || sim_.bytesUnsent() > 0 ||
               driver_.linkStats().bytes < sim_.bytesSent();
    }

    imusim::DeviceSim& sim_;
    imu& driver_;
    std::mutex holdLock_;
    std::function<bool()> heard_;  // under holdLock_
};
