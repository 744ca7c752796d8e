// End to end: the driver reading the simulated device over a pseudo-terminal,
// at the 921600-baud line rate and in flood mode, against a one-byte read chain
// (Asio + FrameReceiver + applyFrame, built here only) as the baseline.
// CPU time is the reading thread's own, from /proc/self/task/<tid>/schedstat.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include <dirent.h>
#include <pthread.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/serial_port.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/mutex.hpp>

#include "bench/common/thread_cpu.h"
#include "driver/frame_receiver.h"
#include "driver/imu_driver.h"
#include "tools/imu-sim/device_sim.h"

namespace {

// Runs a simulated device on a pseudo-terminal and lets either the imu driver or a one-byte Asio
// reader consume its stream, then reports throughput, delivery ratio and the reading thread's CPU
// share. Each benchmark starts the simulator, attaches its reader, waits for things to settle, and
// passes one timed window through measure() to report(). The reading thread is found by name, so
// the name given to measure() has to match the one the thread carries.
constexpr double kLineRate = 92160.0;
constexpr std::uint32_t kBaud = 921600;
// Rates, accelerations, quaternion, pressure, covariance, Euler, field: 93-byte
// frames, so 1000 Hz is about the line rate.
constexpr std::uint16_t kOutputs = 0x007F;
constexpr int kWindowMs = 3000;

using benchcpu::threadCpuNs;

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The baseline: one asynchronous read per byte.
class OneByteChain {
public:
    explicit OneByteChain(imu& decoder) : decoder_(decoder) {}
    void open(const std::string& path) {
        port_.open(path);
        port_.set_option(boost::asio::serial_port_base::baud_rate(kBaud));
        // The first read has to be queued before the thread starts, because io_.run() returns at
        // once when it has no work.
        arm();
        thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "bench-1byte");
            io_.run();
        });
    }
    void close() {
        // Set before the cancel, so the handler of the cancelled read doesn't arm another one.
        // With nothing left pending, io_.run() returns and the join below can finish.
        stopping_ = true;
        // Posted so that the cancel runs on the I/O thread, which is also the one arming reads; a
        // serial_port must not be used from two threads at once.
        boost::asio::post(io_, [this] {
            boost::system::error_code ignored;
            port_.cancel(ignored);
        });
        thread_.join();
        boost::system::error_code ignored;
        port_.close(ignored);
    }

private:
    void arm() {
        // Only one read is outstanding at a time, so the single byte_ can be reused: the handler
        // feeds it to the receiver before arming again.
        port_.async_read_some(boost::asio::buffer(&byte_, 1), [this](const boost::system::error_code& ec, std::size_t n) {
            if (!ec && n == 1) {
                rx_.feed(&byte_, 1, [this](const std::uint8_t* frame, int length) {
                    boost::lock_guard<boost::mutex> g(lock_);
                    decoder_.applyFrame(frame, length);
                    return true;
                });
            } else {
                // A failed read breaks the byte sequence, so a partly received frame is dropped.
                rx_.reset();
            }
            if (!stopping_) arm();
        });
    }
    imu& decoder_;
    boost::asio::io_context io_;
    // Declared after io_ because it is built on it and must be destroyed first.
    boost::asio::serial_port port_{io_};
    unsigned char byte_ = 0;
    FrameReceiver rx_;
    boost::mutex lock_;
    // Written by the thread calling close() and read by the I/O thread.
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Differences over one run. The bytes, cpuNs and completions cover only the timed window, while
// sent and decoded also take in the drain after it.
struct Window {
    double seconds;
    std::uint64_t bytes, sent, decoded, cpuNs, completions;
};

// Streams for one window, stops the device, drains, and reports.
template <class Completions>
Window measure(imusim::DeviceSim& sim, bool flood, const std::atomic<std::uint64_t>& decoded, const char* thread,
               Completions completions) {
    const std::uint64_t sent0 = sim.dataFramesSent(), dec0 = decoded.load(), bytes0 = sim.bytesSent();
    // CPU time is a running total for the thread, so only the difference means anything, and the
    // thread must be alive at both readings; if it had gone by the second, the unsigned
    // subtraction would wrap.
    const std::uint64_t cpu0 = threadCpuNs(thread), comp0 = completions();
    const auto t0 = std::chrono::steady_clock::now();
    if (flood) sim.setFlood(true);
    sleepMs(kWindowMs);
    const auto t1 = std::chrono::steady_clock::now();
    // Read before the device is stopped, so the quiet drain doesn't count towards the rates.
    const std::uint64_t cpu1 = threadCpuNs(thread), comp1 = completions(), bytes1 = sim.bytesSent();
    sim.setFlood(false);
    sim.setOutputs(0);
    sleepMs(500);  // what is on the line still arrives
    Window w;
    w.seconds = std::chrono::duration<double>(t1 - t0).count();
    w.bytes = bytes1 - bytes0;
    w.sent = sim.dataFramesSent() - sent0;
    // Taken after the drain, so frames still in transit when the window closed are not counted as
    // lost.
    w.decoded = decoded.load() - dec0;
    w.cpuNs = cpu1 - cpu0;
    w.completions = comp1 - comp0;
    return w;
}

void report(benchmark::State& state, const Window& w) {
    // For example, 276,480 bytes in 3 s are 92,160 B/s, which reports 1.0.
    state.counters["x_line_rate"] = static_cast<double>(w.bytes) / w.seconds / kLineRate;
    state.counters["MB/s"] = static_cast<double>(w.bytes) / w.seconds / 1e6;
    state.counters["frames_sent"] = static_cast<double>(w.sent);
    state.counters["decoded/sent"] = w.sent ? static_cast<double>(w.decoded) / static_cast<double>(w.sent) : 0.0;
    // Share of one core: 300,000,000 ns of CPU in a 3 s window is 10 %.
    state.counters["io_cpu_%"] = 100.0 * static_cast<double>(w.cpuNs) / (w.seconds * 1e9);
    state.counters["completions/s"] = static_cast<double>(w.completions) / w.seconds;
}

imusim::SimConfig config() {
    imusim::SimConfig cfg;
    cfg.settings.baudRate = kBaud;
    cfg.settings.dataRate = 1000;
    cfg.settings.outputs = kOutputs;
    return cfg;
}

// Arg 0: line rate (1000 Hz of 93-byte frames); 1: flood.
void BM_Driver(benchmark::State& state) {
    const bool flood = state.range(0) == 1;
    imusim::DeviceSim sim(config());
    if (!sim.start()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    auto d = boost::make_shared<imu>();
    std::atomic<std::uint64_t> decoded{0};
    // With no context object the lambda runs directly in the thread that emits the signal, hence
    // the atomic counter.
    QObject::connect(d.get(), &imu::quaternionUpdated, [&decoded](float, float, float, float) { ++decoded; });
    d->start();
    d->connect(sim.slavePath(), static_cast<int>(kBaud), 8, 0, 1);
    sleepMs(300);
    for (auto _ : state) {
        // Needed on every pass, since measure() ends by turning the outputs off. The pause below
        // lets the stream get going before the first readings.
        sim.setOutputs(kOutputs);
        sleepMs(200);
        report(state, measure(sim, flood, decoded, "imu-io", [&] { return d->readCompletions(); }));
    }
    d->stop();
    d->disconnect();
}
// The work happens on other threads while this one sleeps, so real time is used. One iteration
// lasts about 3.7 s by design; the results are in the counters, not in the time column.
BENCHMARK(BM_Driver)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_OneByteBaseline(benchmark::State& state) {
    const bool flood = state.range(0) == 1;
    imusim::DeviceSim sim(config());
    if (!sim.start()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    // Never started or connected: it serves only as the decoder behind applyFrame. It is declared
    // before the chain, which keeps a reference to it.
    imu decoder;
    std::atomic<std::uint64_t> decoded{0};
    QObject::connect(&decoder, &imu::quaternionUpdated, [&decoded](float, float, float, float) { ++decoded; });
    OneByteChain chain(decoder);
    chain.open(sim.slavePath());
    sleepMs(300);
    for (auto _ : state) {
        sim.setOutputs(kOutputs);
        sleepMs(200);
        // One completion per byte.
        report(state, measure(sim, flood, decoded, "bench-1byte", [&] { return sim.bytesSent(); }));
    }
    // Must run before the chain is destroyed, as destroying a std::thread that is still joinable
    // ends the process.
    chain.close();
}
BENCHMARK(BM_OneByteBaseline)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
