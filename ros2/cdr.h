#pragma once
// The messages in CDR as ROS 2 puts them on DDS and into MCAP files:
// little-endian plain CDR (XCDR1) behind the four-byte encapsulation header
// 00 01 00 00, each value aligned to its size from the end of that header.

#include <cstddef>
#include <cstdint>
#include <string>

#include "ros2/imu_messages.h"

namespace ros2msg {

// Replace `out` with the serialized message.
void serialize(const Imu& m, std::string& out);
void serialize(const MagneticField& m, std::string& out);
void serialize(const FluidPressure& m, std::string& out);

// Readers for the tests' and the remote view's side; false on a short,
// malformed or big-endian buffer.
bool deserialize(const unsigned char* data, std::size_t size, Imu& m);
bool deserialize(const unsigned char* data, std::size_t size, MagneticField& m);
bool deserialize(const unsigned char* data, std::size_t size, FluidPressure& m);

}  // namespace ros2msg
