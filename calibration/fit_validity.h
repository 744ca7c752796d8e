#pragma once
// Checks that a fitted ellipsoid is one, and how well the samples pin its centre.
// Pure, in double precision, any thread.

#include <limits>
#include <vector>

#include <Eigen/Core>

#include "ellipsoid_fit.h"

namespace magcal {

// A symmetric and positive definite, by a Cholesky factorisation in double.
bool positiveDefinite(const Eigen::Matrix3f& A);

// Geometric mean of the semi-axes, det(A)^(-1/6); NaN unless A is positive definite.
double fittedRadius(const Eigen::Matrix3f& A);

// How well the samples pin down the fitted centre: s^2 (J^T J)^-1 of the fit's
// geometric residuals at the solution, over the samples not marked in skip, with
// s^2 their mean square over the degrees of freedom left.
struct CentreCovariance {
    bool known = false;  // more samples than parameters, normal matrix regular
    Eigen::Matrix3d covariance = Eigen::Matrix3d::Constant(std::numeric_limits<double>::infinity());  // raw units^2
    int freedom = 0;     // samples used - 9
};
CentreCovariance centreCovariance(const SampleSet& samples, const std::vector<bool>& skip, const Eigen::Vector3f& bias,
                                  const Eigen::Matrix3f& A);

// The radius, in raw units, of a ball about the fitted centre that holds the true
// one with 95 % confidence, taken along the worst direction; infinity when
// unknown.
double biasUncertainty(const CentreCovariance& c);

// True when two centres differ by more than their uncertainties allow (a 99.9 %
// test on the difference against the sum of both covariances).
bool centresDiffer(const Eigen::Vector3f& a, const CentreCovariance& ca, const Eigen::Vector3f& b,
                   const CentreCovariance& cb);

}  // namespace magcal
