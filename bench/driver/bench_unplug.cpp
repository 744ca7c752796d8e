// What the driver costs while its device is gone: streaming at 1000 Hz, then the
// simulated device closes its side (a pulled cable), and the driver's threads are
// watched for 5 s. The same after a Disconnect, for comparison.
// CPU time is the threads' own, from /proc/self/task/<tid>/schedstat.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include <dirent.h>

#include <boost/make_shared.hpp>

#include "bench/common/thread_cpu.h"
#include "driver/imu_driver.h"
#include "tools/imu-sim/device_sim.h"

namespace {

constexpr int kWindowMs = 5000;

using benchcpu::threadCpuNs;

std::uint64_t driverCpuNs() { return threadCpuNs("imu-io") + threadCpuNs("imu-worker"); }

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Arg 0: the device is unplugged; 1: the host disconnects.
void BM_DriverWhileGone(benchmark::State& state) {
    const bool unplug = state.range(0) == 0;
    imusim::SimConfig cfg;
    cfg.settings.baudRate = 921600;
    cfg.settings.dataRate = 1000;
    cfg.settings.outputs = 0x007F;
    imusim::DeviceSim sim(cfg);
    if (!sim.start()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    auto d = boost::make_shared<imu>();
    std::atomic<int> lost{0};
    QObject::connect(d.get(), &imu::deviceLost, [&lost](const QString&) { ++lost; });
    d->start();
    d->connect(sim.slavePath(), 921600, 8, 0, 1);
    sleepMs(1000);
    for (auto _ : state) {
        if (unplug)
            sim.unplug();
        else
            d->disconnect();
        sleepMs(200);
        const std::uint64_t cpu0 = driverCpuNs(), comp0 = d->readCompletions();
        const auto t0 = std::chrono::steady_clock::now();
        sleepMs(kWindowMs);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["driver_cpu_%"] = 100.0 * static_cast<double>(driverCpuNs() - cpu0) / (seconds * 1e9);
        state.counters["completions/s"] = static_cast<double>(d->readCompletions() - comp0) / seconds;
        state.counters["lost_reports"] = lost.load();
        state.counters["connected"] = d->isConnected() ? 1 : 0;
    }
    d->stop();
    d->disconnect();
}
BENCHMARK(BM_DriverWhileGone)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
