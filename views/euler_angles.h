#pragma once
// Roll, pitch and yaw (Z-Y-X order, degrees) of a device quaternion, shared by the
// plot and the pose view so both show the same numbers.

#include <QQuaternion>

#include <algorithm>
#include <cmath>

struct RpyDegrees {
    float roll = 0.0f;
    float pitch = 0.0f;
    float yaw = 0.0f;
};

// x, y, z is the vector part and w the scalar part. The quaternion is normalised
// first; callers decide what to do with an all-zero one. Products and square roots
// are single precision, atan2 and the degree conversion double precision.
inline RpyDegrees rpyFromQuaternion(float x, float y, float z, float w) {
    QQuaternion q(w, x, y, z);
    q.normalize();
    const float qw = q.scalar(), qx = q.x(), qy = q.y(), qz = q.z();

    const double roll = std::atan2(double(2.0f * (qw * qx + qy * qz)),
                                   double(1.0f - 2.0f * (qx * qx + qy * qy)));
    // Rounding can put s just outside [-1, 1] at pitch +-90 degrees; clamped so the
    // square roots never see a negative number.
    const float s = std::clamp(2.0f * (qw * qy - qx * qz), -1.0f, 1.0f);
    const double pitch =
        2.0 * std::atan2(double(std::sqrt(1.0f + s)), double(std::sqrt(1.0f - s))) - M_PI / 2.0;
    const double yaw = std::atan2(double(2.0f * (qw * qz + qx * qy)),
                                  double(1.0f - 2.0f * (qy * qy + qz * qz)));

    return {float(roll * 180.0 / M_PI), float(pitch * 180.0 / M_PI), float(yaw * 180.0 / M_PI)};
}

// An angle within [-180, 180], as the device reports it; the plot's curves keep
// turning past it, its legend and its exports do not.
inline float wrappedDegrees(float degrees) {
    if (!std::isfinite(degrees))
        return degrees;
    const float r = std::remainder(degrees, 360.0f);
    return r == 0.0f ? 0.0f : r;  // never "-0.0"
}
