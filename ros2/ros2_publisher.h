#pragma once
// Publishes the live feed as ROS 2 topics over DDS: /imu/data (sensor_msgs/Imu),
// /imu/mag (MagneticField) and /imu/pressure (FluidPressure), under the
// options' namespace, every sample the feed gets.
//
// Threads: a feed sink copies each sample into a bounded queue of the
// publisher's own (the producer's thread does nothing else); a thread of the
// publisher's converts and writes them. A slow or absent subscriber can hold
// that thread, never the feed: when the queue is full, samples are counted as
// dropped by the publisher and the device's stream goes on. start, stop and the
// getters from one thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ros2/ros2_options.h"
#include "session/live_feed.h"

namespace ros2 {

class DdsEntities;

class Ros2Publisher {
public:
    // Samples the queue holds for a writer that is held up: four seconds at 1000 Hz.
    static constexpr std::size_t DEFAULT_QUEUE = 4096;

    Ros2Publisher(LiveFeed& feed, Ros2Options options);
    ~Ros2Publisher();
    Ros2Publisher(const Ros2Publisher&) = delete;
    Ros2Publisher& operator=(const Ros2Publisher&) = delete;

    // Joins the domain, creates the writers and starts taking samples; false
    // with the reason in errorText().
    bool start();
    // Stops taking samples, publishes what was taken and leaves the domain.
    void stop();
    bool isRunning() const { return running; }
    std::string errorText() const { return error; }
    const Ros2Options& options() const { return opts; }

    struct Counts {
        std::uint64_t taken = 0;      // samples taken from the feed
        std::uint64_t published = 0;  // samples written (each one to its one to three topics)
        std::uint64_t dropped = 0;    // samples the full queue turned away
    };
    Counts counts() const;
    // Readers currently matched on /imu/data.
    int subscribers() const;
    void setQueueCapacity(std::size_t samples) { capacity = samples; }

private:
    struct Queue;
    void publishLoop();
    void publish(const LiveSample& sample, ros2msg::SampleMessages& messages);

    LiveFeed& feed;
    Ros2Options opts;
    std::size_t capacity = DEFAULT_QUEUE;
    std::unique_ptr<DdsEntities> dds;
    int writers[3] = {0, 0, 0};
    std::shared_ptr<Queue> queue;
    LiveFeed::SinkId sink = 0;
    std::thread thread;
    std::atomic<std::uint64_t> published{0};
    bool running = false;
    std::string error;
};

}  // namespace ros2
