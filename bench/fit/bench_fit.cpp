// Ellipsoid fit cost against the number of samples and against the double-precision
// reference, and the calibration dialog's 200 ms tick with 3000 samples.
//
//   xvfb-run -a build/bench/fit/bench_fit            all benchmarks
//   build/bench/fit/bench_fit --scales               accuracy table, literal vs normalised fit
//
// The tick benchmarks need a display (the dialog holds a GL view).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QPushButton>
#include <QThread>
#include <QtTest>

#include <boost/make_shared.hpp>

#include <cstdio>
#include <cstring>
#include <memory>

#include "calibration/calibration_result.h"
#include "calibration/ellipsoid_fit.h"
#include "calibration/magneto_calibration_dialog.h"
#include "calibration/quality_metrics.h"
#include "driver/imu_driver.h"
#include "session/device_session.h"
#include "literal_fit.h"
#include "testsupport/reference_fit.h"
#include "testsupport/sample_sets.h"
#include "tools/imu-sim/device_sim.h"
#include "views/magneto_gl_widget.h"

namespace {

samplesets::SampleSet noisySet(int n) {
    return samplesets::generate(samplesets::typicalTruth(480.0), n, -1.0, 0.005, 7);
}

void BM_Fit(benchmark::State& state) {
    const auto s = noisySet(static_cast<int>(state.range(0)));
    magcal::FitStats stats;
    for (auto _ : state) {
        Eigen::Vector3f c;
        benchmark::DoNotOptimize(magcal::fitEllipsoidGN(s, c, &stats));
    }
    state.counters["passes"] = stats.passes;
}
BENCHMARK(BM_Fit)->Arg(100)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_FitLiteral(benchmark::State& state) {
    const auto s = noisySet(static_cast<int>(state.range(0)));
    magcal::FitStats stats;
    for (auto _ : state) {
        Eigen::Vector3f c;
        benchmark::DoNotOptimize(literalfit::fitEllipsoidGN(s, c, &stats));
    }
    state.counters["passes"] = stats.passes;
}
BENCHMARK(BM_FitLiteral)->Arg(100)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_FitReference(benchmark::State& state) {
    const auto s = noisySet(static_cast<int>(state.range(0)));
    int iterations = 0;
    for (auto _ : state) {
        const reffit::Result r = reffit::fit(s);
        iterations = r.iterations;
        benchmark::DoNotOptimize(r.A);
    }
    state.counters["passes"] = iterations;
}
BENCHMARK(BM_FitReference)->Arg(100)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The whole calibration as the dialog and imu-magfit run it: spike screen, fit,
// residual rejection (and refit when it rejects), validity, coverage, grade.
void BM_Calibrate(benchmark::State& state) {
    const auto s = noisySet(static_cast<int>(state.range(0)));
    magcal::CalibrationResult r;
    for (auto _ : state) {
        r = magcal::calibrate(s);
        benchmark::DoNotOptimize(r.U.data());
    }
    state.counters["passes"] = r.fit.passes;
    state.counters["rejected"] = r.rejectedCount;
}
BENCHMARK(BM_Calibrate)->Arg(100)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same with two spikes in the set, so the refit always runs.
void BM_CalibrateWithSpikes(benchmark::State& state) {
    auto s = noisySet(static_cast<int>(state.range(0)));
    for (std::size_t i : {s.size() / 7, s.size() / 2})
        for (float& v : s[i]) v *= 100.f;
    magcal::CalibrationResult r;
    for (auto _ : state) {
        r = magcal::calibrate(s);
        benchmark::DoNotOptimize(r.U.data());
    }
    state.counters["passes"] = r.fit.passes;
    state.counters["rejected"] = r.rejectedCount;
}
BENCHMARK(BM_CalibrateWithSpikes)->Arg(5000)->Unit(benchmark::kMillisecond);

// Five spikes at three radii: the screen keeps them out of the first fit, and the
// residual rule rejects them.
void BM_CalibrateModerateSpikes(benchmark::State& state) {
    auto s = noisySet(static_cast<int>(state.range(0)));
    for (int k = 0; k < 5; ++k)
        s[static_cast<std::size_t>(37 + 97 * k)] = {120.f + 3.f * 490.f, -45.f, 30.f + 10.f * k};
    magcal::CalibrationResult r;
    for (auto _ : state) {
        r = magcal::calibrate(s);
        benchmark::DoNotOptimize(r.U.data());
    }
    state.counters["passes"] = r.fit.passes;
    state.counters["rejected"] = r.rejectedCount;
}
BENCHMARK(BM_CalibrateModerateSpikes)->Arg(5000)->Unit(benchmark::kMillisecond);

// A 30 degree cap: the fit fails its checks, so coverage comes from the sphere fit.
void BM_CalibrateNarrowCap(benchmark::State& state) {
    const auto s = samplesets::generate(samplesets::typicalTruth(480.0), static_cast<int>(state.range(0)),
                                        0.8660254, 0.005, 7);
    magcal::CalibrationResult r;
    for (auto _ : state) {
        r = magcal::calibrate(s);
        benchmark::DoNotOptimize(r.U.data());
    }
    state.counters["passes"] = r.fit.passes;
    state.counters["coverage"] = r.coverage.fraction;
}
BENCHMARK(BM_CalibrateNarrowCap)->Arg(5000)->Unit(benchmark::kMillisecond);

// The refit part of a tick without the view: fit, correction, corrected set.
void BM_TickRefitPure(benchmark::State& state) {
    const auto s = noisySet(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Eigen::Vector3f c;
        const Eigen::Matrix3f A = magcal::fitEllipsoidGN(s, c);
        const Eigen::Matrix3f U = magcal::deriveCorrection(A);
        std::vector<QVector3D> corrected;
        corrected.reserve(s.size());
        for (const auto& p : s) {
            const Eigen::Vector3f q = U * (Eigen::Vector3f(p[0], p[1], p[2]) - c);
            corrected.emplace_back(q[0], q[1], q[2]);
        }
        benchmark::DoNotOptimize(corrected.data());
    }
}
BENCHMARK(BM_TickRefitPure)->Arg(3000)->Unit(benchmark::kMillisecond);

// --- the real dialog against a simulated device streaming the raw field at 1000 Hz.
struct DialogRig {
    DialogRig() : sim(config()) {
        sim.start();
        driver = boost::make_shared<imu>();
        driver->start();
        driver->connect(sim.slavePath(), 115200, 8, 0, 1);
        driver->setOutputs(0x0064 | 256);
        session = std::make_unique<DeviceSession>(driver);
        dialog = std::make_unique<MagnetoCalibrationDialog>(session.get(), nullptr, 0x0064);
        dialog->show();
        if (!QTest::qWaitForWindowExposed(dialog.get())) qWarning("dialog not exposed");
        view = dialog->findChild<MagnetoGLWidget*>(QStringLiteral("openGLSphere"));
    }
    ~DialogRig() {
        dialog.reset();
        session.reset();
        driver->stop();
        driver->disconnect();
        sim.stop();
    }
    static imusim::SimConfig config() {
        imusim::SimConfig c;
        c.settings.dataRate = 1000;
        c.fieldNoise = 2.0;
        return c;
    }
    // One tick with a fresh raw reading waiting, as the timer would run it.
    void tick() {
        std::uint64_t seen = 0;
        driver->waitForNewFrame(&seen, 0);
        driver->waitForNewFrame(&seen, 100);
        QMetaObject::invokeMethod(dialog.get(), "updateMagData");
    }
    void fillTo(std::size_t n) {
        while (dialog->collectedSamples().size() < n) tick();
    }

    imusim::DeviceSim sim;
    boost::shared_ptr<imu> driver;
    std::unique_ptr<DeviceSession> session;
    std::unique_ptr<MagnetoCalibrationDialog> dialog;
    MagnetoGLWidget* view = nullptr;
};

DialogRig* rig = nullptr;

// updateMagData with 3000 samples collected: reading, refit, corrected set to the
// view (the repaint it requests comes later, measured below).
void BM_DialogTick(benchmark::State& state) {
    QTest::mouseClick(rig->dialog->findChild<QPushButton*>(QStringLiteral("push_start_calib")), Qt::LeftButton);
    rig->fillTo(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::uint64_t seen = 0;
        rig->driver->waitForNewFrame(&seen, 0);
        rig->driver->waitForNewFrame(&seen, 100);
        QElapsedTimer t;
        t.start();
        QMetaObject::invokeMethod(rig->dialog.get(), "updateMagData");
        state.SetIterationTime(t.nsecsElapsed() * 1e-9);
    }
    state.counters["samples"] = static_cast<double>(rig->dialog->collectedSamples().size());
    magcal::FitStats stats;
    Eigen::Vector3f c;
    magcal::fitEllipsoidGN(rig->dialog->collectedSamples(), c, &stats);
    state.counters["passes"] = stats.passes;
}
BENCHMARK(BM_DialogTick)->Arg(3000)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

// What the tick's repaint request costs: update() until the view's frame is on
// the screen (render of the sphere and the cloud, composition, swap).
void BM_ViewRepaint(benchmark::State& state) {
    int frames = 0;
    const QMetaObject::Connection c =
        QObject::connect(rig->view, &OrbitGLWidget::frameSwapped, [&frames] { ++frames; });
    for (auto _ : state) {
        const int before = frames;
        rig->view->requestFrame();
        QElapsedTimer t;
        t.start();
        while (frames == before && t.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    QObject::disconnect(c);
    state.counters["points"] = static_cast<double>(rig->view->correctedSamples().size());
}
BENCHMARK(BM_ViewRepaint)->Unit(benchmark::kMillisecond);

// Accuracy of the literal and the normalised fit on noiseless samples, by raw scale.
int printScales() {
    std::printf("%-8s %-10s %5s | %-22s | %-22s\n", "F", "coverage", "N", "literal: biasErr/F  spread",
                "normalised: biasErr/F  spread");
    for (double zMin : {-1.0, 0.0}) {
        for (int n : {21, 150, 3000}) {
            for (double f : {0.05, 1.0, 480.0, 5000.0, 10000.0, 30000.0}) {
                const samplesets::Truth t = samplesets::typicalTruth(f);
                const auto s = samplesets::generate(t, n, zMin);
                double out[2][2];
                for (int k = 0; k < 2; ++k) {
                    Eigen::Vector3f c;
                    const Eigen::Matrix3f A = k == 0 ? literalfit::fitEllipsoidGN(s, c) : magcal::fitEllipsoidGN(s, c);
                    float avg, sd;
                    magcal::qualityMetrics(s, c, magcal::deriveCorrection(A).transpose(), avg, sd);
                    out[k][0] = (c.cast<double>() - t.hardIron).norm() / f;
                    out[k][1] = sd;
                }
                std::printf("%-8g %-10s %5d | %9.2e  %9.2e | %9.2e  %9.2e\n", f, zMin < 0 ? "sphere" : "hemisphere", n,
                            out[0][0], out[0][1], out[1][0], out[1][1]);
            }
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--scales") == 0) return printScales();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    DialogRig dialogRig;
    rig = &dialogRig;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rig = nullptr;
    return 0;
}
