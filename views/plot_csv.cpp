/*
 * Turns a range of stored samples into CSV text in memory, one row per sample after the header.
 */
#include "plot_csv.h"

#include "views/euler_angles.h"
#include "views/plot_history.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

void appendFloat(std::string& out, float value) {
    char buf[32];
    // to_chars ignores the locale and writes no terminating zero, so r.ptr marks the end.
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

}  // namespace

std::string plotCsv(const PlotHistory& history, int first, int last, const QStringList& columns, int curves,
                    bool degrees) {
    std::string out = "time [s]";
    for (const QString& c : columns) {
        out += ',';
        out += c.toStdString();
    }
    out += '\n';
    if (first < 0)
        first = 0;
    if (last >= history.size())
        last = history.size() - 1;
    // An empty history leaves last at -1 and returns the header alone, before time(first) is read.
    if (first > last)
        return out;
    const double start = history.time(first);
    for (int i = first; i <= last; ++i) {
        char buf[40];
        // Rounding to whole microseconds before splitting carries into the seconds: 0.9999996
        // becomes 1000000, written 1.000000.
        const long long micros = std::llround((history.time(i) - start) * 1e6);
        const int n = std::snprintf(buf, sizeof buf, "%lld.%06lld", micros / 1000000, micros % 1000000);
        out.append(buf, std::size_t(n));
        for (int c = 0; c < curves; ++c) {
            out += ',';
            const float v = history.value(c, i);
            appendFloat(out, degrees ? wrappedDegrees(v) : v);
        }
        out += '\n';
    }
    return out;
}
