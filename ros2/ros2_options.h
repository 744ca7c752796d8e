#pragma once
// How the IMU appears on ROS 2: namespace, frame, QoS profile and domain.

#include <cstdint>
#include <string>

#include "ros2/imu_messages.h"

namespace ros2 {

struct Ros2Options {
    std::string ns;                  // topics under /NS/imu/...; empty: /imu/...
    ros2msg::MessageOptions message;  // frame id, magnetic scale
    // ROS 2's default profile (reliable, keep-last 10, volatile), which reliable
    // and best-effort subscribers both accept; true: the sensor-data profile
    // (best effort, keep-last 5, volatile).
    bool bestEffort = false;
    // From ROS_DOMAIN_ID by default, as ROS 2 does (see domainFromEnvironment).
    std::uint32_t domainId = 0;
    // A subscriber's Imu topic as DDS names it ("rt/robot/imu/data"), in place
    // of the namespace's; its siblings "mag" and "pressure" beside it.
    std::string imuDdsTopic;
};

// ROS_DOMAIN_ID: unset or empty is domain 0; false with a reason for a value
// that is not a number from 0 to 232.
bool domainFromEnvironment(std::uint32_t& domain, std::string* error);

// Checks namespace and frame id; false with a reason.
bool validate(const Ros2Options& options, std::string* error);

}  // namespace ros2
