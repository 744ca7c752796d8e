#include "stillness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace noise {

namespace {

constexpr double kLimitSpreads = 8.0;
constexpr std::size_t kSpreadSamples = 100000;  // differences looked at per axis, at most

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    const auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// The standard deviation of one sample's noise, from the differences of
// neighbouring samples: a motion, slow beside the sample rate, hardly changes
// them, so a moving device does not widen its own limit.
double sampleSpread(const std::vector<double>& v, std::size_t first, std::size_t last) {
    const std::size_t stride = std::max<std::size_t>(1, (last - first) / kSpreadSamples);
    std::vector<double> diffs;
    diffs.reserve((last - first) / stride + 1);
    for (std::size_t i = first + 1; i < last; i += stride) diffs.push_back(std::abs(v[i] - v[i - 1]));
    // median |a - b| of two independent normal samples is 0.6745 * sqrt(2) sigma.
    return median(std::move(diffs)) / (0.6745 * std::sqrt(2.0));
}

struct Check {
    const std::array<std::vector<double>, 3>* axes;
    const char* name;
    double floor;
};

}  // namespace

Movement findMovement(const ImuSeries& series, std::size_t first, std::size_t last, double period) {
    Movement out;
    const std::size_t window = std::max<std::size_t>(10, std::size_t(std::llround(1.0 / period)));
    const std::size_t windows = (last - first) / window;
    if (windows == 0) return out;
    for (const Check& check : {Check{&series.gyro, "gyro", kStillGyroLimit}, Check{&series.accel, "accel", kStillAccelLimit}}) {
        for (int axis = 0; axis < 3; ++axis) {
            const std::vector<double>& v = (*check.axes)[axis];
            std::vector<double> means(windows);
            for (std::size_t w = 0; w < windows; ++w) {
                double s = 0.0;
                const std::size_t from = first + w * window;
                for (std::size_t i = from; i < from + window; ++i) s += v[i];
                means[w] = s / double(window);
            }
            const double typical = median(means);
            // A noisy sensor is not taken for a moving one: the limit grows with
            // the spread a still window's mean has.
            const double limit = std::max(check.floor, kLimitSpreads * sampleSpread(v, first, last) / std::sqrt(double(window)));
            for (std::size_t w = 0; w < windows; ++w) {
                const double deviation = std::abs(means[w] - typical);
                if (deviation > limit && (!out.moved || series.time[first + w * window] < out.atSeconds)) {
                    out.moved = true;
                    out.atSeconds = series.time[first + w * window];
                    out.sensor = std::string(check.name) + " " + char('x' + axis);
                    out.deviation = deviation;
                    out.limit = limit;
                    break;
                }
            }
        }
    }
    return out;
}

}  // namespace noise
