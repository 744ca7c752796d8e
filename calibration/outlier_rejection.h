#pragma once
// Robust screens for samples that do not belong to the ellipsoid: spikes far
// from the whole cloud, and samples whose fit residual is far from the rest.
// Pure, any thread.

#include <vector>

#include <Eigen/Core>

#include "ellipsoid_fit.h"

namespace magcal {

// A sample further from the cloud's coordinate-wise median than this many times
// the 90th percentile of those distances cannot be on the same ellipsoid (the
// ratio is at most about 2 for any real collection).
constexpr double GROSS_DISTANCE_FACTOR = 5.0;
// Residuals further from their median than this many robust standard deviations
// (1.4826 x the median absolute deviation) are rejected...
constexpr double RESIDUAL_MAD_MULTIPLIER = 5.0;
// ...but never one below this (a fit residual of 0.2 %), so noiseless data keeps
// every sample.
constexpr double RESIDUAL_FLOOR = 2e-3;

// Samples whose distance from the cloud's coordinate-wise median is further from
// the median distance than this many robust standard deviations of the distances,
// and than this fraction of the median distance, are kept out of the first fit.
constexpr double SCREEN_MAD_MULTIPLIER = 5.0;
constexpr double SCREEN_RADIUS_FRACTION = 0.5;
// The farthest samples, this fraction of all, also wait for the residual rule: on
// an elongated ellipsoid the band above is wide enough to let spikes of three
// radii through.
constexpr double SCREEN_TRIM_FRACTION = 0.02;

// true for each sample that lies far outside the cloud.
std::vector<bool> grossOutliers(const SampleSet& samples);

// true for each sample too far from a robust sphere (median centre, median
// radius) to be let into the first fit: spikes of a few radii pull an unscreened
// fit so far that its residuals no longer tell them apart. Only the first fit
// uses it; the residual rule then judges every sample again.
std::vector<bool> sphereScreen(const SampleSet& samples);

// true for each sample whose residual (p - c)^T A (p - c) - 1 is far from the
// residuals of the others.
std::vector<bool> residualOutliers(const SampleSet& samples, const Eigen::Vector3f& bias,
                                   const Eigen::Matrix3f& A);

}  // namespace magcal
