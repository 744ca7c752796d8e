#pragma once
// The whole calibration of a sample set: drop repeated readings, screen out
// spikes, fit, reject outliers by their residual and refit, then judge the result
// (validity, coverage, spread) before it gets a grade. Pure, any thread.

#include <limits>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "ellipsoid_fit.h"
#include "quality_metrics.h"
#include "sphere_coverage.h"

namespace magcal {

constexpr int MIN_VALID_SAMPLES = 50;
// The bias uncertainty (a 95 % radius) as a share of the fitted radius: above the
// first the result is Bad, above the second it is at best Acceptable. At a dip of
// 60 degrees a bias error of 1 % of the field turns a level heading by up to 1.2
// degrees. It shrinks with the number of samples and grows for few of them, so
// the grade knows the count: with 50 to 150 samples no Good fit of thousands of
// synthetic ones was more than 2 degrees off.
constexpr double MAX_BIAS_UNCERTAINTY = 0.03;
constexpr double GOOD_BIAS_UNCERTAINTY = 0.01;
// The halves of a collection are fitted apart when each has this many samples;
// centres that differ beyond their uncertainties and by more than
// GOOD_BIAS_UNCERTAINTY of the radius mean the field changed while collecting.
constexpr int MIN_HALF_SAMPLES = 40;
constexpr float GOOD_COVERAGE = 2.f / 3.f;
constexpr float ACCEPTABLE_COVERAGE = 0.4f;
// An offset larger than this many field radii means a magnet or steel part close
// to the sensor: the fit may still hold, but the user should hear of it.
constexpr double OFFSET_WARNING_RADII = 3.0;

// Why a result is graded Bad; None for Good and Acceptable.
enum class Reason {
    None,
    SampleNotFinite,
    TooFewSamples,
    ResultNotFinite,
    NotEllipsoid,
    NotConverged,
    CentreUndetermined,
    LowCoverage,
    FieldChanged,
    LargeSpread,
};

struct CalibrationResult {
    Eigen::Vector3f bias = Eigen::Vector3f::Zero();
    Eigen::Matrix3f A = Eigen::Matrix3f::Identity();
    // The correction sent: the symmetric square root of A, so |U (p - bias)| = 1
    // on the ellipsoid and the field keeps its direction.
    Eigen::Matrix3f U = Eigen::Matrix3f::Identity();
    std::vector<bool> rejected;  // per input sample (a repeat shares its first reading's flag)
    std::vector<float> residual;  // per input sample: |U (p - bias)| - 1
    int used = 0;
    int rejectedCount = 0;
    int duplicates = 0;  // consecutive repeats of the same reading, counted once
    float radius = 0.f;        // of the fitted field, raw units (geometric mean of the semi-axes)
    float radiusSpread = 0.f;  // std of the corrected magnitudes, in raw units
    float offsetRadii = 0.f;   // |bias| / radius
    float mean = 0.f;    // of |U (p - bias)| over the samples used
    float std = 0.f;
    float spread = 0.f;  // std / mean
    // Radius about the bias, raw units, that holds the true centre with 95 %
    // confidence (from the fit's covariance); infinity when not determined.
    double biasUncertainty = std::numeric_limits<double>::infinity();
    // The halves of the collection fitted apart (zero when not compared).
    Eigen::Vector3f firstHalfBias = Eigen::Vector3f::Zero();
    Eigen::Vector3f secondHalfBias = Eigen::Vector3f::Zero();
    bool halvesCompared = false;
    FitStats fit;
    Coverage coverage;
    bool valid = false;
    Grade grade = Grade::Bad;
    Reason reason = Reason::TooFewSamples;

    // Bad results are never written to a device.
    bool applicable() const { return grade != Grade::Bad; }
    bool offsetWarning() const { return offsetRadii > OFFSET_WARNING_RADII; }
    // biasUncertainty as a share of the fitted radius.
    double biasUncertaintyRadii() const { return biasUncertainty / radius; }
    // The centre moved between the halves of the collection.
    float halfShiftRadii() const { return (secondHalfBias - firstHalfBias).norm() / radius; }
    // 1 / diagonal of U: the per-axis scale shown beside the bias.
    Eigen::Vector3f scale() const {
        return Eigen::Vector3f(1.f / U(0, 0), 1.f / U(1, 1), 1.f / U(2, 2));
    }
};

CalibrationResult calibrate(const SampleSet& samples);

// The reason in English, for the command line; the result's own form names the
// coverage it measured.
const char* reasonText(Reason reason);
std::string reasonText(const CalibrationResult& r);
const char* gradeText(Grade grade);

}  // namespace magcal
