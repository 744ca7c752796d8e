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

#include "driver/ImuDriver.h"
#include "session/device_session.h"
#include "tools/imu-sim/device_sim.h"

// Device and driver for one test; the host opens the line at the device's speed.
struct SimLink {
    explicit SimLink(imusim::SimConfig config = {}) : sim(config), baud(config.settings.baudRate) {}
    ~SimLink() {
        deviceSession.reset();
        if (driver) {
            driver->stop();
            try {
                driver->disconnect();
            } catch (const std::exception&) {
            }
        }
        sim.stop();
    }
    SimLink(const SimLink&) = delete;
    SimLink& operator=(const SimLink&) = delete;

    bool open() {
        if (!sim.start()) return false;
        driver = boost::make_shared<imu>();
        driver->start();
        return driver->connect(sim.slavePath(), static_cast<int>(baud), 8, 0, 1);
    }
    imu* device() const { return driver.get(); }
    // The session the windows would use; made on first use.
    DeviceSession* session() {
        if (!deviceSession) deviceSession = std::make_unique<DeviceSession>(driver);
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

    imusim::DeviceSim sim;
    std::uint32_t baud;
    boost::shared_ptr<imu> driver;
    std::unique_ptr<DeviceSession> deviceSession;
};
