#pragma once
// A simulated device wired to a real driver over a pseudo-terminal, for the
// tests of everything that talks to the device through the driver.

#include <QElapsedTimer>
#include <QtTest>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <exception>
#include <memory>

#include "sim_driver.h"
#include "driver/imu_driver.h"
#include "session/device_session.h"
#include "tools/imu-sim/device_sim.h"

// Device and driver for one test, and the session the windows would use; the
// host opens the line at the device's speed.
struct SimLink : SimDriver {
    explicit SimLink(imusim::SimConfig config = {}) : SimDriver(config), baud(config.settings.baudRate) {}
    ~SimLink() { deviceSession.reset(); }  // before the driver it talks to stops
    SimLink(const SimLink&) = delete;
    SimLink& operator=(const SimLink&) = delete;

    bool open() { return up(); }
    imu* device() const { return driver.get(); }
    // The session the windows would use, on the fixture's clock; made on first use.
    DeviceSession* session() {
        if (!deviceSession) deviceSession = std::make_unique<DeviceSession>(driver, nullptr, clock);
        return deviceSession.get();
    }
    // Waits until the session has run and reported everything asked of it.
    bool settle(int timeoutMs = 30000) {
        QElapsedTimer t;
        t.start();
        while (deviceSession && !deviceSession->isIdle()) {
            if (t.elapsed() > timeoutMs) return false;
            QTest::qWait(10);
        }
        QTest::qWait(0);
        return true;
    }

    // Waits until the device has read every byte that has reached its side:
    // commands sent while the clock was stepping may still be on the line when the
    // reply comes. (A pseudo-terminal may hold the last bytes a moment longer: a
    // test that needs a command heard waits for that command.)
    bool heardAll(int timeoutMs = 10000) {
        return QTest::qWaitFor([this] { return sim.inputUnread() == 0; }, timeoutMs);
    }

    // Waits until the device has sent n more data frames.
    bool waitFrames(std::uint64_t n, int timeoutMs = 5000) {
        const std::uint64_t target = sim.dataFramesSent() + n;
        QElapsedTimer t;
        t.start();
        while (sim.dataFramesSent() < target) {
            if (t.elapsed() > timeoutMs) return false;
            QTest::qWait(10);
        }
        return true;
    }

    std::uint32_t baud;
    boost::shared_ptr<imu>& driver = drv;
    std::unique_ptr<DeviceSession> deviceSession;
};
