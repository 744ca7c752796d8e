#pragma once
// A sphere through the samples, for when the ellipsoid fit is not sound: its
// centre still tells which directions the device was turned through, and says
// so only when the samples pin it down. Pure, in double precision, any thread.

#include <vector>

#include <Eigen/Core>

#include "ellipsoid_fit.h"

namespace magcal {

// The sphere's centre must be known to this fraction of its radius (one standard
// error in the worst direction) before coverage is measured from it.
constexpr double MAX_SPHERE_CENTRE_UNCERTAINTY = 0.1;

struct SphereFit {
    bool sound = false;  // enough samples, finite, centre pinned down
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    double radius = 0.0;
    double centreUncertainty = 0.0;  // of the radius
};

// Linear least squares of |p|^2 = 2 c.p + k over the samples not marked in skip,
// centred and scaled by their median first.
SphereFit fitSphere(const SampleSet& samples, const std::vector<bool>& skip);

}  // namespace magcal
