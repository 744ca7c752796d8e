#pragma once
// A simulated device and a started driver connected to it over a pseudo-terminal:
// the one fixture of every test that talks to the device through the driver.

#include <QThread>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <exception>
#include <memory>

#include "driver/ImuDriver.h"
#include "driver/PauseClock.h"
#include "tools/imu-sim/device_sim.h"

struct SimDriver {
    explicit SimDriver(imusim::SimConfig cfg = {}) : sim(std::move(cfg)) {}
    ~SimDriver() { shutdown(); }
    SimDriver(const SimDriver&) = delete;
    SimDriver& operator=(const SimDriver&) = delete;

    // Device streaming, driver started and connected at the device's speed.
    bool up() {
        if (!sim.start()) return false;
        drv = boost::make_shared<imu>();
        drv->setPauseClock(clock);
        drv->start();
        return drv->connect(sim.slavePath(), static_cast<int>(sim.current().baudRate), 8, 0, 1);
    }
    void shutdown() {
        if (drv) {
            drv->stop();
            try {
                drv->disconnect();
            } catch (const std::exception&) {
            }
            drv.reset();
        }
        sim.stop();
    }
    // Lets the last command frame reach the device before counting.
    int settledCount(int code, int param = -1) {
        QThread::msleep(300);
        return sim.countCommands(code, param);
    }

    imusim::DeviceSim sim;
    boost::shared_ptr<imu> drv;
    // The driver pauses on it; a test that only counts frames steps through the
    // pauses with clock->setStepping(true).
    std::shared_ptr<SteppingClock> clock = std::make_shared<SteppingClock>();
};
