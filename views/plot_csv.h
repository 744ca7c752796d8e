#pragma once
// The samples a plot shows, as CSV in the recordings' style: a header of names with
// their units in brackets, then one line a sample, `time [s]` counted from the first
// line with microseconds, every float in the fewest digits that read back the same,
// '.' as the decimal separator in every language.

#include <QStringList>

#include <string>

class PlotHistory;

// Samples first to last; `curves` of the three values. Angles (`degrees`) are
// written within +-180, as the device reports them.
std::string plotCsv(const PlotHistory& history, int first, int last, const QStringList& columns, int curves,
                    bool degrees);
