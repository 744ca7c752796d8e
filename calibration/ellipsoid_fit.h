#pragma once
// Ellipsoid fit of raw magnetometer samples and the correction derived from it.
// Pure functions in single precision (the correction in double); no Qt, no I/O,
// any thread.

#include <array>
#include <vector>

#include <Eigen/Core>

namespace magcal {

using Sample = std::array<float, 3>;
using SampleSet = std::vector<Sample>;

constexpr int MAX_GN_PASSES = 40;
// Marquardt damping, relative to the normal matrix's diagonal, at the start.
constexpr double GN_INITIAL_DAMPING = 1e-3;
constexpr float GN_REGULARISER = 1e-6f;
constexpr float GN_STEP_TOLERANCE = 1e-6f;
// Below this many samples the nine parameters are not determined: the fit
// returns the bounding-box start.
constexpr int MIN_FIT_SAMPLES = 10;
// A half range below this fraction of the largest one is raised to it; when every
// half range is zero (no spread at all) the floor is MIN_HALF_RANGE in raw units.
constexpr float MIN_HALF_RANGE_FRACTION = 1e-3f;
constexpr float MIN_HALF_RANGE = 0.001f;

// What the iteration did, for tests and benchmarks.
struct FitStats {
    int passes = 0;            // Gauss-Newton steps tried (0: too few samples to fit)
    float lastStepNorm = 0.f;  // norm of the last step, in the fit's normalised units
    bool converged = false;    // the last step passed the step test
    bool shifted = false;      // A failed the final Cholesky check and got the diagonal shift
};

// Bounding-box start of the fit, in raw units: writes the box centre into centre
// and returns diag(1/h^2), every half range h raised to at least a thousandth of
// the largest (0.001 when there is no spread at all).
Eigen::Matrix3f initialGuess(const SampleSet& samples, Eigen::Vector3f& centre);

// Fit of (p - c)^T A (p - c) = 1. Writes the centre c into bias (its value on
// entry is ignored) and returns A, exactly symmetric.
//
// It starts from the direct algebraic least-squares fit (the bounding box when
// that is no ellipsoid) and refines it by damped Gauss-Newton on the first-order
// geometric distance of each sample, (d^T A d - 1) / |2 A d|, in double. The
// algebraic residual alone weighs the samples by where they lie on the surface:
// when they cover one side, its minimum moves the centre off by several times
// the noise (a hemisphere at 2 % noise: 3.9 % of the field); the geometric one is
// unbiased to the order of the noise squared on every coverage.
//
// The iteration runs on the samples centred on the box centre and divided by a
// power of two near the largest half range, and maps A and c back, so the
// tolerances mean the same at every raw scale.
//
// A start (an earlier fit of nearly the same samples: a refit after rejecting
// outliers, a half of the collection) replaces the algebraic one when it is an
// ellipsoid; the minimum is the same, reached in fewer passes.
struct FitStart {
    Eigen::Matrix3f A;
    Eigen::Vector3f centre;
};
Eigen::Matrix3f fitEllipsoidGN(const SampleSet& samples, Eigen::Vector3f& bias,
                               FitStats* stats = nullptr, const FitStart* start = nullptr);

// One sample's first-order geometric distance to the ellipsoid (A, c), in the
// units of d = p - c, and, when row is given, its derivatives by the parameters
// A00, A01, A02, A11, A12, A22, cx, cy, cz.
double geometricResidual(const Eigen::Matrix3d& A, const Eigen::Vector3d& d,
                         Eigen::Matrix<double, 1, 9>* row = nullptr);

// The symmetric positive-definite square root S of the symmetrised A, from its
// eigen-decomposition in double: |S (p - c)|^2 = (p - c)^T A (p - c), and S maps
// the ellipsoid onto the unit sphere without turning it (a triangular factor of A
// would turn the field by about the size of the off-diagonal terms). Eigenvalues
// that are not positive (A is no ellipsoid) give zero rows, never NaN.
Eigen::Matrix3f deriveCorrection(const Eigen::Matrix3f& A);

}  // namespace magcal
