#pragma once
// Ellipsoid fit of raw magnetometer samples and the Cholesky correction derived
// from it. Pure functions in single precision; no Qt, no I/O, any thread.

#include <array>
#include <vector>

#include <Eigen/Core>

namespace magcal {

using Sample = std::array<float, 3>;
using SampleSet = std::vector<Sample>;

constexpr int MAX_GN_PASSES = 15;
constexpr float GN_REGULARISER = 1e-6f;
constexpr float GN_STEP_TOLERANCE = 1e-6f;

// What the iteration did, for tests and benchmarks.
struct FitStats {
    int passes = 0;           // Gauss-Newton updates applied
    float lastStepNorm = 0.f; // norm of the last step
};

// Gauss-Newton fit of (p - c)^T A (p - c) = 1. Writes the centre c into bias
// (its value on entry is ignored) and returns A, exactly symmetric.
Eigen::Matrix3f fitEllipsoidGN(const SampleSet& samples, Eigen::Vector3f& bias,
                               FitStats* stats = nullptr);

// Lower Cholesky factor L of the symmetrised A (one retry with a diagonal shift).
// The correction is U = L^T: |U (p - c)|^2 = (p - c)^T A (p - c).
Eigen::Matrix3f deriveCorrection(const Eigen::Matrix3f& A);

}  // namespace magcal
