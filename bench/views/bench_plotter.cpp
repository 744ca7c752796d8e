// Cost of the roll/pitch/yaw plot with a full 600-sample history: per sample, per
// paint, and what a stream costs the GUI thread.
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

struct Plot {
    QGraphicsView view;
    RpyPlotter plotter;
    Trajectory trajectory;
    int next = 0;
    explicit Plot(bool shown) {
        view.resize(800, 300);
        plotter.attach(&view);
        if (shown) {
            view.show();
            if (!QTest::qWaitForWindowExposed(&view))
                qWarning("view not exposed");
        }
        for (int i = 0; i < 600; ++i)
            add();
        if (!QTest::qWaitFor([this] { return !plotter.redrawPending(); }, 1000))
            qWarning("plot not rebuilt");
        QCoreApplication::processEvents();
    }
    void add() {
        float r, p, y;
        trajectory.angles(next++, &r, &p, &y);
        plotter.addRPY(r, p, y);
    }
};

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

}  // namespace

// What every sample costs at once: conversion, histories, legend values, range.
static void BM_AddQuaternion_FullHistory(benchmark::State& state) {
    Plot plot(false);
    std::vector<std::array<float, 4>> qs;
    for (int i = 0; i < 4096; ++i)
        qs.push_back(plot.trajectory.quaternion(600 + i));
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
    Plot plot(true);
    for (auto _ : state)
        plot.view.viewport()->repaint();
}
BENCHMARK(BM_PaintFullPlot)->Unit(benchmark::kMicrosecond);

// The three curves alone into an 800 x 300 image with the view's transform: painted
// in short runs, as the plot does, against one stroke of each whole path.
static void paintCurves(benchmark::State& state, bool runs) {
    Plot plot(true);
    QImage image(800, 300, QImage::Format_RGB32);
    const QTransform transform = plot.view.viewportTransform();
    QStyleOptionGraphicsItem option;
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setTransform(transform);
        for (auto angle : {RpyPlotter::Roll, RpyPlotter::Pitch, RpyPlotter::Yaw}) {
            auto* item = const_cast<QGraphicsPathItem*>(plot.plotter.curveItem(angle));
            if (runs)
                item->paint(&painter, &option, nullptr);
            else
                item->QGraphicsPathItem::paint(&painter, &option, nullptr);
        }
    }
}
static void BM_PaintCurves_Runs(benchmark::State& state) { paintCurves(state, true); }
static void BM_PaintCurves_WholePath(benchmark::State& state) { paintCurves(state, false); }
BENCHMARK(BM_PaintCurves_Runs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintCurves_WholePath)->Unit(benchmark::kMicrosecond);

// A feeder thread posts quaternions at `rate` Hz to the plot, as the driver's I/O
// thread does, for two seconds while the GUI thread runs its event loop. Reports the
// GUI thread's CPU share, paints per second and, with the view shown, the time from
// a sample's posting to the start of the first paint that can show it.
static void BM_Stream(benchmark::State& state) {
    const int rate = int(state.range(0));
    const bool shown = state.range(1) != 0;
    const int seconds = 2;
    const int total = rate * seconds;
    for (auto _ : state) {
        Plot plot(shown);
        std::vector<std::array<float, 4>> qs;
        for (int i = 0; i < total; ++i)
            qs.push_back(plot.trajectory.quaternion(600 + i));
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
    ->Args({100, 1})
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->ArgNames({"hz", "shown"})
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
