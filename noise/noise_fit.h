#pragma once
// The noise terms of one axis from its Allan deviation curve.
//
// The Allan variance of white rate noise N and bias random walk K, with a flat
// part for what lies between, is N^2 / tau + C + K^2 tau / 3: the lines of slope
// -1/2 and +1/2 of the log-log curve. The three non-negative coefficients are fitted
// to the whole curve by weighted least squares, each point weighted by the
// degrees of freedom of its estimate, so no hand-picked stretch of the curve
// decides. N is the -1/2 line read at tau = 1 s, K the +1/2 line at tau = 3 s.

#include <cstddef>
#include <vector>

namespace noise {

struct TauRange {
    double from = 0.0, to = 0.0;  // seconds; both 0 when no point of the curve has it
    bool empty() const { return to <= 0.0; }
};

struct NoiseTerms {
    double noiseDensity = 0.0;     // N: unit/sqrt(Hz) (rad/s/sqrt(Hz), m/s^2/sqrt(Hz))
    double randomWalk = 0.0;       // K: unit/s/sqrt(Hz) (rad/s^2/sqrt(Hz), m/s^3/sqrt(Hz))
    double biasInstability = 0.0;  // B: the curve's minimum / 0.664, in the samples' unit
    double biasInstabilityTau = 0.0;  // where that minimum is
    // Where each line makes at least half of the fitted variance: the stretch of
    // the curve it was read from.
    TauRange noiseDensityRange, randomWalkRange;
};

// taus in seconds, deviations as overlappingAllanDeviation gives them, samples the
// count they came from (for the weights).
NoiseTerms fitNoiseTerms(const std::vector<double>& taus, const std::vector<double>& deviations,
                         const std::vector<std::size_t>& factors, std::size_t samples);

}  // namespace noise
