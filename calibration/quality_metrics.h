#pragma once
// Spread of the corrected magnitudes |U (p - c)| and its grade. Pure, any thread.

#include <Eigen/Core>

#include "ellipsoid_fit.h"

namespace magcal {

enum class Grade { Good, Acceptable, Bad };

// Mean and population standard deviation of |U (p - bias)|, summed in double.
// An empty set gives NaN for both.
void qualityMetrics(const SampleSet& samples, const Eigen::Vector3f& bias,
                    const Eigen::Matrix3f& U, float& avg, float& std);

// Strict thresholds on the spread; NaN grades Bad.
Grade gradeFor(float std);

}  // namespace magcal
