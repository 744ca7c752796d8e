#include "csv_source.h"

#include <QCoreApplication>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "record/csv_format.h"

namespace {
constexpr int TIME_COLUMN = -1;
constexpr int UNKNOWN_COLUMN = -2;
constexpr std::size_t LONGEST_LINE = 4096;  // far beyond any line the program writes

QString tr(const char* text) { return QCoreApplication::translate("Replay", text); }

// Empty cells are kept: "a,,b" gives three cells, and a trailing comma gives an empty last one.
std::vector<std::string> cellsOf(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = line.find(',', from);
        cells.push_back(line.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return cells;
}

bool parseDouble(const char* begin, const char* end, double* out) {
    if (begin == end) return false;
    std::string text(begin, end);  // strtod needs a terminator; the C locale is the program's
    char* stop = nullptr;
    errno = 0;
    *out = std::strtod(text.c_str(), &stop);
    // The whole cell must be a number: for "1.5x" strtod() stops at the x and the cell is refused.
    return stop == text.c_str() + text.size();
}
}  // namespace

CsvSource::~CsvSource() {
    if (file) std::fclose(file);
}

std::unique_ptr<CsvSource> CsvSource::open(const std::string& path, QString* error) {
    std::unique_ptr<CsvSource> s(new CsvSource);
    s->file = std::fopen(path.c_str(), "rb");
    if (!s->file) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    if (std::fseek(s->file, 0, SEEK_END) != 0) {
        *error = tr("the file cannot be read at random places");
        return nullptr;
    }
    s->size = std::ftell(s->file);
    std::rewind(s->file);
    if (!s->readHeader(error)) return nullptr;
    s->findEnds();
    s->seek(s->first);
    return s;
}

bool CsvSource::readHeader(QString* error) {
    std::string line;
    if (!readLine(line)) {
        *error = tr("the file is empty");
        return false;
    }
    if (line.size() >= 3 && static_cast<unsigned char>(line[0]) == 0xEF &&
        static_cast<unsigned char>(line[1]) == 0xBB && static_cast<unsigned char>(line[2]) == 0xBF)
        line.erase(0, 3);  // a spreadsheet's byte-order mark
    const std::vector<std::string> names = cellsOf(line);
    bool hasTime = false;
    int known = 0;
    for (const std::string& name : names) {
        int value = UNKNOWN_COLUMN;
        int item = -1;
        if (name == "time [s]") {
            value = TIME_COLUMN;
            hasTime = true;
        }
        for (int i = 0; i < DecodedFrame::VALUE_COUNT && value == UNKNOWN_COLUMN; ++i) {
            if (name == CsvFormat::columnName(i)) {
                value = i;
                item = CsvFormat::columnItem(i);
                ++known;
            }
        }
        // Unknown columns get an entry too, so the index here stays equal to the cell's position
        // in a line.
        columnValue.push_back(value);
        columnItem.push_back(item);
    }
    if (!hasTime || known == 0) {
        *error = tr("it is not a recording of this program (its first line names no \"time [s]\" "
                    "column and no value column this program writes)");
        return false;
    }
    dataStart = std::ftell(file);
    lineNumber = 2;
    std::string firstLine;
    LiveSample sample;
    if (!readLine(firstLine) || !parse(firstLine, sample)) {
        *error = firstLine.empty() ? tr("it holds no data line") : tr("its line 2 is not a recording line");
        return false;
    }
    first = double(sample.timeNs) * 1e-9;
    return true;
}

// An empty line gives true with an empty string; false means end of file with nothing read. A last
// line without a newline is still returned.
bool CsvSource::readLine(std::string& line) {
    line.clear();
    for (;;) {
        const int c = getc_unlocked(file);
        if (c == EOF) return !line.empty();
        if (c == '\n') return true;
        if (c != '\r') line.push_back(static_cast<char>(c));
        // Keeps a file without newlines from being read into memory whole.
        if (line.size() > LONGEST_LINE) return true;  // parse() refuses it
    }
}

bool CsvSource::lineAt(std::int64_t offset, bool atLineStart, std::string& line, std::int64_t* lineStart) {
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return false;
    // An offset from bisecting usually falls inside a line, so the rest of that line is skipped.
    // An offset right at a line start would lose its line too, which is why findEnds() sets
    // atLineStart for dataStart.
    if (!atLineStart) {
        int c;
        while ((c = getc_unlocked(file)) != EOF && c != '\n') {
        }
        if (c == EOF) return false;
    }
    *lineStart = std::ftell(file);
    return readLine(line);
}

bool CsvSource::timeOf(const std::string& line, double* seconds) const {
    // The time is the first column in every file the program writes; else parse all.
    if (!columnValue.empty() && columnValue[0] == TIME_COLUMN) {
        const std::size_t comma = line.find(',');
        const char* b = line.data();
        double t = 0;
        if (!parseDouble(b, b + (comma == std::string::npos ? line.size() : comma), &t)) return false;
        // As the sample's own time says it: a seek to a time the source gave must land on that sample.
        *seconds = double(std::llround(t * 1e9)) * 1e-9;
        return true;
    }
    LiveSample s;
    if (!parse(line, s)) return false;
    *seconds = double(s.timeNs) * 1e-9;
    return true;
}

bool CsvSource::parse(const std::string& line, LiveSample& out) const {
    if (line.size() > LONGEST_LINE) return false;
    out = LiveSample{};
    std::size_t from = 0;
    bool timed = false;
    std::uint32_t partial = 0;  // items with at least one cell filled
    std::uint32_t filledAll = ~0u;
    for (std::size_t col = 0; col < columnValue.size(); ++col) {
        if (from > line.size()) return false;  // fewer cells than columns
        std::size_t comma = line.find(',', from);
        if (comma == std::string::npos) comma = line.size();
        const char* b = line.data() + from;
        const char* e = line.data() + comma;
        const int v = columnValue[col];
        if (v == TIME_COLUMN) {
            double t = 0;
            // llround() has no specified result for infinity or NaN, so these are refused first.
            if (!parseDouble(b, e, &t) || !std::isfinite(t)) return false;
            out.timeNs = static_cast<std::int64_t>(std::llround(t * 1e9));
            timed = true;
        } else if (v >= 0) {
            const std::uint32_t bit = 1u << columnItem[col];
            if (b == e) {
                filledAll &= ~bit;
            } else {
                float f = 0;
                // Reads without regard to the locale and may stop early, hence the test that it
                // reached the end of the cell.
                const auto r = std::from_chars(b, e, f);
                // from_chars leaves out "inf" and "nan" of some libraries' output: strtod takes them.
                if (r.ec != std::errc() || r.ptr != e) {
                    double d = 0;
                    if (!parseDouble(b, e, &d)) return false;
                    f = static_cast<float>(d);
                }
                out.frame.values[v] = f;
                partial |= bit;
            }
        }
        from = comma + 1;
    }
    // After the last cell `from` is one past the line's size. For "1,2" (size 3) and two columns
    // it ends at 4; with one column it is 2, so a cell is left over.
    if (from <= line.size()) return false;  // more cells than columns
    // An item counts only when all its cells are filled: with one of three empty its bit is in
    // partial but gone from filledAll. partial is needed for items that have no column in the
    // file, whose bit in filledAll was never cleared.
    out.frame.items = partial & filledAll;
    return timed;
}

void CsvSource::findEnds() {
    last = first;
    // The last complete line: look back from the end in growing steps.
    for (std::int64_t back = 512; back < size + 512; back *= 4) {
        // A recording can be long, so only the tail is read: the last 512 bytes, then 2048, then
        // 8192 if no line with a time was found.
        const std::int64_t from = std::max<std::int64_t>(dataStart, size - back);
        std::int64_t at = 0;
        std::string line;
        bool found = false;
        double t = 0;
        if (!lineAt(from, from == dataStart, line, &at)) continue;
        do {
            double lineTime = 0;
            if (timeOf(line, &lineTime)) {
                t = lineTime;
                found = true;
            }
        } while (readLine(line));
        if (found) {
            last = std::max(first, t);
            return;
        }
        if (from == dataStart) return;
    }
}

void CsvSource::seek(double seconds) {
    trouble.clear();
    // Bisect on offsets: lo is a line start whose time is below `seconds` (or the first).
    std::int64_t lo = dataStart;
    std::int64_t hi = size;
    std::string line;
    while (hi - lo > 1024) {
        // If the line found after offset 5000 starts at 5040 and is too early, lo becomes 5040; if
        // it is late enough, hi becomes 5000 and not 5040, because an earlier line may qualify as
        // well.
        const std::int64_t mid = lo + (hi - lo) / 2;
        std::int64_t at = 0;
        double t = 0;
        if (!lineAt(mid, false, line, &at) || !timeOf(line, &t)) {
            hi = mid;
            continue;
        }
        if (t < seconds)
            lo = at;
        else
            hi = mid;
    }
    std::int64_t at = lo;
    std::fseek(file, static_cast<long>(lo), SEEK_SET);
    // Walk the last stretch line by line.
    for (;;) {
        // Noted before reading, because the line that qualifies must still be there for next().
        const std::int64_t start = std::ftell(file);
        double t = 0;
        if (!readLine(line)) {
            at = start;
            break;
        }
        // Stops at an unreadable line as well, so that next() meets it and reports it.
        if (!timeOf(line, &t) || t >= seconds) {
            at = start;
            break;
        }
    }
    std::fseek(file, static_cast<long>(at), SEEK_SET);
    // Line numbers are known only from the first data line on; after any other seek 0 makes next()
    // name the last time instead.
    lineNumber = at == dataStart ? 2 : 0;
}

bool CsvSource::next(LiveSample& out) {
    // A bad line ends play until seek() clears the message.
    if (!trouble.isEmpty()) return false;
    const std::int64_t at = std::ftell(file);
    if (!readLine(scratch)) return false;
    if (!parse(scratch, out)) {
        // A last line cut short by a crash or a full disk is said as such.
        if (std::ftell(file) >= size && at != dataStart)
            trouble = tr("the last line is cut short");
        else if (lineNumber > 0)
            trouble = tr("line %1 is not a recording line").arg(lineNumber);
        else
            trouble = tr("a line after %1 s is not a recording line").arg(lastGiven);
        return false;
    }
    lastGiven = double(out.timeNs) * 1e-9;
    if (lineNumber > 0) ++lineNumber;
    return true;
}
