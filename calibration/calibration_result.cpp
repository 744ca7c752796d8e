#include "calibration_result.h"

#include <cmath>
#include <limits>

#include "fit_validity.h"
#include "outlier_rejection.h"

namespace magcal {

namespace {

constexpr int MAX_REJECTION_ROUNDS = 3;

bool allFinite(const SampleSet& samples) {
    for (const Sample& p : samples)
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return false;
    return true;
}

SampleSet kept(const SampleSet& samples, const std::vector<bool>& rejected) {
    SampleSet out;
    out.reserve(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (!rejected[i]) out.push_back(samples[i]);
    return out;
}

void fitOn(const SampleSet& samples, CalibrationResult& r) {
    r.A = fitEllipsoidGN(samples, r.bias, &r.fit);
    r.U = deriveCorrection(r.A).transpose();
}

// Directions through the correction; without a sound fit, through the fit's own
// start (box centre, half ranges), which still tells an arc from a sphere.
Coverage directionsCovered(const SampleSet& samples, const CalibrationResult& r) {
    Eigen::Vector3f centre = r.bias;
    Eigen::Matrix3f U = r.U;
    if (!positiveDefinite(r.A) || !U.allFinite() || !centre.allFinite()) {
        U = initialGuess(samples, centre).diagonal().cwiseSqrt().asDiagonal();
        if (samples.empty() || !U.allFinite() || !centre.allFinite()) {
            Coverage none = coverageOf({});
            none.known = false;
            return none;
        }
    }
    std::vector<Eigen::Vector3d> directions;
    directions.reserve(samples.size());
    for (const Sample& p : samples)
        directions.push_back((U * (Eigen::Vector3f(p[0], p[1], p[2]) - centre)).cast<double>());
    return coverageOf(directions);
}

Reason validityReason(const CalibrationResult& r, bool finiteSamples) {
    if (!finiteSamples) return Reason::SampleNotFinite;
    if (r.used < MIN_VALID_SAMPLES) return Reason::TooFewSamples;
    if (!r.A.allFinite() || !r.bias.allFinite() || !r.U.allFinite() || !std::isfinite(r.spread))
        return Reason::ResultNotFinite;
    if (r.fit.shifted || !positiveDefinite(r.A)) return Reason::NotEllipsoid;
    if (!r.fit.converged) return Reason::NotConverged;
    if (!(r.centreUncertainty <= MAX_CENTRE_UNCERTAINTY)) return Reason::CentreUndetermined;
    return Reason::None;
}

}  // namespace

CalibrationResult calibrate(const SampleSet& samples) {
    CalibrationResult r;
    r.rejected.assign(samples.size(), false);
    const bool finite = allFinite(samples);

    // Spikes first: one of them would pull the first fit too far for its
    // residuals to say anything.
    const std::vector<bool> gross = finite ? grossOutliers(samples) : r.rejected;
    r.rejected = gross;
    SampleSet used = kept(samples, r.rejected);
    fitOn(used, r);
    if (finite) {
        for (int round = 0; round < MAX_REJECTION_ROUNDS; ++round) {
            std::vector<bool> next = residualOutliers(samples, r.bias, r.A);
            for (std::size_t i = 0; i < next.size(); ++i) next[i] = next[i] || gross[i];
            if (next == r.rejected) break;
            // Rejection must leave enough to fit; otherwise keep the fit as it is.
            std::size_t left = 0;
            for (bool b : next) left += b ? 0 : 1;
            if (left < samples.size() / 2) break;
            r.rejected = next;
            used = kept(samples, r.rejected);
            fitOn(used, r);
        }
    }
    r.used = static_cast<int>(used.size());
    r.rejectedCount = static_cast<int>(samples.size()) - r.used;

    qualityMetrics(used, r.bias, r.U, r.mean, r.std);
    r.spread = r.mean > 0.f ? r.std / r.mean : std::numeric_limits<float>::quiet_NaN();
    r.centreUncertainty = centreUncertainty(samples, r.rejected, r.bias, r.A);
    r.coverage = directionsCovered(used, r);

    r.reason = validityReason(r, finite);
    r.valid = r.reason == Reason::None;
    // Low coverage is what the user can act on, and the usual cause of a fit that
    // fails, so it is named first once there are enough finite samples.
    const bool lowCoverage = r.coverage.known && r.coverage.fraction < ACCEPTABLE_COVERAGE;
    if (lowCoverage && r.reason != Reason::SampleNotFinite && r.reason != Reason::TooFewSamples)
        r.reason = Reason::LowCoverage;
    if (r.reason != Reason::None) {
        r.grade = Grade::Bad;
        return r;
    }
    r.grade = gradeFor(r.spread);
    if (r.grade == Grade::Bad)
        r.reason = Reason::LargeSpread;
    else if (r.coverage.fraction < GOOD_COVERAGE)
        r.grade = Grade::Acceptable;
    return r;
}

const char* reasonText(Reason reason) {
    switch (reason) {
    case Reason::None: return "";
    case Reason::SampleNotFinite: return "a sample is not a finite number";
    case Reason::TooFewSamples: return "too few samples: collect at least 50";
    case Reason::ResultNotFinite: return "the fit is not a finite number";
    case Reason::NotEllipsoid: return "not an ellipsoid: turn the device about every axis";
    case Reason::NotConverged: return "did not converge";
    case Reason::CentreUndetermined: return "centre not determined: turn the device about every axis";
    case Reason::LowCoverage: return "coverage below 40 %: turn the device through more directions";
    case Reason::LargeSpread: return "corrected magnitudes spread by 8 % or more";
    }
    return "";
}

const char* gradeText(Grade grade) {
    switch (grade) {
    case Grade::Good: return "Good";
    case Grade::Acceptable: return "Acceptable";
    case Grade::Bad: break;
    }
    return "Bad";
}

}  // namespace magcal
