// Cost of the plot with a full window of samples at 1000 Hz (10 s or 60 s): per
// sample, per paint, and what a stream costs the GUI thread.
//
//   bench_plotter            (offscreen platform unless QT_QPA_PLATFORM is set)

#include "views/rpy_plotter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGraphicsPathItem>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <thread>
#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;

// A hand-held device: slow roll and pitch swings, a steady turn in yaw, sensor noise.
struct Trajectory {
    std::mt19937 rng{1};
    std::normal_distribution<float> noise{0.0f, 0.15f};
    void angles(int i, float* r, float* p, float* y) {
        const float t = float(i) * 0.001f;  // 1000 Hz
        *r = 30.0f * std::sin(1.9f * t) + noise(rng);
        *p = 15.0f * std::sin(1.3f * t + 1.0f) + noise(rng);
        *y = std::remainder(20.0f * t, 360.0f) + noise(rng);
    }
    // The same as a quaternion (x, y, z, w), Z-Y-X order, as the device sends it.
    std::array<float, 4> quaternion(int i) {
        float r, p, y;
        angles(i, &r, &p, &y);
        const double k = M_PI / 360.0;
        const double cr = std::cos(r * k), sr = std::sin(r * k), cp = std::cos(p * k),
                     sp = std::sin(p * k), cy = std::cos(y * k), sy = std::sin(y * k);
        return {float(sr * cp * cy - cr * sp * sy), float(cr * sp * cy + sr * cp * sy),
                float(cr * cp * sy - sr * sp * cy), float(cr * cp * cy + sr * sp * sy)};
    }
};

// An 800 x 300 view whose window is full: `window` seconds at 1000 Hz, ending now
// on the steady clock, so that samples stamped on arrival continue it.
struct Plot {
    QGraphicsView view;
    RpyPlotter plotter;
    Trajectory trajectory;
    int next = 0;
    Plot(bool shown, double window) {
        view.resize(800, 300);
        plotter.attach(&view);
        plotter.setWindowSeconds(window);
        if (shown) {
            view.show();
            if (!QTest::qWaitForWindowExposed(&view))
                qWarning("view not exposed");
        }
        const int n = int(window * 1000);
        const double start = RpyPlotter::steadySeconds() - window;
        for (int i = 0; i < n; ++i) {
            float r, p, y;
            trajectory.angles(next++, &r, &p, &y);
            plotter.addSample(RpyPlotter::Measurement::Angles, start + i / 1000.0, r, p, y);
        }
        if (!QTest::qWaitFor([this] { return !plotter.redrawPending(); }, 1000))
            qWarning("plot not rebuilt");
        QCoreApplication::processEvents();
    }
};

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

}  // namespace

// What every sample costs at once: conversion and history.
static void BM_AddQuaternion_FullHistory(benchmark::State& state) {
    Plot plot(false, 60.0);
    std::vector<std::array<float, 4>> qs;
    for (int i = 0; i < 4096; ++i)
        qs.push_back(plot.trajectory.quaternion(60000 + i));
    size_t i = 0;
    for (auto _ : state) {
        const auto& q = qs[i++ & 4095];
        plot.plotter.addQuaternion(q[0], q[1], q[2], q[3]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddQuaternion_FullHistory);

// One paint of the full plot in an 800 x 300 viewport.
static void BM_PaintFullPlot(benchmark::State& state) {
    Plot plot(true, double(state.range(0)));
    for (auto _ : state)
        plot.view.viewport()->repaint();
}
BENCHMARK(BM_PaintFullPlot)->ArgName("window_s")->Arg(10)->Arg(60)->Unit(benchmark::kMicrosecond);

// One frame's rebuild of paths, grid, labels and fit, as the pacer runs it after
// the samples of a frame (17 at 1000 Hz); thread CPU time per frame.
static void BM_RebuildFrame(benchmark::State& state) {
    Plot plot(false, double(state.range(0)));
    double t = RpyPlotter::steadySeconds();
    for (auto _ : state) {
        for (int i = 0; i < 17; ++i) {
            float r, p, y;
            plot.trajectory.angles(plot.next++, &r, &p, &y);
            plot.plotter.addSample(RpyPlotter::Measurement::Angles, t += 0.001, r, p, y);
        }
        const double cpu0 = threadCpuSeconds();
        // The pacer's frame, at once: a window change rebuilds what a sample would.
        plot.plotter.setWindowSeconds(double(state.range(0)) + 0.001);
        plot.plotter.setWindowSeconds(double(state.range(0)));
        if (!QTest::qWaitFor([&] { return !plot.plotter.redrawPending(); }, 1000))
            state.SkipWithError("no rebuild");
        state.SetIterationTime(threadCpuSeconds() - cpu0);
    }
}
BENCHMARK(BM_RebuildFrame)->ArgName("window_s")->Arg(10)->Arg(60)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The three curves alone into an 800 x 300 image with the view's transform.
static void BM_PaintCurves(benchmark::State& state) {
    Plot plot(true, double(state.range(0)));
    QImage image(800, 300, QImage::Format_RGB32);
    const QTransform transform = plot.view.viewportTransform();
    QStyleOptionGraphicsItem option;
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setTransform(transform);
        for (auto angle : {RpyPlotter::Roll, RpyPlotter::Pitch, RpyPlotter::Yaw})
            const_cast<QGraphicsItem*>(plot.plotter.curveItem(angle))->paint(&painter, &option, nullptr);
    }
}
BENCHMARK(BM_PaintCurves)->ArgName("window_s")->Arg(10)->Arg(60)->Unit(benchmark::kMicrosecond);

// A feeder thread posts quaternions at `rate` Hz to the plot, as the driver's I/O
// thread does, for two seconds while the GUI thread runs its event loop. Reports the
// GUI thread's CPU share, paints per second and, with the view shown, the time from
// a sample's posting to the start of the first paint that can show it.
static void BM_Stream(benchmark::State& state) {
    const int rate = int(state.range(0));
    const bool shown = state.range(1) != 0;
    const double window = double(state.range(2));
    const int seconds = 2;
    const int total = rate * seconds;
    for (auto _ : state) {
        Plot plot(shown, window);
        std::vector<std::array<float, 4>> qs;
        for (int i = 0; i < total; ++i)
            qs.push_back(plot.trajectory.quaternion(plot.next + i));
        std::vector<Clock::time_point> posted(total);
        std::atomic<int> processed{0};
        int painted = 0;
        int paints = 0;
        double latencySum = 0.0, latencyMax = 0.0;

        struct PaintWatch : QObject {
            std::function<void()> onPaint;
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() == QEvent::Paint)
                    onPaint();
                return QObject::eventFilter(o, e);
            }
        } watch;
        watch.onPaint = [&] {
            ++paints;
            const auto now = Clock::now();
            for (const int upTo = processed.load(); painted < upTo; ++painted) {
                const double l =
                    std::chrono::duration<double, std::milli>(now - posted[painted]).count();
                latencySum += l;
                latencyMax = std::max(latencyMax, l);
            }
        };
        plot.view.viewport()->installEventFilter(&watch);

        QObject receiver;  // in the GUI thread, like the plot
        std::thread feeder([&] {
            const auto start = Clock::now();
            for (int k = 0; k < total; ++k) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(k * 1000000LL / rate));
                posted[k] = Clock::now();
                QMetaObject::invokeMethod(
                    &receiver,
                    [&, k] {
                        plot.plotter.addQuaternion(qs[k][0], qs[k][1], qs[k][2], qs[k][3]);
                        processed.store(k + 1);
                    },
                    Qt::QueuedConnection);
            }
        });

        const double cpu0 = threadCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000 + 50, &loop, &QEventLoop::quit);
        loop.exec();
        const double cpu = threadCpuSeconds() - cpu0;
        const double elapsed = double(wall.nsecsElapsed()) * 1e-9;
        feeder.join();
        QCoreApplication::processEvents();

        state.SetIterationTime(elapsed);
        state.counters["gui_cpu_share"] = cpu / elapsed;
        state.counters["paints_per_s"] = paints / elapsed;
        state.counters["samples"] = processed.load();
        if (shown) {
            state.counters["latency_mean_ms"] = painted ? latencySum / painted : 0.0;
            state.counters["latency_max_ms"] = latencyMax;
        }
    }
}
BENCHMARK(BM_Stream)
    ->Args({100, 1, 10})
    ->Args({1000, 1, 10})
    ->Args({1000, 1, 60})
    ->Args({1000, 0, 10})
    ->ArgNames({"hz", "shown", "window_s"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
