#pragma once
// The three ROS 2 messages one sample of the device becomes, as plain values:
// sensor_msgs/Imu, sensor_msgs/MagneticField and sensor_msgs/FluidPressure.
// Both the DDS publisher and the MCAP recording start from these, so a topic
// and a recording of one sample carry the same numbers.
//
// Conventions of REP 103 and REP 145: SI units (rad/s, m/s², Pa, tesla), the
// orientation as the device reports it (x y z w), row-major covariances; a
// field the device did not send has -1 in element 0 of its covariance, and a
// covariance of zeros means "unknown".

#include <array>
#include <cstdint>
#include <string>

#include "driver/decoded_frame.h"

namespace ros2msg {

struct Time {
    std::int32_t sec = 0;
    std::uint32_t nanosec = 0;
};

struct Header {
    Time stamp;
    std::string frameId;
};

struct Vector3 {
    double x = 0, y = 0, z = 0;
};

struct Quaternion {
    double x = 0, y = 0, z = 0, w = 1;
};

using Covariance = std::array<double, 9>;

struct Imu {
    Header header;
    Quaternion orientation;
    Covariance orientationCovariance{};
    Vector3 angularVelocity;
    Covariance angularVelocityCovariance{};
    Vector3 linearAcceleration;
    Covariance linearAccelerationCovariance{};
};

struct MagneticField {
    Header header;
    Vector3 magneticField;
    Covariance magneticFieldCovariance{};
};

struct FluidPressure {
    Header header;
    double fluidPressure = 0;
    double variance = 0;
};

struct MessageOptions {
    std::string frameId = "imu_link";
    // Tesla per unit of the device's calibrated field. The calibration scales
    // the field to a unit sphere, so 1 is the local field's strength; the
    // default takes that as 50 µT, a typical strength of the Earth's field:
    // the direction is the device's, the magnitude only nominal.
    double magneticScale = 50e-6;
};

// One sample's messages; `hasX` false where the sample carried nothing for it.
struct SampleMessages {
    bool hasImu = false, hasMagneticField = false, hasFluidPressure = false;
    Imu imu;
    MagneticField magneticField;
    FluidPressure fluidPressure;
};

Time timeFromNs(std::int64_t ns);
std::int64_t nsFromTime(const Time& t);

// `stampNs`: the host's system clock at receipt, in ns since the epoch.
// `out` is reused so that its strings keep their storage.
void fromSample(std::int64_t stampNs, const DecodedFrame& frame, const MessageOptions& options,
                SampleMessages& out);

// Back to the device's values (what a remote subscriber shows): the items the
// messages carry, in the device's units. `magneticScale` as in MessageOptions.
void toFrame(const Imu& imu, DecodedFrame& frame);
void toFrame(const MagneticField& field, double magneticScale, DecodedFrame& frame);
void toFrame(const FluidPressure& pressure, DecodedFrame& frame);

// The device's pressure item is in hPa.
constexpr double PASCAL_PER_DEVICE_UNIT = 100.0;

}  // namespace ros2msg
