// How long a good frame behind a false one (a length byte claiming 3,840 bytes
// more than the frame holds) waits before the frame tap sees it, on a
// pseudo-terminal: when the next frame proves the false one (written together
// with it), and when the line then goes quiet. The floor is the same good frame
// with no false one before it.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <boost/make_shared.hpp>

#include "driver/imu_driver.h"
#include "driver/imu_protocol.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::uint8_t> quatFrame(float k) {
    std::uint8_t payload[17] = {imu::ID_QUATERNION};
    for (int i = 0; i < 4; ++i) imuproto::writeF32(payload + 1 + 4 * i, k + static_cast<float>(i));
    std::vector<std::uint8_t> f(17 + imuproto::OVERHEAD);
    imuproto::buildFrame(f.data(), imuproto::TYPE_DATA, payload, 17);
    return f;
}

struct Pty {
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        termios t{};
        ::tcgetattr(master, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master, TCSANOW, &t);
        path = ::ptsname(master);
    }
    ~Pty() {
        if (master >= 0) ::close(master);
    }
    bool write(const std::vector<std::uint8_t>& b) { return ::write(master, b.data(), b.size()) == ssize_t(b.size()); }
    int master = -1;
    std::string path;
};

// Arg: 0 the good frame alone, 1 behind a false frame with the next good frame
// after it, 2 behind a false frame, then nothing.
void BM_HeldFrame(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    Pty pty;
    if (pty.path.empty()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    auto d = boost::make_shared<imu>();
    std::atomic<int> taps{0};
    d->setRecordingTaps([&taps](const DecodedFrame&) { ++taps; }, {});
    d->start();
    d->connect(pty.path, 115200, 8, 0, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    double worstMs = 0;
    float k = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes;
        if (mode > 0) {
            std::vector<std::uint8_t> f = quatFrame(k);
            f[3] = static_cast<std::uint8_t>(f[3] + 15);
            bytes.insert(bytes.end(), f.begin(), f.end());
        }
        const std::vector<std::uint8_t> good = quatFrame(k + 1);
        bytes.insert(bytes.end(), good.begin(), good.end());
        if (mode == 1) {
            const std::vector<std::uint8_t> next = quatFrame(k + 2);
            bytes.insert(bytes.end(), next.begin(), next.end());
        }
        k += 3;
        const int want = taps.load() + 1;
        const auto t0 = Clock::now();
        pty.write(bytes);
        while (taps.load() < want) std::this_thread::sleep_for(std::chrono::microseconds(50));
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        state.SetIterationTime(ms / 1000.0);
        if (ms > worstMs) worstMs = ms;
        // Whatever is still held (the next frame) comes out before the next round.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    state.counters["worst_ms"] = worstMs;
    d->stop();
    d->disconnect();
}
BENCHMARK(BM_HeldFrame)->Arg(0)->Arg(1)->Arg(2)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
