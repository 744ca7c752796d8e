#pragma once
// Takes the IMU's three ROS 2 topics from DDS into a live feed, so that a
// remote IMU reaches the window's views as a local one does: the messages of
// one sample (one header stamp) become one sample of the feed, in the device's
// units, stamped with the header's time. A sample waits for its other messages
// only while the set of topics that send is new (up to 50 ms); when an output
// is switched on at the publisher, the first sample that has it may arrive as
// two.
//
// It reads the namespace's topics, or the Imu topic the options name and its
// sibling mag and pressure topics where they exist.
//
// Threads: a thread of the subscriber's waits for DDS data and pushes into the
// feed; start, stop and the getters from one thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "ros2/message_definitions.h"
#include "ros2/ros2_options.h"

class LiveFeed;

namespace ros2 {

class DdsEntities;

class Ros2Subscriber {
public:
    Ros2Subscriber(LiveFeed& feed, Ros2Options options);
    ~Ros2Subscriber();
    Ros2Subscriber(const Ros2Subscriber&) = delete;
    Ros2Subscriber& operator=(const Ros2Subscriber&) = delete;

    bool start();  // false with the reason in errorText()
    void stop();
    bool isRunning() const { return running; }
    std::string errorText() const { return error; }

    struct Counts {
        std::uint64_t imu = 0, magneticField = 0, fluidPressure = 0;  // messages taken
        std::uint64_t samples = 0;  // samples pushed into the feed
    };
    Counts counts() const;
    // Writers currently matched on /imu/data.
    int publishers() const;
    // The ROS name of the topic of `kind` it reads ("/imu/data").
    std::string topicName(ros2msg::Kind kind) const;

private:
    class Merger;
    void takeLoop();

    LiveFeed& feed;
    Ros2Options opts;
    std::unique_ptr<DdsEntities> dds;
    int readers[3] = {0, 0, 0};
    int waitset = 0;
    int stopCondition = 0;
    std::thread thread;
    std::atomic<std::uint64_t> imuCount{0}, fieldCount{0}, pressureCount{0}, sampleCount{0};
    bool running = false;
    std::string error;
};

}  // namespace ros2
