#pragma once
// Checks that a fitted ellipsoid is one, and how well the samples pin its centre.
// Pure, in double precision, any thread.

#include <vector>

#include <Eigen/Core>

#include "ellipsoid_fit.h"

namespace magcal {

// A symmetric and positive definite, by a Cholesky factorisation in double.
bool positiveDefinite(const Eigen::Matrix3f& A);

// Geometric mean of the semi-axes, det(A)^(-1/6); NaN unless A is positive definite.
double fittedRadius(const Eigen::Matrix3f& A);

// Standard error of the centre in its worst direction, as a fraction of the fitted
// radius: sigma^2 (J^T J)^-1 of the Gauss-Newton normal matrix at the solution,
// over the samples not marked in skip. Infinity when the normal matrix is singular.
double centreUncertainty(const SampleSet& samples, const std::vector<bool>& skip, const Eigen::Vector3f& bias,
                         const Eigen::Matrix3f& A);

}  // namespace magcal
