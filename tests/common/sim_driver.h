#pragma once
// A simulated device and a started driver connected to it over a pseudo-terminal:
// the one fixture of every test that talks to the device through the driver.

#include <QElapsedTimer>
#include <QThread>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <exception>
#include <memory>

#include "driver/imu_driver.h"
#include "driver/pause_clock.h"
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
    // Counts once the device has taken the command frames sent: the count has not
    // changed for 300 ms. A thousand frames can wait in the line's buffer for a while
    // on a loaded machine; a test that knows how many to expect waits for them first.
    int settledCount(int code, int param = -1) {
        int last = sim.countCommands(code, param);
        QElapsedTimer stable, total;
        stable.start();
        total.start();
        while (stable.elapsed() < 300 && total.elapsed() < 20000) {
            QThread::msleep(20);
            const int now = sim.countCommands(code, param);
            if (now != last) {
                last = now;
                stable.restart();
            }
        }
        return last;
    }

    imusim::DeviceSim sim;
    boost::shared_ptr<imu> drv;
    // The driver pauses on it; a test that only counts frames steps through the
    // pauses with clock->setStepping(true).
    std::shared_ptr<SteppingClock> clock = std::make_shared<SteppingClock>();
};
