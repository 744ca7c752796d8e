#pragma once
// Makes a live feed the driver's one reader: every decoded data frame and every
// chunk of bytes read goes to the feed, and the feed's drop count is the
// receiver's. Nothing else takes the driver's taps.

#include <boost/shared_ptr.hpp>

class imu;
class LiveFeed;

class DriverFeed {
public:
    DriverFeed(boost::shared_ptr<imu> driver, LiveFeed& feed);
    ~DriverFeed();  // no tap runs once it returns
    DriverFeed(const DriverFeed&) = delete;
    DriverFeed& operator=(const DriverFeed&) = delete;

private:
    boost::shared_ptr<imu> driver;
    LiveFeed& feed;
};
