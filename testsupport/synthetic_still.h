#pragma once
// Still recordings made up in the test, independent of the simulated device:
// per axis white noise of density N and a bias random walk of density K on a
// constant offset, sampled at `rate` Hz with host time stamps that jitter.

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>

#include "driver/decoded_frame.h"
#include "noise/imu_series.h"
#include "record/csv_format.h"
#include "record/mcap_writer.h"

namespace synthetic {

struct AxisTruth {
    double white = 0.0;  // N, unit/sqrt(Hz)
    double walk = 0.0;   // K, unit/s/sqrt(Hz)
    double offset = 0.0;
};

struct Truth {
    std::array<AxisTruth, 3> gyro, accel;
};

inline Truth typicalTruth() {
    Truth t;
    t.gyro = {{{1.0e-4, 1.0e-5, 0.002}, {2.0e-4, 2.0e-5, -0.001}, {1.5e-4, 5.0e-6, 0.0005}}};
    t.accel = {{{1.0e-3, 1.0e-4, 0.05}, {2.0e-3, 3.0e-4, -0.12}, {1.5e-3, 1.0e-4, 9.80665}}};
    return t;
}

// Host time: the nominal time plus a delay of up to `jitter` seconds, in microseconds
// as the recorder writes it.
inline noise::ImuSeries still(const Truth& truth, double rate, double seconds, std::uint32_t seed, double jitter = 0.002) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> delay(0.0, jitter);
    const double dt = 1.0 / rate;
    const std::size_t n = std::size_t(std::llround(seconds * rate));
    noise::ImuSeries s;
    s.reserve(n);
    std::array<double, 3> gyroBias{}, accelBias{};
    for (std::size_t i = 0; i < n; ++i) {
        std::array<double, 3> g{}, a{};
        for (int k = 0; k < 3; ++k) {
            gyroBias[k] += truth.gyro[k].walk * std::sqrt(dt) * unit(rng);
            accelBias[k] += truth.accel[k].walk * std::sqrt(dt) * unit(rng);
            g[k] = truth.gyro[k].offset + gyroBias[k] + truth.gyro[k].white / std::sqrt(dt) * unit(rng);
            a[k] = truth.accel[k].offset + accelBias[k] + truth.accel[k].white / std::sqrt(dt) * unit(rng);
        }
        const double t = std::round((double(i) * dt + delay(rng)) * 1e6) / 1e6;
        s.append(t, g, a);
    }
    return s;
}

// The series as the recorder writes it: every cell, the rate and acceleration
// filled, as 32-bit floats.
inline bool writeCsv(const std::string& path, const noise::ImuSeries& s) {
    std::ofstream out(path, std::ios::binary);
    out << CsvFormat::header();
    std::string line;
    DecodedFrame frame;
    frame.items = (1u << 0) | (1u << 1);
    const int rate = DecodedFrame::offsetOf(0), accel = DecodedFrame::offsetOf(1);
    for (std::size_t i = 0; i < s.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            frame.values[rate + k] = float(s.gyro[k][i]);
            frame.values[accel + k] = float(s.accel[k][i]);
        }
        line.clear();
        CsvFormat::appendLine(line, std::llround(s.time[i] * 1e6), frame);
        out << line;
    }
    return bool(out);
}

// The series as the program's MCAP writer records it, stamped from `epochNs`
// on, in chunks of 1000 samples.
inline bool writeMcap(const std::string& path, const noise::ImuSeries& s, std::int64_t epochNs) {
    McapWriter w;
    std::string file = w.opening();
    DecodedFrame frame;
    frame.items = (1u << 0) | (1u << 1);
    const int rate = DecodedFrame::offsetOf(0), accel = DecodedFrame::offsetOf(1);
    for (std::size_t i = 0; i < s.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            frame.values[rate + k] = float(s.gyro[k][i]);
            frame.values[accel + k] = float(s.accel[k][i]);
        }
        w.add(epochNs + std::llround(s.time[i] * 1e6) * 1000, frame);
        if (i % 1000 == 999) {
            file += w.takeChunk();
            w.chunkWritten();
        }
    }
    if (w.hasOpenChunk()) {
        file += w.takeChunk();
        w.chunkWritten();
    }
    file += w.closing();
    std::ofstream out(path, std::ios::binary);
    out << file;
    return bool(out);
}

}  // namespace synthetic
