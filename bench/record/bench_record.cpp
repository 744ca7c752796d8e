// What recording costs: the driver reading the simulated device at 1000 Hz with
// every output, without and with a CSV recording, an MCAP recording and a raw capture. CPU time is
// that of the driver's I/O thread and the recorder's writer thread, from
// /proc/self/task/<tid>/schedstat, over the same window in each run.
//   build/bench/record/bench_record   (results: docs/PERFORMANCE.md)

#include <benchmark/benchmark.h>

#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include <dirent.h>

#include <boost/make_shared.hpp>

#include "bench/common/thread_cpu.h"
#include "driver/imu_driver.h"
#include "record/recorder.h"
#include "session/driver_feed.h"
#include "session/live_feed.h"
#include "tools/imu-sim/device_sim.h"

namespace {

constexpr std::uint32_t kBaud = 921600;
constexpr std::uint16_t kAllOutputs = 0x017F;
// With Iterations(1) below, each benchmark measures exactly one window of this length.
constexpr int kWindowMs = 5000;

using benchcpu::threadCpuNs;

// Connects the driver to a simulated device, optionally starts a recording, then sleeps through
// the window while the other threads work. The reported time is therefore just the window length;
// the results are the counters. The CSV and MCAP runs differ only in the file name passed as
// dataFile.
void run(benchmark::State& state, bool csv, bool capture, const char* dataFile = "b.csv") {
    imusim::SimConfig config;
    config.settings.baudRate = kBaud;
    config.settings.dataRate = 1000;
    config.settings.outputs = kAllOutputs;
    imusim::DeviceSim sim(config);
    if (!sim.start()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    auto driver = boost::make_shared<imu>();
    driver->start();
    driver->connect(sim.slavePath(), static_cast<int>(kBaud), 8, 0, 1);
    // Declared before the recorder, so the folder is deleted only after the recorder has been
    // destroyed.
    QTemporaryDir dir;
    LiveFeed feed;
    DriverFeed tap(driver, feed);
    Recorder recorder(feed);
    // Lets the connection and its start-up traffic settle before the recorder starts and the first
    // readings are taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (csv || capture) {
        recorder.start(csv ? dir.filePath(QString::fromLatin1(dataFile)) : QString(),
                       capture ? dir.filePath(QStringLiteral("b.imucap")) : QString());
    }
    for (auto _ : state) {
        // These readings are running totals, so the window's share is the difference between two
        // of them.
        const std::uint64_t io0 = threadCpuNs("imu-io"), rec0 = threadCpuNs("imu-record");
        const std::uint64_t frames0 = sim.dataFramesSent(), lines0 = recorder.linesWritten();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(kWindowMs));
        // The divisor is the measured time, because sleep_for may overrun kWindowMs.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double io = double(threadCpuNs("imu-io") - io0) / 1e9;
        const double rec = double(threadCpuNs("imu-record") - rec0) / 1e9;
        // Percent of one core: 0.25 s of CPU in a 5 s window gives 5 %.
        state.counters["io_cpu_pct"] = 100.0 * io / seconds;
        state.counters["writer_cpu_pct"] = 100.0 * rec / seconds;
        state.counters["total_cpu_pct"] = 100.0 * (io + rec) / seconds;
        // Counted on the device's side, as frames sent. 5000 frames and 0.25 s of CPU give 50 us
        // per frame.
        const double frames = double(sim.dataFramesSent() - frames0);
        state.counters["frames_per_s"] = frames / seconds;
        // Per frame, so runs where the device fell behind its 1000 Hz still compare.
        state.counters["cpu_us_per_frame"] = frames > 0 ? 1e6 * (io + rec) / frames : 0.0;
        state.counters["lines_per_s"] = double(recorder.linesWritten() - lines0) / seconds;
    }
    // The recorder stops while its feed still exists, and the simulated device goes last, so the
    // driver's port stays open until it has disconnected.
    recorder.stop();
    driver->stop();
    driver->disconnect();
    sim.stop();
}

void BM_NotRecording(benchmark::State& s) { run(s, false, false); }
void BM_RecordingCsv(benchmark::State& s) { run(s, true, false); }
void BM_RecordingCsvAndRaw(benchmark::State& s) { run(s, true, true); }
void BM_RecordingMcap(benchmark::State& s) { run(s, true, false, "b.mcap"); }

}  // namespace

// The measuring thread only sleeps, so real time is used instead of its CPU time.
BENCHMARK(BM_NotRecording)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordingCsv)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordingCsvAndRaw)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordingMcap)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// The same four again: each figure is printed twice, which shows the spread between runs.
BENCHMARK(BM_NotRecording)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordingCsv)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordingCsvAndRaw)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordingMcap)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
