/*
 * Keeps a recording as seven parallel columns, one of times and six of values, which append and
 * clear change together so that one index means one sample in each.
 */
#include "imu_series.h"

namespace noise {

void ImuSeries::reserve(std::size_t n) {
    time.reserve(n);
    for (auto& v : gyro) v.reserve(n);
    for (auto& v : accel) v.reserve(n);
}

void ImuSeries::append(double t, const std::array<double, 3>& rate, const std::array<double, 3>& acceleration) {
    time.push_back(t);
    for (int i = 0; i < 3; ++i) {
        gyro[i].push_back(rate[i]);
        accel[i].push_back(acceleration[i]);
    }
}

void ImuSeries::clear() {
    time.clear();
    for (auto& v : gyro) v.clear();
    for (auto& v : accel) v.clear();
}

}  // namespace noise
