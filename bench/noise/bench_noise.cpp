// The whole noise analysis of a two-hour 200 Hz still recording (1.44 million
// rows of the recorder's CSV, about 150 MB, made in /tmp and removed after):
// the imu-noise program, from its start to its JSON, against numpy's loadtxt
// and a cumulative-sum Allan deviation at the same averaging times (the
// script's own load and compute time, without Python's start). Both runs' Allan
// deviations are compared, so the baseline is known to do the same work.
//   build/bench/noise/bench_noise   (results: docs/PERFORMANCE.md)

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "noise/allan_deviation.h"
#include "testsupport/synthetic_still.h"

namespace {

constexpr double kRate = 200.0, kSeconds = 7200.0;

struct Files {
    std::string csv, factors;
    Files() {
        const std::string base = "/tmp/imu-noise-bench-" + std::to_string(::getpid());
        csv = base + ".csv";
        factors = base + ".factors";
        const noise::ImuSeries s = synthetic::still(synthetic::typicalTruth(), kRate, kSeconds, 1);
        synthetic::writeCsv(csv, s);
        std::ofstream f(factors);
        for (std::size_t m : noise::averagingFactors(s.size())) f << m << '\n';
    }
    ~Files() {
        std::remove(csv.c_str());
        std::remove(factors.c_str());
    }
};

Files& files() {
    static Files f;
    return f;
}

QJsonArray ours[6];        // imu-noise's adev per column, from its last run
QJsonArray baseline[6];    // numpy's
double oursSeconds = 0, numpySeconds = 0;

void imuNoise(benchmark::State& state) {
    const std::string& csv = files().csv;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QProcess p;
        p.start(QStringLiteral(IMU_NOISE), {QString::fromStdString(csv), QStringLiteral("--json")});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            state.SkipWithError("imu-noise failed");
            return;
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        oursSeconds = oursSeconds == 0 ? seconds : std::min(oursSeconds, seconds);
        const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        int c = 0;
        for (const char* sensor : {"gyro", "accel"})
            for (const char* axis : {"x", "y", "z"}) ours[c++] = o[sensor][axis]["adev"].toArray();
    }
    state.counters["rows"] = kRate * kSeconds;
}

void numpyBaseline(benchmark::State& state) {
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(NUMPY_SCRIPT), QString::fromStdString(files().csv),
                                                     QString::fromStdString(files().factors)});
        if (!p.waitForFinished(1200000) || p.exitCode() != 0) {
            state.SkipWithError(("numpy baseline failed: " + p.readAllStandardError().toStdString()).c_str());
            return;
        }
        const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        const double seconds = o["load_s"].toDouble() + o["compute_s"].toDouble();
        state.SetIterationTime(seconds);
        state.counters["load_s"] = o["load_s"].toDouble();
        state.counters["compute_s"] = o["compute_s"].toDouble();
        numpySeconds = numpySeconds == 0 ? seconds : std::min(numpySeconds, seconds);
        const QJsonArray adev = o["adev"].toArray();
        for (int c = 0; c < 6; ++c) baseline[c] = adev[c].toArray();
    }
}

BENCHMARK(imuNoise)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(numpyBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    files();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    double worst = 0;
    for (int c = 0; c < 6; ++c)
        for (int i = 0; i < std::min(ours[c].size(), baseline[c].size()); ++i)
            worst = std::max(worst, std::abs(ours[c][i].toDouble() / baseline[c][i].toDouble() - 1));
    std::printf("fastest: imu-noise %.3f s, numpy %.3f s: %.1f x faster (goal: at least 5 x); "
                "largest relative difference of the Allan deviations %.1e\n",
                oursSeconds, numpySeconds, oursSeconds > 0 ? numpySeconds / oursSeconds : 0.0, worst);
    return 0;
}
