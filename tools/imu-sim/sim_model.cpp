/*
 * Computes what an ideal IMU senses at a given attitude or time, and the noise to add to it.
 * rotation() turns an attitude into a body-to-world matrix, and mulT() applies its transpose to
 * bring world vectors into the body. The functions depend only on their arguments; SensorNoise
 * alone keeps state between calls, so the order of its calls matters.
 */
#include "sim_model.h"

#include <algorithm>
#include <cmath>

namespace imusim::model {

namespace {
constexpr double kDeg = kPi / 180.0;

// Amplitudes (degrees) and periods (seconds) of the trajectory. Wide enough that
// the raw field sweeps most of its ellipsoid within a minute, slow enough to watch.
constexpr double kRollAmp = 150.0, kRollPeriod = 17.0;
constexpr double kPitchAmp = 70.0, kPitchPeriod = 23.0;
constexpr double kYawAmp = 170.0, kYawPeriod = 29.0;
}  // namespace

// Row-major Rz(yaw) * Ry(pitch) * Rx(roll). With a yaw of 90 and no tilt, body x maps to world y.
Mat3 rotation(const Pose& p)
{
    const double cr = std::cos(p.roll * kDeg), sr = std::sin(p.roll * kDeg);
    const double cp = std::cos(p.pitch * kDeg), sp = std::sin(p.pitch * kDeg);
    const double cy = std::cos(p.yaw * kDeg), sy = std::sin(p.yaw * kDeg);
    return {{cy * cp, cy * sp * sr - sy * cr, cy * sp * cr + sy * sr,
             sy * cp, sy * sp * sr + cy * cr, sy * sp * cr - cy * sr,
             -sp, cp * sr, cp * cr}};
}

// Order x, y, z, w. q and -q are the same rotation, so the sign is chosen to keep w from being
// negative: a roll of 270 gives w = -0.707 and is flipped to the quaternion of a roll of -90.
std::array<double, 4> quaternion(const Pose& p)
{
    const double hr = p.roll * kDeg / 2, hp = p.pitch * kDeg / 2, hy = p.yaw * kDeg / 2;
    const double cr = std::cos(hr), sr = std::sin(hr);
    const double cp = std::cos(hp), sp = std::sin(hp);
    const double cy = std::cos(hy), sy = std::sin(hy);
    std::array<double, 4> q{{sr * cp * cy - cr * sp * sy, cr * sp * cy + sr * cp * sy,
                             cr * cp * sy - sr * sp * cy, cr * cp * cy + sr * sp * sy}};
    if (q[3] < 0)
        for (double& c : q)
            c = -c;
    return q;
}

Pose trajectory(double t)
{
    const double w = 2 * kPi;
    return {kRollAmp * std::sin(w * t / kRollPeriod),
            kPitchAmp * std::sin(w * t / kPitchPeriod + 0.5),
            kYawAmp * std::sin(w * t / kYawPeriod + 1.0)};
}

// The derivative of trajectory(), so the phases 0.5 and 1.0 must match the ones there.
Vec3 trajectoryRates(double t)
{
    const double w = 2 * kPi;
    const Pose p = trajectory(t);
    // Euler angle rates in rad/s, then the ZYX kinematic relation to body rates.
    const double dr = kRollAmp * kDeg * (w / kRollPeriod) * std::cos(w * t / kRollPeriod);
    const double dp = kPitchAmp * kDeg * (w / kPitchPeriod) * std::cos(w * t / kPitchPeriod + 0.5);
    const double dy = kYawAmp * kDeg * (w / kYawPeriod) * std::cos(w * t / kYawPeriod + 1.0);
    const double sr = std::sin(p.roll * kDeg), cr = std::cos(p.roll * kDeg);
    const double sp = std::sin(p.pitch * kDeg), cp = std::cos(p.pitch * kDeg);
    return {{dr - dy * sp, dp * cr + dy * cp * sr, -dp * sr + dy * cp * cr}};
}

Vec3 worldField(double radius)
{
    const double inc = kFieldInclinationDeg * kDeg;
    return {{radius * std::cos(inc), 0.0, -radius * std::sin(inc)}};
}

// At rest and level this is +kGravity on z: the support force, not gravity's pull.
Vec3 specificForce(const Pose& p)
{
    return mulT(rotation(p), Vec3{{0.0, 0.0, kGravity}});
}

Vec3 SensorNoise::next(double seconds, double period, std::mt19937& rng)
{
    std::normal_distribution<double> unit(0.0, 1.0);
    // The first call has no predecessor and assumes one period. Later calls use the real gap, so
    // the bias keeps drifting across skipped samples; a step back in time counts as 0.
    const double elapsed = last_ ? std::max(0.0, seconds - *last_) : period;
    last_ = seconds;
    Vec3 out{};
    for (int i = 0; i < 3; ++i) {
        if (density_.walk > 0)
            bias_[i] += density_.walk * std::sqrt(elapsed) * unit(rng);
        out[i] = bias_[i];
        // A density of 0.01 at a period of 0.01 s gives a standard deviation of 0.1 per sample.
        if (density_.white > 0)
            out[i] += density_.white / std::sqrt(period) * unit(rng);
    }
    return out;
}

// Undoes roll and pitch only, leaving the field turned by minus the yaw; negating y therefore
// gives +30 for a yaw of 30.
double headingDeg(const Pose& p, const Vec3& bodyField)
{
    const Pose tilt{p.roll, p.pitch, 0.0};
    const Vec3 level = mul(rotation(tilt), bodyField);
    return std::atan2(-level[1], level[0]) / kDeg;
}

Vec3 mulT(const Mat3& r, const Vec3& v)
{
    return {{r[0] * v[0] + r[3] * v[1] + r[6] * v[2],
             r[1] * v[0] + r[4] * v[1] + r[7] * v[2],
             r[2] * v[0] + r[5] * v[1] + r[8] * v[2]}};
}

Vec3 mul(const Mat3& r, const Vec3& v)
{
    return {{r[0] * v[0] + r[1] * v[1] + r[2] * v[2],
             r[3] * v[0] + r[4] * v[1] + r[5] * v[2],
             r[6] * v[0] + r[7] * v[1] + r[8] * v[2]}};
}

}  // namespace imusim::model
