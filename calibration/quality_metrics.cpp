#include "quality_metrics.h"

#include <cmath>
#include <limits>

namespace magcal {

void qualityMetrics(const SampleSet& samples, const Eigen::Vector3f& bias,
                    const Eigen::Matrix3f& U, float& avg, float& std) {
    const int n = static_cast<int>(samples.size());
    if (n == 0) {
        avg = std::numeric_limits<float>::quiet_NaN();
        std = std::numeric_limits<float>::quiet_NaN();
        return;
    }
    double s1 = 0.0;
    double s2 = 0.0;
    for (const Sample& p : samples) {
        const Eigen::Vector3f d(p[0] - bias[0], p[1] - bias[1], p[2] - bias[2]);
        const Eigen::Vector3f q = U * d;
        const float norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        const double wide = norm;
        s1 += wide;
        s2 += wide * wide;
    }
    const double mean = s1 / n;
    const double variance = s2 / n - mean * mean;
    avg = static_cast<float>(mean);
    // Rounding can make the variance slightly negative: that is 0. A NaN (from a
    // NaN sample) stays NaN so that it grades Bad, not Good.
    if (std::isnan(variance))
        std = std::numeric_limits<float>::quiet_NaN();
    else
        std = variance > 0.0 ? static_cast<float>(std::sqrt(variance)) : 0.f;
}

Grade gradeFor(float std) {
    if (std < 0.03f) return Grade::Good;
    if (std < 0.08f) return Grade::Acceptable;
    return Grade::Bad;
}

}  // namespace magcal
