#pragma once
// Whether a device lay still through a recording: on every gyro and
// accelerometer axis the mean of every second (at least ten samples) stays near
// the axis's typical (median) one. A turn shows on the gyro, a tilt or a shove on
// the accelerometer; sensor noise and bias drift stay far below either limit.

#include <cstddef>
#include <string>

#include "noise/imu_series.h"

namespace noise {

// Window means may differ from the median window's by this much per axis, or by
// eight times the spread of a still window's mean (from the sample noise),
// whichever is more.
constexpr double kStillGyroLimit = 0.05;   // rad/s, about 3 deg/s
constexpr double kStillAccelLimit = 0.3;   // m/s^2, a tilt of about 1.8 deg

struct Movement {
    bool moved = false;
    double atSeconds = 0.0;     // start of the earliest window that moved
    std::string sensor;         // "gyro x" .. "accel z"
    double deviation = 0.0;     // how far its mean was, in the sensor's unit
    double limit = 0.0;
};

// Samples [first, last) of the series, taken as spaced by `period` seconds.
Movement findMovement(const ImuSeries& series, std::size_t first, std::size_t last, double period);

}  // namespace noise
