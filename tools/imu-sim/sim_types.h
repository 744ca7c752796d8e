#pragma once
// Plain values shared by the simulated device and its sensor model.

#include <array>

namespace imusim {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<double, 9>;  // row-major

// Noise of one inertial sensor, the same on each axis: white noise of this
// density (unit/sqrt(Hz)) and a bias that walks with this density
// (unit/s/sqrt(Hz)), as an estimator's configuration states them. A sample
// period dt gives white noise of standard deviation white / sqrt(dt) and bias
// steps of walk * sqrt(dt).
struct NoiseDensity {
    double white = 0.0;
    double walk = 0.0;
};

struct Pose {
    double roll = 0, pitch = 0, yaw = 0;  // degrees
};

}  // namespace imusim
