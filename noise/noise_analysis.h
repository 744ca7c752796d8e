#pragma once
// The noise of a still device from its samples: for each gyro and accelerometer
// axis the overlapping Allan deviation and the terms an estimator needs (white
// noise density, bias instability, bias random walk). No Qt: the tool and the
// window share it, and the window can run it on a thread of its own (progress
// and cancel through AnalysisOptions::progress).

#include <array>
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "noise/imu_series.h"
#include "noise/noise_fit.h"

namespace noise {

// The shortest recording analysed: a tenth of it must reach tau = 10 s.
constexpr double kMinimumDurationSeconds = 100.0;

struct AxisNoise {
    std::vector<double> taus;        // seconds, whole multiples of the sample period
    std::vector<double> deviations;  // Allan deviation at each tau, the sensor's unit
    NoiseTerms terms;
};

struct SensorNoise {
    std::array<AxisNoise, 3> axes;  // x y z
    // The largest of the three axes, as an estimator's configuration wants one value.
    double largestNoiseDensity() const;
    double largestRandomWalk() const;
};

struct NoiseReport {
    double rateHz = 0.0;         // from the mean sample period
    double durationSeconds = 0.0;
    std::size_t samples = 0;
    std::size_t gaps = 0;        // intervals longer than kGapPeriods periods and kGapSeconds
    double fromSeconds = 0.0, toSeconds = 0.0;  // the stretch analysed, recording time
    SensorNoise gyro, accel;
};

// An interval is a gap (lost samples, not the host's jitter) when it is longer
// than this many mean periods and than kGapSeconds.
constexpr double kGapPeriods = 5.0;
constexpr double kGapSeconds = 0.05;

struct AnalysisOptions {
    // The stretch of the recording to analyse, in its own seconds.
    double fromSeconds = -std::numeric_limits<double>::infinity();
    double toSeconds = std::numeric_limits<double>::infinity();
    // Called with the fraction done (0..1) now and then; returning false cancels.
    std::function<bool(double)> progress;
};

enum class AnalysisError {
    None,
    TimeGoesBack,   // the time column decreases
    TooShort,       // the stretch is shorter than kMinimumDurationSeconds (or too few samples)
    NoRate,         // all samples at one time: no sample rate
    NotFinite,      // a value is NaN or infinite
    Moved,          // the device moved
    Cancelled,
};

struct AnalysisResult {
    AnalysisError error = AnalysisError::None;
    std::string message;  // what went wrong, for a person; empty when none
    NoiseReport report;
    bool ok() const { return error == AnalysisError::None; }
};

AnalysisResult analyse(const ImuSeries& series, const AnalysisOptions& options = {});

}  // namespace noise
