// Frame receiver + decoder throughput without a port, against the 921600-baud
// line rate (92,160 B/s).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <boost/thread/mutex.hpp>

#include "driver/frame_receiver.h"
#include "driver/imu_driver.h"
#include "testsupport/test_frames.h"

namespace {

// Builds one block of encoded frames in memory, then feeds that same block through a FrameReceiver
// on each benchmark iteration. One benchmark passes every frame it gets back to imu::applyFrame
// under a lock; the other only counts them, so the gap between the two is the cost of decoding
// plus locking. Both divide the bytes handled by the line rate, which turns throughput into a
// multiple of what the serial line could deliver.
constexpr double kLineRate = 92160.0;  // bytes/s at 921600 baud, 10 bits per byte

void putF32(std::vector<std::uint8_t>& p, float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    // Low byte first, whatever the host's byte order: 1.0f is 0x3F800000 and goes out as 00 00 80
    // 3F.
    for (int i = 0; i < 4; ++i) p.push_back(static_cast<std::uint8_t>(b >> (8 * i)));
}

void appendFrame(std::vector<std::uint8_t>& out, std::uint8_t type, const std::vector<std::uint8_t>& payload) {
    const QByteArray f = tf::frame(static_cast<char>(type), QByteArray(reinterpret_cast<const char*>(payload.data()),
                                                                      static_cast<qsizetype>(payload.size())));
    out.insert(out.end(), f.begin(), f.end());
}

std::vector<std::uint8_t> dataPayload(const std::vector<int>& ids, float t) {
    std::vector<std::uint8_t> p;
    for (int id : ids) {
        p.push_back(static_cast<std::uint8_t>(id));
        // Id 2 carries four floats, id 3 one and the others used here three, each block led by its
        // id byte. So {2, 5, 6} makes 17 + 13 + 13 = 43 payload bytes, and ids 0 to 6 make 87.
        const int n = id == 2 ? 4 : id == 3 ? 1 : 3;
        for (int i = 0; i < n; ++i) putF32(p, t + 0.1f * static_cast<float>(i));
    }
    return p;
}

// The mix the tool sees: the default selection (quaternion, Euler, field), all
// outputs, the calibration-time selection with the raw field, and a few replies.
std::vector<std::uint8_t> realisticStream() {
    std::vector<std::uint8_t> s;
    for (int k = 0; k < 1000; ++k) {
        const float t = 0.001f * static_cast<float>(k);
        switch (k % 4) {
        case 0:
        case 1: appendFrame(s, 'D', dataPayload({2, 5, 6}, t)); break;
        case 2: appendFrame(s, 'D', dataPayload({0, 1, 2, 3, 4, 5, 6}, t)); break;
        case 3: appendFrame(s, 'D', dataPayload({2, 5, 6, 14}, t)); break;
        }
        // True for k = 99, 199 up to 999, so ten replies join the 1000 data frames.
        if (k % 100 == 99) appendFrame(s, 'G', {8, 100, 0, 9, 0x64, 0});
    }
    return s;
}

void BM_ReceiverDecoder(benchmark::State& state) {
    const std::vector<std::uint8_t> stream = realisticStream();
    imu driver;
    // Kept across iterations; the stream ends on a whole frame, so each pass starts at a frame
    // boundary.
    FrameReceiver rx;
    boost::mutex lock;  // the read chain takes the data lock per frame
    std::int64_t frames = 0;
    for (auto _ : state) {
        rx.feed(stream.data(), stream.size(), [&](const std::uint8_t* frame, int length) {
            boost::lock_guard<boost::mutex> g(lock);
            driver.applyFrame(frame, length);
            ++frames;
            return true;
        });
        // Makes the compiler treat memory as read here, so the decoder's stores can't be dropped
        // as unused.
        benchmark::ClobberMemory();
    }
    const double bytes = static_cast<double>(stream.size()) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    // kIsRate divides by the measured time: 184,320,000 bytes are 2000 s of line time, so handling
    // them in one second reports 2000.
    state.counters["x_line_rate"] = benchmark::Counter(bytes / kLineRate, benchmark::Counter::kIsRate);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["avg_frame_B"] =
        static_cast<double>(stream.size()) * static_cast<double>(state.iterations()) / static_cast<double>(frames);
}
BENCHMARK(BM_ReceiverDecoder)->Unit(benchmark::kMicrosecond);

// The receiver alone, for the split of the cost.
void BM_ReceiverOnly(benchmark::State& state) {
    const std::vector<std::uint8_t> stream = realisticStream();
    FrameReceiver rx;
    std::int64_t frames = 0;
    for (auto _ : state) {
        rx.feed(stream.data(), stream.size(), [&](const std::uint8_t*, int) {
            ++frames;
            return true;
        });
        benchmark::DoNotOptimize(frames);
    }
    const double bytes = static_cast<double>(stream.size()) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["x_line_rate"] = benchmark::Counter(bytes / kLineRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReceiverOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
