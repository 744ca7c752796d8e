#pragma once
// What the simulated sensor measures: orientation, rates, specific force and the
// magnetometer model. Pure functions; the device thread samples them per frame.

#include "sim_types.h"

#include <array>
#include <optional>
#include <random>

namespace imusim::model {

constexpr double kPi = 3.14159265358979323846;
constexpr double kGravity = 9.80665;           // m/s^2
constexpr double kFieldInclinationDeg = 60.0;  // world field dips below the horizon
constexpr float kDefaultPressureHpa = 1013.25f;
constexpr std::array<float, 3> kCovariance{{1.0e-4f, 1.0e-4f, 4.0e-4f}};  // rad^2

// Body-to-world rotation R = Rz(yaw) * Ry(pitch) * Rx(roll), row-major.
Mat3 rotation(const Pose& p);
// Quaternion of the same rotation, order x, y, z, w; w >= 0.
std::array<double, 4> quaternion(const Pose& p);
// The known trajectory (degrees) and its body angular rate (rad/s) at time t.
Pose trajectory(double t);
Vec3 trajectoryRates(double t);
// World field (Z up): |f| = radius, pointing north (x) and down.
Vec3 worldField(double radius);
// Accelerometer reading of a device at rest in pose p: R^T * (0, 0, g).
Vec3 specificForce(const Pose& p);

// One sensor's noise on three axes: white noise and a bias random walk of the
// densities given. The bias walks by the time since the last sample, so a
// device that sends nothing for a while still drifts.
class SensorNoise {
public:
    explicit SensorNoise(NoiseDensity density = {}) : density_(density) {}
    void setDensity(NoiseDensity density) { density_ = density; }
    NoiseDensity density() const { return density_; }
    bool active() const { return density_.white > 0 || density_.walk > 0; }
    // The noise of the sample at `seconds`, of a sensor sampled every `period` seconds.
    Vec3 next(double seconds, double period, std::mt19937& rng);

private:
    NoiseDensity density_;
    Vec3 bias_{{0.0, 0.0, 0.0}};
    std::optional<double> last_;
};

// Compass heading (degrees, -180..180, clockwise from north) of a field measured
// in the body frame by a device in pose p: the field is levelled with p's roll and
// pitch, so the answer is p's yaw when the field is true.
double headingDeg(const Pose& p, const Vec3& bodyField);

Vec3 mulT(const Mat3& r, const Vec3& v);  // r^T * v
Vec3 mul(const Mat3& r, const Vec3& v);   // r * v

}  // namespace imusim::model
