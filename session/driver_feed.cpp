#include "driver_feed.h"

#include "driver/imu_driver.h"
#include "session/live_feed.h"

DriverFeed::DriverFeed(boost::shared_ptr<imu> d, LiveFeed& f) : driver(std::move(d)), feed(f) {
    imu* raw = driver.get();
    feed.setDroppedSource([raw] { return raw->linkStats().dropped; });
    driver->setRecordingTaps([this](const DecodedFrame& frame) { feed.push(frame); },
                             [this](const unsigned char* bytes, std::size_t n) { feed.pushBytes(bytes, n); });
}

DriverFeed::~DriverFeed() {
    driver->setRecordingTaps({}, {});
    feed.setDroppedSource({});
}
