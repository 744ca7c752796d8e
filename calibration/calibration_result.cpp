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

// A device that repeats its last reading adds no information; counted each time,
// the repeats would shrink the uncertainty and could buy a better grade.
SampleSet withoutRepeats(const SampleSet& samples, std::vector<int>& uniqueOf) {
    SampleSet out;
    out.reserve(samples.size());
    uniqueOf.resize(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (out.empty() || samples[i] != samples[i - 1]) out.push_back(samples[i]);
        uniqueOf[i] = static_cast<int>(out.size()) - 1;
    }
    return out;
}

void fitOn(const SampleSet& samples, CalibrationResult& r, bool warm = false) {
    const FitStart start{r.A, r.bias};
    r.A = fitEllipsoidGN(samples, r.bias, &r.fit, warm ? &start : nullptr);
    r.U = deriveCorrection(r.A);
}

Coverage unknownCoverage() {
    Coverage none = coverageOf({});
    none.known = false;
    return none;
}

// Directions of the corrected field about the fitted centre, only from a fit
// that stands: a wrong centre (the box centre of a narrow cap, a still device's
// noise) would spread a few directions over most of the sphere.
Coverage directionsCovered(const SampleSet& samples, const std::vector<bool>& rejected, const CalibrationResult& r) {
    if (!r.valid) return unknownCoverage();
    std::vector<Eigen::Vector3d> directions;
    directions.reserve(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (!rejected[i])
            directions.push_back(
                (r.U * (Eigen::Vector3f(samples[i][0], samples[i][1], samples[i][2]) - r.bias)).cast<double>());
    return coverageOf(directions);
}

// The first and the second half of the samples used (in arrival order) fitted
// apart. A magnet moved or a motor switched on half-way leaves two centres that
// no single ellipsoid fits; the whole fit then lies between them.
bool fieldChanged(const SampleSet& samples, const std::vector<bool>& rejected, CalibrationResult& r) {
    const SampleSet used = kept(samples, rejected);
    const std::size_t half = used.size() / 2;
    if (half < static_cast<std::size_t>(MIN_HALF_SAMPLES)) return false;
    const SampleSet first(used.begin(), used.begin() + static_cast<std::ptrdiff_t>(half));
    const SampleSet second(used.begin() + static_cast<std::ptrdiff_t>(half), used.end());
    FitStats s1, s2;
    const FitStart whole{r.A, r.bias};
    const Eigen::Matrix3f a1 = fitEllipsoidGN(first, r.firstHalfBias, &s1, &whole);
    const Eigen::Matrix3f a2 = fitEllipsoidGN(second, r.secondHalfBias, &s2, &whole);
    if (!s1.converged || !s2.converged || s1.shifted || s2.shifted) return false;
    r.halvesCompared = true;
    const CentreCovariance c1 = centreCovariance(first, {}, r.firstHalfBias, a1);
    const CentreCovariance c2 = centreCovariance(second, {}, r.secondHalfBias, a2);
    return r.halfShiftRadii() > GOOD_BIAS_UNCERTAINTY && centresDiffer(r.firstHalfBias, c1, r.secondHalfBias, c2);
}

Reason validityReason(const CalibrationResult& r, bool finiteSamples) {
    if (!finiteSamples) return Reason::SampleNotFinite;
    if (r.used < MIN_VALID_SAMPLES) return Reason::TooFewSamples;
    if (!r.A.allFinite() || !r.bias.allFinite() || !r.U.allFinite() || !std::isfinite(r.spread))
        return Reason::ResultNotFinite;
    if (r.fit.shifted || !positiveDefinite(r.A)) return Reason::NotEllipsoid;
    if (!r.fit.converged) return Reason::NotConverged;
    if (!(r.biasUncertaintyRadii() <= MAX_BIAS_UNCERTAINTY)) return Reason::CentreUndetermined;
    // Magnitudes this spread are no ellipsoid of one field (a device lying still
    // gives a ball of noise).
    if (gradeFor(r.spread) == Grade::Bad) return Reason::LargeSpread;
    return Reason::None;
}

void rejectAndRefit(const SampleSet& samples, CalibrationResult& r, std::vector<bool>& rejected) {
    const std::vector<bool> gross = grossOutliers(samples);
    // Spikes first: a few of them would pull the first fit too far for its
    // residuals to say anything. The screen only keeps them out of that fit.
    std::vector<bool> first = sphereScreen(samples);
    for (std::size_t i = 0; i < first.size(); ++i) first[i] = first[i] || gross[i];
    std::size_t left = 0;
    for (bool b : first) left += b ? 0 : 1;
    rejected = left >= samples.size() / 2 ? first : gross;
    fitOn(kept(samples, rejected), r);
    for (int round = 0; round < MAX_REJECTION_ROUNDS; ++round) {
        // The residuals of a fit that did not settle judge no sample.
        if (!r.fit.converged) break;
        std::vector<bool> next = residualOutliers(samples, r.bias, r.A);
        for (std::size_t i = 0; i < next.size(); ++i) next[i] = next[i] || gross[i];
        if (next == rejected) break;
        // Rejection must leave enough to fit; otherwise keep the fit as it is.
        left = 0;
        for (bool b : next) left += b ? 0 : 1;
        if (left < samples.size() / 2) break;
        rejected = next;
        fitOn(kept(samples, rejected), r, true);
    }
}

}  // namespace

CalibrationResult calibrate(const SampleSet& input) {
    CalibrationResult r;
    std::vector<int> uniqueOf;
    const SampleSet samples = withoutRepeats(input, uniqueOf);
    r.duplicates = static_cast<int>(input.size() - samples.size());
    const bool finite = allFinite(samples);

    std::vector<bool> rejected(samples.size(), false);
    // Residuals of a fit to fewer samples than it has parameters say nothing.
    if (finite && samples.size() >= static_cast<std::size_t>(MIN_FIT_SAMPLES))
        rejectAndRefit(samples, r, rejected);
    else
        fitOn(samples, r);
    const SampleSet used = kept(samples, rejected);
    r.used = static_cast<int>(used.size());
    r.rejectedCount = static_cast<int>(samples.size()) - r.used;

    qualityMetrics(used, r.bias, r.U, r.mean, r.std);
    r.spread = r.mean > 0.f ? r.std / r.mean : std::numeric_limits<float>::quiet_NaN();
    const double radius = fittedRadius(r.A);
    r.radius = static_cast<float>(radius);
    r.radiusSpread = static_cast<float>(radius * r.std);
    r.offsetRadii = static_cast<float>(r.bias.cast<double>().norm() / radius);
    if (finite) r.biasUncertainty = biasUncertainty(centreCovariance(samples, rejected, r.bias, r.A));

    r.rejected.resize(input.size());
    r.residual.resize(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        const Sample& p = input[i];
        r.rejected[i] = rejected[static_cast<std::size_t>(uniqueOf[i])];
        r.residual[i] = (r.U * (Eigen::Vector3f(p[0], p[1], p[2]) - r.bias)).norm() - 1.f;
    }

    r.reason = validityReason(r, finite);
    r.valid = r.reason == Reason::None;
    r.coverage = directionsCovered(samples, rejected, r);
    // A fit that stands on few directions still leaves the ones not turned
    // through unchecked: that is what the user can act on.
    const bool lowCoverage = r.coverage.known && r.coverage.fraction < ACCEPTABLE_COVERAGE;
    if (lowCoverage) r.reason = Reason::LowCoverage;
    // Two fields in one collection also spoil the whole fit's spread and centre;
    // the change is what the user should hear of then.
    const bool fitted =
        r.reason == Reason::None || r.reason == Reason::LargeSpread || r.reason == Reason::CentreUndetermined;
    if (fitted && fieldChanged(samples, rejected, r)) r.reason = Reason::FieldChanged;
    if (r.reason != Reason::None) {
        r.grade = Grade::Bad;
        return r;
    }
    r.grade = gradeFor(r.spread);
    const bool good = r.coverage.fraction >= GOOD_COVERAGE && r.biasUncertaintyRadii() <= GOOD_BIAS_UNCERTAINTY;
    if (r.grade == Grade::Good && !good) r.grade = Grade::Acceptable;
    return r;
}

const char* reasonText(Reason reason) {
    switch (reason) {
    case Reason::None: return "";
    case Reason::SampleNotFinite: return "a sample is not a finite number: check the raw field output";
    case Reason::TooFewSamples: return "too few samples: collect at least 50";
    case Reason::ResultNotFinite: return "the fit failed: turn the device slowly about every axis";
    case Reason::NotEllipsoid: return "not an ellipsoid: turn the device about every axis";
    case Reason::NotConverged: return "the fit did not settle: turn the device slowly about every axis";
    case Reason::CentreUndetermined: return "centre not determined: turn the device about every axis";
    case Reason::LowCoverage: return "coverage below 40 %: turn the device through more directions";
    case Reason::FieldChanged:
        return "the field changed during the collection: collect again away from the change (a magnet, motor or "
               "metal moved)";
    case Reason::LargeSpread:
        return "corrected magnitudes spread by 8 % or more: keep magnets and metal away and turn slowly";
    }
    return "";
}

std::string reasonText(const CalibrationResult& r) {
    if (r.reason == Reason::LowCoverage)
        return "the samples cover only " + std::to_string(static_cast<int>(std::lround(r.coverage.fraction * 100.f))) +
               " % of directions: turn the device about every axis";
    return reasonText(r.reason);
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
