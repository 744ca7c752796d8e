#include "stillness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace noise {

namespace {

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    const auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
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
        // Window means per axis, then each window's distance from the typical mean.
        std::array<std::vector<double>, 3> means;
        std::array<double, 3> typical{};
        for (int axis = 0; axis < 3; ++axis) {
            const std::vector<double>& v = (*check.axes)[axis];
            means[axis].resize(windows);
            for (std::size_t w = 0; w < windows; ++w) {
                double s = 0.0;
                const std::size_t from = first + w * window;
                for (std::size_t i = from; i < from + window; ++i) s += v[i];
                means[axis][w] = s / double(window);
            }
            typical[axis] = median(means[axis]);
        }
        std::vector<double> distance(windows), step(windows > 1 ? windows - 1 : 0);
        for (std::size_t w = 0; w < windows; ++w) {
            double d2 = 0.0, s2 = 0.0;
            for (int axis = 0; axis < 3; ++axis) {
                d2 += (means[axis][w] - typical[axis]) * (means[axis][w] - typical[axis]);
                if (w + 1 < windows) s2 += (means[axis][w + 1] - means[axis][w]) * (means[axis][w + 1] - means[axis][w]);
            }
            distance[w] = std::sqrt(d2);
            if (w + 1 < windows) step[w] = std::sqrt(s2);
        }
        // The spread of a window's mean, from the steps between neighbours: a
        // noisy sensor is not taken for a moving one, and a device that moved for
        // a long stretch does not widen the limit (one step, not many distances).
        const double spread = median(step) / std::sqrt(2.0);
        const double limit = std::max(check.floor, 8.0 * spread);
        for (std::size_t w = 0; w < windows; ++w) {
            if (distance[w] > limit) {
                out.moved = true;
                out.atSeconds = series.time[first + w * window];
                out.sensor = check.name;
                out.deviation = distance[w];
                out.limit = limit;
                return out;
            }
        }
    }
    return out;
}

}  // namespace noise
