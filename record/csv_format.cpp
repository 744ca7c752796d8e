/*
 * Turns decoded frames into CSV text, appended to a string the caller owns. One table, kColumns,
 * drives both the header and the lines, so a name and its value share a position. A line keeps its
 * full number of commas whatever the frame carried.
 */
#include "csv_format.h"

#include <charconv>
#include <cstdio>

namespace {

// A row's position is the index into DecodedFrame::values. A row left out at the end would still
// compile, with a null name.
struct Column {
    int id;  // identifier of the item the column belongs to
    const char* name;
};

// In the order of DecodedFrame::values.
constexpr Column kColumns[DecodedFrame::VALUE_COUNT] = {
    {0, "rate_x [rad/s]"},    {0, "rate_y [rad/s]"},    {0, "rate_z [rad/s]"},
    {1, "accel_x [m/s^2]"},   {1, "accel_y [m/s^2]"},   {1, "accel_z [m/s^2]"},
    {2, "quat_x [1]"},        {2, "quat_y [1]"},        {2, "quat_z [1]"},        {2, "quat_w [1]"},
    {3, "pressure [hPa]"},
    {4, "cov_x [rad^2]"},     {4, "cov_y [rad^2]"},     {4, "cov_z [rad^2]"},
    {5, "roll [deg]"},        {5, "pitch [deg]"},       {5, "yaw [deg]"},
    {6, "mag_x [1]"},         {6, "mag_y [1]"},         {6, "mag_z [1]"},
    {14, "mag_raw_x [raw]"},  {14, "mag_raw_y [raw]"},  {14, "mag_raw_z [raw]"},
};

}  // namespace

std::string CsvFormat::header() {
    std::string h = "time [s]";
    for (const Column& c : kColumns) {
        h += ',';
        h += c.name;
    }
    h += '\n';
    return h;
}

// No range check: index runs from 0 to VALUE_COUNT - 1 and leaves out the time column, so index 0
// is the second column of the file.
const char* CsvFormat::columnName(int index) { return kColumns[index].name; }
int CsvFormat::columnItem(int index) { return kColumns[index].id; }

int CsvFormat::columnCount() { return 1 + DecodedFrame::VALUE_COUNT; }

void CsvFormat::appendFloat(std::string& out, float value) {
    char buf[32];
    // Shortest form that reads back as the same float; never localised.
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

void CsvFormat::appendLine(std::string& out, std::int64_t micros, const DecodedFrame& frame) {
    char buf[40];
    // The sign is kept apart because the whole seconds of -500000 are 0 and would lose it; this
    // way it gives -0.500000.
    const char* sign = micros < 0 ? "-" : "";
    const std::uint64_t m = static_cast<std::uint64_t>(micros < 0 ? -micros : micros);
    const int n = std::snprintf(buf, sizeof buf, "%s%llu.%06llu", sign,
                                static_cast<unsigned long long>(m / 1000000),
                                static_cast<unsigned long long>(m % 1000000));
    out.append(buf, static_cast<std::size_t>(n));
    for (int i = 0; i < DecodedFrame::VALUE_COUNT; ++i) {
        out += ',';
        if (frame.has(kColumns[i].id)) appendFloat(out, frame.values[i]);
    }
    out += '\n';
}
