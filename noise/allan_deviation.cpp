/*
 * Measures how much neighbouring averages of a signal differ as the averaging time grows. The
 * first function picks the averaging lengths, the second turns the samples into a running sum with
 * the mean removed and takes second differences of it at each length. Lengths chosen for the same
 * sample count stay well inside the half of the recording that the second one needs.
 */
#include "allan_deviation.h"

#include <algorithm>
#include <cmath>

namespace noise {

std::vector<std::size_t> averagingFactors(std::size_t samples, std::size_t minimum) {
    // A tenth of the recording's length: of its sample periods, one fewer than its samples.
    const std::size_t last = samples > 0 ? (samples - 1) / 10 : 0;
    // Only last - 1 whole numbers lie between 2 and last, so a larger minimum would keep the loop
    // below from ending. The default 20 needs last >= 21, that is 211 samples.
    if (last < 2 || last - 1 < minimum) return {};
    const double decades = std::log10(double(last) / 2.0);
    // Ten steps a decade plus the starting point: last = 200 spans two decades and gives 21.
    std::size_t count = std::max<std::size_t>(minimum, std::size_t(std::ceil(10.0 * decades)) + 1);
    for (;;) {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < count; ++i) {
            const double m = 2.0 * std::pow(double(last) / 2.0, double(i) / double(count - 1));
            const std::size_t rounded = std::clamp<std::size_t>(std::size_t(std::llround(m)), 2, last);
            // The values do not decrease with i, so comparing with the last one kept is enough to
            // drop duplicates.
            if (out.empty() || rounded > out.back()) out.push_back(rounded);
        }
        // Rounding merges neighbours at the short end; ask for more until enough remain.
        if (out.size() >= minimum) return out;
        ++count;
    }
}

std::vector<double> overlappingAllanDeviation(const std::vector<double>& samples,
                                              const std::vector<std::size_t>& factors,
                                              const std::atomic<bool>* cancel) {
    const std::size_t n = samples.size();
    double mean = 0.0;
    for (double v : samples) mean += v;
    mean /= double(n ? n : 1);
    std::vector<double> theta(n + 1);
    theta[0] = 0.0;
    // theta[i] sums the first i samples, so theta[k + m] - theta[k] is m times the average from k
    // on.
    for (std::size_t i = 0; i < n; ++i) theta[i + 1] = theta[i] + (samples[i] - mean);

    std::vector<double> out;
    out.reserve(factors.size());
    for (const std::size_t m : factors) {
        if (cancel && cancel->load(std::memory_order_relaxed)) break;
        // Ten samples and m = 5 leave one term, reading theta at 0, 5 and 10. The subtraction is
        // unsigned, so a factor above the allowed half could wrap to a huge count.
        const std::size_t terms = n + 1 - 2 * m;
        const double* a = theta.data();
        const double* b = theta.data() + m;
        const double* c = theta.data() + 2 * m;
        // Four partial sums let the loop run without waiting on each addition.
        double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        std::size_t k = 0;
        for (; k + 4 <= terms; k += 4) {
            const double d0 = c[k] - 2.0 * b[k] + a[k];
            const double d1 = c[k + 1] - 2.0 * b[k + 1] + a[k + 1];
            const double d2 = c[k + 2] - 2.0 * b[k + 2] + a[k + 2];
            const double d3 = c[k + 3] - 2.0 * b[k + 3] + a[k + 3];
            s0 += d0 * d0;
            s1 += d1 * d1;
            s2 += d2 * d2;
            s3 += d3 * d3;
        }
        for (; k < terms; ++k) {
            const double d = c[k] - 2.0 * b[k] + a[k];
            s0 += d * d;
        }
        const double sum = (s0 + s1) + (s2 + s3);
        // Each difference is m times the difference of two averages, hence the m squared in the
        // divisor.
        out.push_back(std::sqrt(sum / (2.0 * double(m) * double(m) * double(terms))));
    }
    return out;
}

}  // namespace noise
