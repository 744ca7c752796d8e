#pragma once
// Samples of a device's angular rate and linear acceleration, as a recording or a
// live feed gives them: one time and six values per sample.

#include <array>
#include <cstddef>
#include <vector>

namespace noise {

struct ImuSeries {
    std::vector<double> time;                // seconds, never decreasing
    std::array<std::vector<double>, 3> gyro;   // rad/s, x y z
    std::array<std::vector<double>, 3> accel;  // m/s^2, x y z

    std::size_t size() const { return time.size(); }
    void reserve(std::size_t n);
    void append(double t, const std::array<double, 3>& rate, const std::array<double, 3>& acceleration);
    void clear();
};

}  // namespace noise
