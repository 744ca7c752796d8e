#pragma once
// The overlapping Allan deviation of evenly spaced samples.
//
// With averages ybar_k(m) of the m samples from k on, and M samples in all,
//   AVAR(m tau0) = 1 / (2 (M - 2m + 1)) * sum_{k=0}^{M-2m} (ybar_{k+m}(m) - ybar_k(m))^2,
// computed from cumulative sums so that each averaging time costs one pass.

#include <atomic>
#include <cstddef>
#include <vector>

namespace noise {

// Log-spaced averaging factors (samples per average) from 2 to a tenth of the
// recording's sample periods ((samples - 1) / 10), at least `minimum` distinct ones and about ten a decade; empty when the
// samples are too few for that many.
std::vector<std::size_t> averagingFactors(std::size_t samples, std::size_t minimum = 20);

// One deviation per factor, in the samples' own unit. Every factor must be at
// least 1 and at most samples / 2. The mean is taken out first, so that the
// cumulative sums stay small and keep their digits. When `cancel` becomes true
// the rest are left out (the result is then shorter).
std::vector<double> overlappingAllanDeviation(const std::vector<double>& samples,
                                              const std::vector<std::size_t>& factors,
                                              const std::atomic<bool>* cancel = nullptr);

}  // namespace noise
