// What publishing to ROS 2 costs: the driver reading an in-process simulated
// device at 1000 Hz with every output into the live feed, without and with the
// publisher, whose topics a subscriber in another process (ros2_listen, on
// loopback) takes. CPU is this whole process's (driver, feed, publisher and
// DDS threads; the simulated device's share is the same in both runs) and the
// driver's I/O thread's alone, where the feed's sink runs.
//   build/bench/ros2/bench_ros2   (results: docs/PERFORMANCE.md)

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include <boost/make_shared.hpp>

#include "bench/common/thread_cpu.h"
#include "driver/imu_driver.h"
#include "ros2/ros2_publisher.h"
#include "session/driver_feed.h"
#include "session/live_feed.h"
#include "tools/imu-sim/device_sim.h"

namespace {

constexpr std::uint32_t kBaud = 921600;
constexpr std::uint16_t kAllOutputs = 0x017F;
constexpr int kWindowMs = 20000;

// User plus system time of all threads in this process. RUSAGE_SELF leaves out child processes, so
// the listener's own CPU is not counted.
std::uint64_t processCpuNs() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    const auto ns = [](const timeval& t) { return std::uint64_t(t.tv_sec) * 1000000000ull + std::uint64_t(t.tv_usec) * 1000ull; };
    return ns(u.ru_utime) + ns(u.ru_stime);
}

// Keeps DDS traffic on the loopback interface. With multicast off, participants can't announce
// themselves to a group, so the peer entry tells them where to look, and the automatic index lets
// several processes on this host each take their own ports.
QByteArray loopbackConfig() {
    return QByteArrayLiteral(
        "<CycloneDDS><Domain><General><Interfaces><NetworkInterface name=\"lo\"/></Interfaces>"
        "<AllowMulticast>false</AllowMulticast></General>"
        "<Discovery><ParticipantIndex>auto</ParticipantIndex><MaxAutoParticipantIndex>50</MaxAutoParticipantIndex>"
        "<Peers><Peer address=\"127.0.0.1\"/></Peers></Discovery></Domain></CycloneDDS>");
}

// Both runs build the same driver, feed and publisher; without publish the publisher is never
// started, so the difference between the runs is the cost of publishing.
void run(benchmark::State& state, bool publish) {
    // Both variables must be set before the publisher and the listener start, since the child
    // process inherits them. The domain lies between 10 and 209: process id 12345 gives 10 + 145 =
    // 155.
    qputenv("ROS_DOMAIN_ID", QByteArray::number(10 + int(::getpid() % 200)));
    qputenv("CYCLONEDDS_URI", loopbackConfig());
    imusim::SimConfig config;
    config.settings.baudRate = kBaud;
    config.settings.dataRate = 1000;
    // The device starts silent and is switched on only after the wait for a subscriber, so samples
    // aren't sent before the listener can take them.
    config.settings.outputs = 0;
    imusim::DeviceSim sim(config);
    if (!sim.start()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    auto driver = boost::make_shared<imu>();
    driver->start();
    driver->connect(sim.slavePath(), static_cast<int>(kBaud), 8, 0, 1);
    LiveFeed feed;
    DriverFeed tap(driver, feed);
    ros2::Ros2Options options;
    options.ns = "bench";
    ros2::domainFromEnvironment(options.domainId, nullptr);
    ros2::Ros2Publisher publisher(feed, options);
    // Declared before the listener, so the folder outlives the process that writes into it.
    QTemporaryDir dir;
    QProcess listener;
    if (publish) {
#ifdef ROS2_LISTEN
        // The child writes straight to the file, so nothing here has to drain a pipe during the
        // measurement.
        listener.setStandardOutputFile(dir.filePath(QStringLiteral("received.csv")));
        listener.start(QStringLiteral(ROS2_LISTEN), {QStringLiteral("--namespace"), QStringLiteral("bench")});
#endif
        if (!publisher.start()) {
            state.SkipWithError(publisher.errorText().c_str());
            return;
        }
        // Waits up to 300 x 100 ms = 30 s for a subscriber, then carries on even if none has
        // appeared.
        for (int i = 0; i < 300 && publisher.subscribers() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    sim.setOutputs(kAllOutputs);
    // One second of streaming before the first reading keeps the switch-on out of the window.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    for (auto _ : state) {
        const std::uint64_t cpu0 = processCpuNs(), io0 = benchcpu::threadCpuNs("imu-io");
        const std::uint64_t frames0 = sim.dataFramesSent();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(kWindowMs));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu = double(processCpuNs() - cpu0) / 1e9;
        const double io = double(benchcpu::threadCpuNs("imu-io") - io0) / 1e9;
        const double frames = double(sim.dataFramesSent() - frames0);
        state.counters["frames_per_s"] = frames / seconds;
        // 2 s of CPU in a 20 s window gives 10 %; over 20,000 frames that is 100 us per frame.
        state.counters["process_cpu_pct"] = 100.0 * cpu / seconds;
        state.counters["io_cpu_pct"] = 100.0 * io / seconds;
        state.counters["process_us_per_frame"] = frames > 0 ? 1e6 * cpu / frames : 0.0;
        state.counters["ros2_thread_cpu_pct"] = 100.0 * double(benchcpu::threadCpuNs("imu-ros2")) / 1e9 / seconds;
    }
    // Silences the device, then leaves time for samples still in transit to reach the listener
    // before the counts are read.
    sim.setOutputs(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    if (publish) {
        const ros2::Ros2Publisher::Counts c = publisher.counts();
        publisher.stop();
        // These totals cover the whole stream, not just the window: with the one-second lead-in,
        // about 21,000 samples at the full rate.
        state.counters["samples_fed"] = double(feed.counts().samples);
        state.counters["published"] = double(c.published);
        state.counters["dropped"] = double(c.dropped);
#ifdef ROS2_LISTEN
        ::kill(pid_t(listener.processId()), SIGTERM);
        // The file is read only after the listener has been asked to end and waited for, so that
        // it isn't still growing while its lines are counted.
        listener.waitForFinished(30000);
        std::ifstream received(dir.filePath(QStringLiteral("received.csv")).toStdString());
        std::string line;
        double lines = 0;
        while (std::getline(received, line)) ++lines;
        // A plain count of lines in the listener's output; their content is not checked.
        state.counters["subscriber_received"] = lines;
#endif
    }
    driver->stop();
    driver->disconnect();
    sim.stop();
}

void BM_FeedOnly(benchmark::State& s) { run(s, false); }
void BM_Publishing(benchmark::State& s) { run(s, true); }

}  // namespace

BENCHMARK(BM_FeedOnly)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Publishing)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// Second pass of the same pair, to compare with the first.
BENCHMARK(BM_FeedOnly)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Publishing)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
