#pragma once
// Names and definitions of the three messages as ROS 2 tools know them: the
// type name ("sensor_msgs/msg/Imu"), the type name on DDS, and the message
// definition text in the form rosbag2 stores it in an MCAP schema: the
// message's own fields, then each type it uses after a line of '=' and
// "MSG: package/Type".

#include <string>

namespace ros2msg {

enum class Kind { Imu, MagneticField, FluidPressure };

struct MessageType {
    Kind kind;
    const char* name;     // sensor_msgs/msg/Imu
    const char* ddsName;  // sensor_msgs::msg::dds_::Imu_
    const char* topic;    // imu/data, below the namespace
};

const MessageType& messageType(Kind kind);
std::string messageDefinition(Kind kind);

// "/imu/data" under a namespace: "/ns/imu/data"; the namespace may be given
// with or without slashes. The DDS topic is ROS 2's "rt" + that name.
std::string rosTopic(const std::string& ns, Kind kind);
std::string ddsTopic(const std::string& ns, Kind kind);
// The DDS topic of `kind` beside an Imu topic: "rt/x/imu/data" gives
// "rt/x/imu/mag" and "rt/x/imu/pressure"; any other last name is replaced.
std::string siblingDdsTopic(const std::string& imuDdsTopic, Kind kind);
// The ROS name of a DDS topic: "rt/imu/data" is "/imu/data"; empty for a
// topic outside ROS 2's "rt/" prefix.
std::string rosNameOfDdsTopic(const std::string& ddsName);
// A namespace ROS 2 accepts: tokens of letters, digits and '_', not starting
// with a digit, separated by '/'.
bool validNamespace(const std::string& ns);
// A frame id ROS 2 tools take: not empty, no whitespace.
bool validFrameId(const std::string& id);

}  // namespace ros2msg
