// Time from Connect to "Connected" in the main window, for a 100 Hz device at
// each line speed the Settings dialog offers. The window is told nothing about
// the rate, so the probe has to find it.
//
//   xvfb-run -a -s "-screen 0 1400x900x24" build/bench/session/bench_connect
//
// "connect_ms" is the median of the iterations.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "app/mainwindow.h"
#include "tools/imu-sim/device_sim.h"

namespace {

void runEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_ConnectAtRate(benchmark::State& state) {
    imusim::SimConfig config;
    config.settings.baudRate = static_cast<std::uint32_t>(state.range(0));
    config.settings.dataRate = 100;
    imusim::DeviceSim sim(config);
    if (!sim.start()) {
        state.SkipWithError("simulated device did not start");
        return;
    }
    for (auto _ : state) {
        MainWindow window;
        auto* status = window.findChild<QLabel*>(QStringLiteral("label_status"));
        runEventLoop(50);
        QElapsedTimer t;
        t.start();
        window.connectToPort(QString::fromStdString(sim.slavePath()), 0);
        while (!status->text().startsWith(QLatin1String("Connected")) && t.elapsed() < 60000) runEventLoop(2);
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        if (!status->text().startsWith(QLatin1String("Connected"))) {
            state.SkipWithError("no connection");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

}  // namespace

BENCHMARK(BM_ConnectAtRate)
    ->ArgName("baud")
    ->Arg(115200)
    ->Arg(230400)
    ->Arg(460800)
    ->Arg(921600)
    ->Arg(1000000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
