#pragma once
// The sensor_msgs/msg/Imu topics that writers on the ROS 2 domain offer now,
// as DDS discovery announces them (its built-in DCPSPublication topic): what
// a user picks a remote IMU from.
//
// Threads: one thread at a time; topics() never blocks.

#include <cstdint>
#include <string>
#include <vector>

namespace ros2 {

class TopicDiscovery {
public:
    explicit TopicDiscovery(std::uint32_t domainId);
    ~TopicDiscovery();
    TopicDiscovery(const TopicDiscovery&) = delete;
    TopicDiscovery& operator=(const TopicDiscovery&) = delete;

    bool start();  // false with the reason in errorText()
    std::string errorText() const { return error; }
    // DDS names ("rt/imu/data") of the Imu topics with a live writer, sorted,
    // each once.
    std::vector<std::string> imuTopics() const;

private:
    std::uint32_t domain;
    int participant = 0;
    int reader = 0;
    std::string error;
};

}  // namespace ros2
