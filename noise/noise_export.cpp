/*
 * Writes a noise report as text, as a JSON object with the full curves or as a YAML file with one
 * value per sensor. Both build a string piece by piece and send floating-point numbers through
 * shortest, so they don't depend on the locale and lose no digits. The JSON keeps the axes apart,
 * while the YAML takes the largest of the three.
 */
#include "noise_export.h"

#include <charconv>
#include <cmath>

namespace noise {

// 0.1 becomes 0.1 and 200.0 becomes 200. The longest such text of a double has 24 characters, so
// the buffer always suffices and the error code needn't be looked at. The YAML gets null for a
// non-finite value as well.
std::string shortest(double v) {
    if (!std::isfinite(v)) return "null";  // JSON has no NaN or infinity
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

namespace {

void appendArray(std::string& out, const std::vector<double>& values) {
    out += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ", ";
        out += shortest(values[i]);
    }
    out += ']';
}

// The order of the axes array gives the keys x, y and z. An axis without a curve still gets its
// entry, with empty arrays.
void appendSensor(std::string& out, const SensorNoise& sensor) {
    static const char* const kAxes[3] = {"x", "y", "z"};
    out += '{';
    for (int a = 0; a < 3; ++a) {
        const AxisNoise& axis = sensor.axes[a];
        if (a) out += ", ";
        out += "\"" + std::string(kAxes[a]) + "\": {\"tau_s\": ";
        appendArray(out, axis.taus);
        out += ", \"adev\": ";
        appendArray(out, axis.deviations);
        out += ", \"noise_density\": " + shortest(axis.terms.noiseDensity);
        out += ", \"bias_instability\": " + shortest(axis.terms.biasInstability);
        out += ", \"random_walk\": " + shortest(axis.terms.randomWalk) + "}";
    }
    out += '}';
}

}  // namespace

std::string reportJson(const NoiseReport& report) {
    std::string out = "{\"rate_hz\": " + shortest(report.rateHz) + ", \"duration_s\": " + shortest(report.durationSeconds)
        + ", \"gaps\": " + std::to_string(report.gaps) + ", \"gyro\": ";
    appendSensor(out, report.gyro);
    out += ", \"accel\": ";
    appendSensor(out, report.accel);
    out += "}\n";
    return out;
}

std::string kalibrYaml(const NoiseReport& report, const std::string& rostopic) {
    std::string out;
    out += "# Noise of a still recording, the largest of the three axes of each sensor.\n";
    out += "rostopic: " + rostopic + "\n";
    out += "update_rate: " + shortest(report.rateHz) + "  # Hz\n";
    out += "accelerometer_noise_density: " + shortest(report.accel.largestNoiseDensity()) + "  # m/s^2/sqrt(Hz)\n";
    out += "accelerometer_random_walk: " + shortest(report.accel.largestRandomWalk()) + "  # m/s^3/sqrt(Hz)\n";
    out += "gyroscope_noise_density: " + shortest(report.gyro.largestNoiseDensity()) + "  # rad/s/sqrt(Hz)\n";
    out += "gyroscope_random_walk: " + shortest(report.gyro.largestRandomWalk()) + "  # rad/s^2/sqrt(Hz)\n";
    return out;
}

}  // namespace noise
