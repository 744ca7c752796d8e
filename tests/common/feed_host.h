#pragma once
// A started driver whose stream goes to a live feed, as the session makes
// them, and a simulated device that stays quiet until a test turns its outputs
// on: the fixture of the tests that follow the stream from the feed onwards.

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <exception>
#include <memory>

#include "driver/imu_driver.h"
#include "session/driver_feed.h"
#include "session/live_feed.h"
#include "tools/imu-sim/device_sim.h"

inline imusim::SimConfig silentDevice(std::uint32_t baud, std::uint16_t rate) {
    imusim::SimConfig c;
    c.settings.baudRate = baud;
    c.settings.dataRate = rate;
    c.settings.outputs = 0;
    c.factory = c.settings;
    return c;
}

struct FeedHost {
    boost::shared_ptr<imu> driver = boost::make_shared<imu>();
    LiveFeed feed;
    std::unique_ptr<DriverFeed> tap = std::make_unique<DriverFeed>(driver, feed);
    FeedHost() { driver->start(); }
    ~FeedHost() {
        tap.reset();  // no tap runs on a feed being destroyed
        driver->stop();
        try {
            driver->disconnect();
        } catch (const std::exception&) {
        }
    }
    FeedHost(const FeedHost&) = delete;
    FeedHost& operator=(const FeedHost&) = delete;
};
