/*
 * Renders one calibration result to a stream in two forms, lines for people and a JSON object for
 * programs. Both printers send their floats through number(), so a finite value has the same
 * digits in each. The text form adds a remark on a large offset, which a JSON reader has to judge
 * from offset_radii.
 */
#include "magfit_report.h"

#include <charconv>
#include <cmath>
#include <ostream>
#include <string>

namespace magfit {

namespace {

// Shortest form that reads back as the same float; JSON has no NaN or infinity,
// so those are null there.
std::string number(float v, bool json) {
    // NaN is tested before the sign, because NaN > 0 is false and it would come out as "-inf".
    if (!std::isfinite(v)) return json ? "null" : (std::isnan(v) ? "nan" : (v > 0 ? "inf" : "-inf"));
    char buffer[64];
    // to_chars ignores the stream's precision and locale: 0.1f gives "0.1" everywhere. The
    // shortest form of a float fits easily in 64 characters. No terminating null is written, so
    // the string ends at r.ptr.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (char ch : s) {
        if (ch == '"' || ch == '\\') out += '\\';
        out += ch;
    }
    return out + "\"";
}

}  // namespace

void printText(std::ostream& out, const magcal::CalibrationResult& r) {
    out << "bias: " << number(r.bias[0], false) << ' ' << number(r.bias[1], false) << ' '
        << number(r.bias[2], false) << '\n';
    out << "matrix:\n";
    for (int row = 0; row < 3; ++row)
        out << "  " << number(r.U(row, 0), false) << ' ' << number(r.U(row, 1), false) << ' '
            << number(r.U(row, 2), false) << '\n';
    out << "grade: " << magcal::gradeText(r.grade) << '\n';
    out << "reason: " << magcal::reasonText(r) << '\n';
    out << "bias_uncertainty: " << number(static_cast<float>(r.biasUncertainty), false) << '\n';
    out << "coverage: " << number(r.coverage.fraction, false) << '\n';
    out << "spread: " << number(r.spread, false) << '\n';
    out << "samples: " << r.used << '\n';
    out << "rejected: " << r.rejectedCount << '\n';
    out << "duplicates: " << r.duplicates << '\n';
    out << "radius: " << number(r.radius, false) << " +- " << number(r.radiusSpread, false) << '\n';
    out << "offset: " << number(r.offsetRadii, false) << " radii";
    if (r.offsetWarning()) out << " (larger than " << magcal::OFFSET_WARNING_RADII << ": a magnet or steel part near the sensor?)";
    out << '\n';
}

void printJson(std::ostream& out, const magcal::CalibrationResult& r) {
    out << "{\"bias\": [" << number(r.bias[0], true) << ", " << number(r.bias[1], true) << ", "
        << number(r.bias[2], true) << "], \"matrix\": [";
    // Flattens the matrix row by row: i = 5 is row 1, column 2. The separator goes before each
    // element but the first.
    for (int i = 0; i < 9; ++i) out << (i ? ", " : "") << number(r.U(i / 3, i % 3), true);
    out << "], \"grade\": " << jsonString(magcal::gradeText(r.grade))
        << ", \"reason\": " << jsonString(magcal::reasonText(r))
        << ", \"bias_uncertainty\": " << number(static_cast<float>(r.biasUncertainty), true)
        << ", \"coverage\": " << number(r.coverage.fraction, true) << ", \"spread\": " << number(r.spread, true)
        << ", \"samples\": " << r.used << ", \"rejected\": " << r.rejectedCount
        << ", \"duplicates\": " << r.duplicates << ", \"radius\": " << number(r.radius, true)
        << ", \"radius_spread\": " << number(r.radiusSpread, true)
        << ", \"offset_radii\": " << number(r.offsetRadii, true) << "}\n";
}

}  // namespace magfit
