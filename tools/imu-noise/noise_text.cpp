/*
 * Turns a finished noise report into plain text: three lines about the recording, then a block for
 * each sensor with N, B and K per axis. print() calls sensor() for both sensors, and g() and
 * range() format the values.
 */
#include "noise_text.h"

#include <cstdio>
#include <ostream>

namespace noisetext {

namespace {

std::string g(double v, int digits = 3) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    return buf;
}

std::string range(const noise::TauRange& r) {
    return r.empty() ? std::string("not reached in this recording") : "tau " + g(r.from) + " to " + g(r.to) + " s";
}

void sensor(std::ostream& out, const char* name, const noise::SensorNoise& s, const char* unit, const char* nUnit,
            const char* kUnit) {
    out << name << " [" << unit << "]\n";
    static const char* const kAxes[3] = {"x", "y", "z"};
    for (int a = 0; a < 3; ++a) {
        const noise::NoiseTerms& t = s.axes[a].terms;
        out << "  " << kAxes[a] << ": N " << g(t.noiseDensity) << ' ' << nUnit << " (" << range(t.noiseDensityRange)
            << "), B " << g(t.biasInstability) << ' ' << unit << " (minimum at tau " << g(t.biasInstabilityTau)
            << " s), K " << g(t.randomWalk) << ' ' << kUnit << " (" << range(t.randomWalkRange) << ")\n";
    }
}

}  // namespace

void print(std::ostream& out, const std::string& path, const noise::NoiseReport& r) {
    out << "recording: " << path << '\n';
    // Nine digits keep long times readable: with the default three, 7200 s would print as 7.2e+03.
    out << "analysed: " << g(r.fromSeconds, 9) << " to " << g(r.toSeconds, 9) << " s, " << r.samples << " samples, "
        << g(r.durationSeconds, 6) << " s\n";
    out << "rate: " << g(r.rateHz, 6) << " Hz (mean period), gaps: " << r.gaps << '\n';
    sensor(out, "gyro", r.gyro, "rad/s", "rad/s/sqrt(Hz)", "rad/s^2/sqrt(Hz)");
    sensor(out, "accel", r.accel, "m/s^2", "m/s^2/sqrt(Hz)", "m/s^3/sqrt(Hz)");
}

}  // namespace noisetext
