/*
 * Checks a stretch of a recording, then computes the Allan deviation curve and its noise terms for
 * six axes in parallel. analyse returns at the first check that fails, and the order matters:
 * sorted times come first because the stretch is found by binary search, and the length check
 * guarantees at least two samples before any index or division uses them. The report is filled in
 * place by the worker threads and moved into the result after they are joined.
 */
#include "noise_analysis.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "noise/allan_deviation.h"
#include "noise/stillness.h"

namespace noise {

namespace {

std::string seconds(double s) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g s", s);
    return buf;
}

std::string value(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3g", v);
    return buf;
}

AnalysisResult failure(AnalysisError error, std::string message) {
    AnalysisResult r;
    r.error = error;
    r.message = std::move(message);
    return r;
}

}  // namespace

double SensorNoise::largestNoiseDensity() const {
    double m = 0.0;
    for (const AxisNoise& a : axes) m = std::max(m, a.terms.noiseDensity);
    return m;
}

double SensorNoise::largestRandomWalk() const {
    double m = 0.0;
    for (const AxisNoise& a : axes) m = std::max(m, a.terms.randomWalk);
    return m;
}

AnalysisResult analyse(const ImuSeries& series, const AnalysisOptions& options) {
    const std::vector<double>& t = series.time;
    for (std::size_t i = 1; i < t.size(); ++i)
        if (t[i] < t[i - 1])
            return failure(AnalysisError::TimeGoesBack, "the time goes back at sample " + std::to_string(i + 1) + ": "
                               + seconds(t[i]) + " after " + seconds(t[i - 1]));
    // Both ends are inclusive: lower_bound finds the first time not before fromSeconds,
    // upper_bound the first one after toSeconds. Samples first up to, but not including, last are
    // analysed.
    const std::size_t first = std::size_t(std::lower_bound(t.begin(), t.end(), options.fromSeconds) - t.begin());
    const std::size_t last = std::size_t(std::upper_bound(t.begin(), t.end(), options.toSeconds) - t.begin());
    // A stretch whose end lies before its start gives last below first; without this test the
    // unsigned subtraction would wrap. Zero or one sample ends as TooShort below.
    const std::size_t count = last > first ? last - first : 0;
    const double duration = count > 1 ? t[last - 1] - t[first] : 0.0;
    if (count > 1 && duration <= 0.0)
        return failure(AnalysisError::NoRate, "every sample has the same time: no sample rate");
    if (duration < kMinimumDurationSeconds)
        return failure(AnalysisError::TooShort, std::string(count < t.size() ? "the chosen stretch of the recording" : "the recording")
                           + " is " + seconds(duration) + " long; the analysis needs at least "
                           + seconds(kMinimumDurationSeconds) + " (a tenth of it must reach tau = 10 s)");
    for (const auto* sensor : {&series.gyro, &series.accel})
        for (const auto& axis : *sensor)
            for (std::size_t i = first; i < last; ++i)
                if (!std::isfinite(axis[i]))
                    return failure(AnalysisError::NotFinite, "sample " + std::to_string(i + 1) + " at " + seconds(t[i])
                                       + " holds a value that is not a finite number");

    NoiseReport report;
    report.samples = count;
    report.durationSeconds = duration;
    report.fromSeconds = t[first];
    report.toSeconds = t[last - 1];
    // There is one interval fewer than samples: 20001 samples over 100 s give 0.005 s and 200 Hz.
    const double period = duration / double(count - 1);
    report.rateHz = 1.0 / period;
    // At 200 Hz five periods are only 0.025 s, so 0.05 s is the limit; at 50 Hz the five periods,
    // 0.1 s, are.
    const double gapLimit = std::max(kGapPeriods * period, kGapSeconds);
    for (std::size_t i = first + 1; i < last; ++i)
        if (t[i] - t[i - 1] > gapLimit) ++report.gaps;

    const std::vector<std::size_t> factors = averagingFactors(count);
    if (factors.empty())
        return failure(AnalysisError::TooShort, "the recording has " + std::to_string(count)
                           + " samples; the analysis needs at least 211 (20 averaging times up to a tenth of it)");

    const Movement movement = findMovement(series, first, last, period);
    // rfind from position 0 can match only at the start, so a sensor name beginning with gyro gets
    // rad/s and others m/s^2.
    if (movement.moved)
        return failure(AnalysisError::Moved, "the device moved at " + seconds(movement.atSeconds) + ": the "
                           + movement.sensor + "'s mean of a second was " + value(movement.deviation)
                           + (movement.sensor.rfind("gyro", 0) == 0 ? " rad/s" : " m/s^2") + " away from its typical one (limit "
                           + value(movement.limit) + "); record the device lying still");

    std::vector<double> taus(factors.size());
    for (std::size_t i = 0; i < factors.size(); ++i) taus[i] = double(factors[i]) * period;
    // The six axes side by side, each on a thread of its own; the caller's thread
    // reports progress as they finish and asks them to stop when cancelled.
    struct Job {
        const std::vector<double>* samples;
        AxisNoise* out;
    };
    std::vector<Job> jobs;
    for (int a = 0; a < 3; ++a) jobs.push_back({&series.gyro[a], &report.gyro.axes[a]});
    for (int a = 0; a < 3; ++a) jobs.push_back({&series.accel[a], &report.accel.axes[a]});
    if (options.progress && !options.progress(0.0)) return failure(AnalysisError::Cancelled, "cancelled");
    std::atomic<bool> cancel{false};
    std::mutex m;
    std::condition_variable changed;
    std::size_t finished = 0;
    std::vector<std::thread> workers;
    for (const Job& job : jobs) {
        // A worker writes only to its own axis of report, so those writes need no lock. The copy
        // holds values without times: samples count as evenly spaced, one mean period apart.
        workers.emplace_back([&, job] {
            const std::vector<double> axis(job.samples->begin() + std::ptrdiff_t(first), job.samples->begin() + std::ptrdiff_t(last));
            job.out->taus = taus;
            job.out->deviations = overlappingAllanDeviation(axis, factors, &cancel);
            // A curve of another length than taus is not fitted, and its terms stay zero.
            if (job.out->deviations.size() == taus.size())
                job.out->terms = fitNoiseTerms(job.out->taus, job.out->deviations, factors, count);
            std::lock_guard<std::mutex> lock(m);
            ++finished;
            changed.notify_one();
        });
    }
    {
        std::unique_lock<std::mutex> lock(m);
        // Asked again at least every 100 ms, so a cancel is heard while the axes run.
        while (finished < jobs.size()) {
            changed.wait_for(lock, std::chrono::milliseconds(100));
            const double fraction = double(finished) / double(jobs.size());
            // The callback runs without the lock, so a slow one doesn't hold up workers that want
            // to count themselves finished. After a cancel it isn't asked again, but the loop
            // still waits for all six.
            lock.unlock();
            if (options.progress && !cancel && !options.progress(fraction)) cancel = true;
            lock.lock();
        }
    }
    for (std::thread& w : workers) w.join();
    if (cancel) return failure(AnalysisError::Cancelled, "cancelled");
    if (options.progress) options.progress(1.0);
    AnalysisResult r;
    r.report = std::move(report);
    return r;
}

}  // namespace noise
