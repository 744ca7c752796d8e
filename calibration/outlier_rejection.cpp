/*
 * Flags samples that do not belong with the rest and leaves their removal to the caller: each
 * screen returns one flag per sample, in input order. Two screens judge the distance from the
 * coordinate-wise median, the third the residual of a fit passed in. Limits come from quantiles,
 * not means, so a few spikes hardly move them. Where no usable limit exists, nothing is flagged.
 */
#include "outlier_rejection.h"

#include <algorithm>
#include <cmath>

namespace magcal {

namespace {

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(q * (v.size() - 1) + 0.5));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

std::vector<double> distancesFromMedian(const SampleSet& samples) {
    Eigen::Vector3d median;
    std::vector<double> axis(samples.size());
    for (int k = 0; k < 3; ++k) {
        for (std::size_t i = 0; i < samples.size(); ++i) axis[i] = samples[i][k];
        median[k] = quantile(axis, 0.5);
    }
    std::vector<double> distance(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        distance[i] = (Eigen::Vector3d(samples[i][0], samples[i][1], samples[i][2]) - median).norm();
    return distance;
}

}  // namespace

std::vector<bool> grossOutliers(const SampleSet& samples) {
    std::vector<bool> out(samples.size(), false);
    if (samples.size() < 4) return out;
    const std::vector<double> distance = distancesFromMedian(samples);
    const double limit = GROSS_DISTANCE_FACTOR * quantile(distance, 0.9);
    // The limit is zero when about nine tenths of the samples coincide with the median; every
    // other sample would then be flagged. The negated form also catches NaN.
    if (!(limit > 0.0)) return out;
    for (std::size_t i = 0; i < samples.size(); ++i) out[i] = distance[i] > limit;
    return out;
}

std::vector<bool> sphereScreen(const SampleSet& samples) {
    std::vector<bool> out(samples.size(), false);
    if (samples.size() < 4) return out;
    const std::vector<double> distance = distancesFromMedian(samples);
    const double radius = quantile(distance, 0.5);
    std::vector<double> deviation(distance.size());
    for (std::size_t i = 0; i < distance.size(); ++i) deviation[i] = std::abs(distance[i] - radius);
    // With a median radius of 50 and a median deviation of 2, the terms are 14.8 and 25, so
    // distances below 25 or above 75 are flagged.
    const double band =
        std::max(SCREEN_MAD_MULTIPLIER * 1.4826 * quantile(deviation, 0.5), SCREEN_RADIUS_FRACTION * radius);
    if (!(band > 0.0) || !std::isfinite(band)) return out;
    // For 100 samples this is sorted index 97, so the two farthest are held back even from clean
    // data.
    const double farthest = quantile(distance, 1.0 - SCREEN_TRIM_FRACTION);
    for (std::size_t i = 0; i < distance.size(); ++i) out[i] = deviation[i] > band || distance[i] > farthest;
    return out;
}

std::vector<bool> residualOutliers(const SampleSet& samples, const Eigen::Vector3f& bias,
                                   const Eigen::Matrix3f& A) {
    std::vector<bool> out(samples.size(), false);
    if (samples.empty()) return out;
    const Eigen::Matrix3d a = A.cast<double>();
    const Eigen::Vector3d c = bias.cast<double>();
    std::vector<double> r(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Eigen::Vector3d d = Eigen::Vector3d(samples[i][0], samples[i][1], samples[i][2]) - c;
        // Zero on the ellipsoid and positive outside: a point 10 % too far out gives 1.21 - 1 =
        // 0.21.
        r[i] = d.dot(a * d) - 1.0;
    }
    const double median = quantile(r, 0.5);
    std::vector<double> deviation(r.size());
    for (std::size_t i = 0; i < r.size(); ++i) deviation[i] = std::abs(r[i] - median);
    const double sigma = std::max(1.4826 * quantile(deviation, 0.5), RESIDUAL_FLOOR);
    if (!std::isfinite(sigma)) return out;
    // Written negated so that a NaN deviation counts as an outlier.
    for (std::size_t i = 0; i < r.size(); ++i) out[i] = !(deviation[i] <= RESIDUAL_MAD_MULTIPLIER * sigma);
    return out;
}

}  // namespace magcal
