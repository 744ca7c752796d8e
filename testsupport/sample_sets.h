#pragma once
// Deterministic magnetometer sample sets with a known truth, for fit tests and
// benchmarks: raw = softIron * (F * u) + hardIron + noise, u on the unit sphere.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <Eigen/Dense>

namespace samplesets {

using SampleSet = std::vector<std::array<float, 3>>;

// n directions spread evenly (golden-angle spiral) over the zone zMin <= z <= zMax
// (by default the cap z >= zMin).
inline std::vector<Eigen::Vector3d> spiral(int n, double zMin = -1.0, double zMax = 1.0) {
    std::vector<Eigen::Vector3d> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        const double z = zMax - (zMax - zMin) * (i + 0.5) / n;
        const double r = std::sqrt(std::max(0.0, 1.0 - z * z));
        const double phi = i * 2.399963229728653;
        out.emplace_back(r * std::cos(phi), r * std::sin(phi), z);
    }
    return out;
}

struct Truth {
    Eigen::Vector3d hardIron;
    Eigen::Matrix3d softIron;
    double field;  // radius of the world field before soft iron

    // The ellipsoid the noiseless samples lie on: (p - h)^T A (p - h) = 1.
    Eigen::Matrix3d A() const {
        return (softIron * softIron.transpose()).inverse() / (field * field);
    }
    Eigen::Vector3d raw(const Eigen::Vector3d& u) const { return softIron * (field * u) + hardIron; }
};

// A bias of a quarter of the field and a mildly skewed soft-iron matrix, at scale F.
inline Truth typicalTruth(double field) {
    Truth t;
    t.field = field;
    t.hardIron = Eigen::Vector3d(0.25, -0.1, 0.06) * field;
    t.softIron << 1.10, 0.05, 0.00, 0.05, 0.95, 0.02, 0.00, 0.02, 1.02;
    return t;
}

// noise: standard deviation per axis as a fraction of the field radius.
// The directions are those of spiral(n, zMin, zMax), in a shuffled order when
// shuffled is set (a hand turning the device visits them in no order).
inline SampleSet generateZone(const Truth& t, int n, double zMin, double zMax, double noise, std::uint32_t seed,
                              bool shuffled = false) {
    std::mt19937 rng(seed);
    auto gauss = [&rng] {  // Box-Muller on the raw generator, the same everywhere
        const double u1 = (rng() + 1.0) / 4294967297.0;
        const double u2 = rng() / 4294967296.0;
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    };
    std::vector<Eigen::Vector3d> directions = spiral(n, zMin, zMax);
    if (shuffled) std::shuffle(directions.begin(), directions.end(), rng);
    SampleSet out;
    for (const Eigen::Vector3d& u : directions) {
        Eigen::Vector3d p = t.raw(u);
        if (noise > 0.0) p += noise * t.field * Eigen::Vector3d(gauss(), gauss(), gauss());
        out.push_back({static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
    }
    return out;
}

inline SampleSet generate(const Truth& t, int n, double zMin = -1.0, double noise = 0.0, std::uint32_t seed = 1) {
    return generateZone(t, n, zMin, 1.0, noise, seed);
}

// Worst heading error, in degrees, of a level compass using the correction
// (bias, U) while the device turns through 360 degrees of yaw in a field that
// dips 60 degrees below the horizon.
inline double worstLevelHeadingError(const Truth& t, const Eigen::Vector3d& bias, const Eigen::Matrix3d& U) {
    const double dip = 60.0 * M_PI / 180.0;
    double worst = 0.0;
    for (int deg = 0; deg < 360; ++deg) {
        const double yaw = deg * M_PI / 180.0;
        // The world field (north, down) seen by a level device turned by yaw.
        const Eigen::Vector3d body(std::cos(dip) * std::cos(yaw), -std::cos(dip) * std::sin(yaw), -std::sin(dip));
        const Eigen::Vector3d q = U * (t.raw(body) - bias);
        const double heading = std::atan2(-q[1], q[0]);
        worst = std::max(worst, std::abs(std::remainder(heading - yaw, 2.0 * M_PI)));
    }
    return worst * 180.0 / M_PI;
}

}  // namespace samplesets
