// Opening and seeking a one-hour recording at 1000 Hz with every output: the
// time to the first sample, and to the sample after a seek, beside the floor of
// reading the same file once from end to end (what loading it would cost).
//   build/bench/replay/bench_replay   (results: docs/PERFORMANCE.md)
// The recordings (about 0.5 GB in all) are written once to a temporary folder.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QString>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "driver/imu_protocol.h"
#include "record/capture_format.h"
#include "record/csv_format.h"
#include "replay/recording_source.h"

namespace {
constexpr int kRate = 1000;
constexpr int kSeconds = 3600;

DecodedFrame everyOutput(int i) {
    DecodedFrame f;
    f.items = 0x417F;  // every data item the device sends, the raw field too
    for (int v = 0; v < DecodedFrame::VALUE_COUNT; ++v) f.values[v] = 0.001f * float(i % 100000) + float(v);
    return f;
}

const std::string& csvPath() {
    static const std::string path = [] {
        const std::string p = QDir::temp().filePath("bench_replay_hour.csv").toStdString();
        std::ifstream probe(p);
        if (probe.good()) return p;
        std::ofstream out(p, std::ios::binary);
        std::string block = CsvFormat::header();
        for (int i = 0; i < kRate * kSeconds; ++i) {
            CsvFormat::appendLine(block, std::int64_t(i) * 1000, everyOutput(i));
            if (block.size() > (1u << 22)) {
                out << block;
                block.clear();
            }
        }
        out << block;
        return p;
    }();
    return path;
}

// The same hour as read from the port: one data frame a millisecond, each
// read on its own (a quaternion item and padding items, 93 bytes).
const std::string& capturePath() {
    static const std::string path = [] {
        const std::string p = QDir::temp().filePath("bench_replay_hour.imucap").toStdString();
        std::ifstream probe(p);
        if (probe.good()) return p;
        std::ofstream out(p, std::ios::binary);
        std::string block = CaptureFormat::header(921600);
        std::uint8_t payload[87] = {};
        payload[0] = 2;  // quaternion: 16 bytes of zeros, then items the walk skips
        for (std::size_t k = 17; k < sizeof payload; ++k) payload[k] = 22;
        std::uint8_t frame[128];
        const int n = imuproto::buildFrame(frame, imuproto::TYPE_DATA, payload, sizeof payload);
        for (int i = 0; i < kRate * kSeconds; ++i) {
            CaptureFormat::appendChunk(block, std::int64_t(i) * 1000, frame, std::size_t(n));
            if (block.size() > (1u << 22)) {
                out << block;
                block.clear();
            }
        }
        out << block;
        return p;
    }();
    return path;
}

void BM_OpenHourCaptureToFirstSample(benchmark::State& state) {
    const QString path = QString::fromStdString(capturePath());
    for (auto _ : state) {
        QString error;
        auto src = RecordingSource::open(path, &error);
        if (!src) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(src);
    }
}

void BM_OpenHourCsvToFirstSample(benchmark::State& state) {
    const QString path = QString::fromStdString(csvPath());
    for (auto _ : state) {
        QString error;
        auto src = RecordingSource::open(path, &error);
        LiveSample s;
        if (!src || !src->next(s)) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(s);
    }
}

void BM_SeekHourCsv(benchmark::State& state) {
    QString error;
    auto src = RecordingSource::open(QString::fromStdString(csvPath()), &error);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> at(0, kSeconds);
    for (auto _ : state) {
        src->seek(at(rng));
        LiveSample s;
        if (!src->next(s)) state.SkipWithError("seek failed");
        benchmark::DoNotOptimize(s);
    }
}

// The floor: reading the whole file once, as loading it would at the least.
void BM_ReadHourCsvOnce(benchmark::State& state) {
    std::vector<char> buf(1 << 20);
    for (auto _ : state) {
        std::FILE* f = std::fopen(csvPath().c_str(), "rb");
        std::size_t total = 0, n = 0;
        while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) total += n;
        std::fclose(f);
        benchmark::DoNotOptimize(total);
    }
}

}  // namespace

BENCHMARK(BM_OpenHourCsvToFirstSample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenHourCaptureToFirstSample)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SeekHourCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadHourCsvOnce)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
