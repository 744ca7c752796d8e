#include "csv_recording_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace noise {

namespace {

// Read and parsed a block at a time by several threads, so a long recording is
// read at the disk's (or the page cache's) pace and memory stays bounded.
constexpr std::size_t kBlockBytes = 32u << 20;
constexpr std::size_t kQuoteChars = 80;
constexpr unsigned kMaxThreads = 8;

// Columns by name, in the order of a row's values: time, rate x y z, accel x y z.
constexpr std::array<const char*, 7> kWanted = {"time", "rate_x", "rate_y", "rate_z", "accel_x", "accel_y", "accel_z"};

std::string quoted(const char* first, const char* last) {
    const std::size_t n = std::size_t(last - first);
    return "\"" + std::string(first, std::min(n, kQuoteChars)) + (n > kQuoteChars ? "...\"" : "\"");
}

// A header cell's name: the text before the unit in brackets, trimmed.
std::string columnName(const char* first, const char* last) {
    const char* bracket = static_cast<const char*>(std::memchr(first, '[', std::size_t(last - first)));
    if (bracket) last = bracket;
    while (first < last && (*first == ' ' || *first == '\t')) ++first;
    while (last > first && (last[-1] == ' ' || last[-1] == '\t' || last[-1] == '\r')) --last;
    return std::string(first, last);
}

struct Columns {
    std::vector<int> slotOf;  // per column: its place in kWanted, or -1
    int lastWanted = -1;
};

// The header line; false with a message.
bool readHeader(const char* first, const char* last, Columns& columns, std::string& error) {
    if (last > first && last[-1] == '\r') --last;
    std::vector<std::string> names;
    for (const char* p = first;;) {
        const char* comma = static_cast<const char*>(std::memchr(p, ',', std::size_t(last - p)));
        names.push_back(columnName(p, comma ? comma : last));
        if (!comma) break;
        p = comma + 1;
    }
    columns.slotOf.assign(names.size(), -1);
    std::array<bool, 7> found{};
    for (std::size_t c = 0; c < names.size(); ++c)
        for (std::size_t s = 0; s < kWanted.size(); ++s)
            if (!found[s] && names[c] == kWanted[s]) {
                columns.slotOf[c] = int(s);
                found[s] = true;
                columns.lastWanted = std::max(columns.lastWanted, int(c));
            }
    if (!found[0])
        error = "line 1 names no time column: not a recording of imu-config (its header begins \"time [s],\"), "
                "or a file without a header";
    else if (!found[1] || !found[2] || !found[3])
        error = "line 1 names no angular rate columns (rate_x, rate_y, rate_z)";
    else if (!found[4] || !found[5] || !found[6])
        error = "line 1 names no linear acceleration columns (accel_x, accel_y, accel_z)";
    return error.empty();
}

// The rows of one stretch of whole lines, into a series of its own.
class RowParser {
public:
    explicit RowParser(const Columns& columns) : columns_(columns) {}

    // Every line of [first, last); false at the first bad one.
    bool parse(const char* first, const char* last) {
        series.reserve(std::size_t(last - first) / 100 + 16);
        for (const char* p = first; p < last;) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(last - p)));
            const char* end = nl ? nl : last;
            ++lines;
            if (!line(p, end)) return false;
            p = end + 1;
        }
        return true;
    }

    ImuSeries series;
    std::size_t lines = 0, rows = 0, skipped = 0, rowsWithRate = 0, rowsWithAccel = 0;
    bool binary = false;
    std::string error;  // follows "line N" (the caller knows N)

private:
    bool line(const char* first, const char* last) {
        if (last > first && last[-1] == '\r') --last;
        if (first == last) return true;
        if (std::memchr(first, '\0', std::size_t(last - first))) {
            binary = true;
            return false;
        }
        ++rows;
        std::array<double, 7> v{};
        std::array<bool, 7> present{};
        int column = 0;
        const char* p = first;
        for (;;) {
            const char* comma = static_cast<const char*>(std::memchr(p, ',', std::size_t(last - p)));
            const char* end = comma ? comma : last;
            const int slot = column < int(columns_.slotOf.size()) ? columns_.slotOf[std::size_t(column)] : -1;
            if (slot >= 0 && end > p) {
                const char* q = *p == '+' ? p + 1 : p;
                // Time in double; the values are the device's 32-bit floats, read as such.
                float f = 0.f;
                const auto [stop, ec] = slot == 0 ? std::from_chars(q, end, v[0]) : std::from_chars(q, end, f);
                if (slot != 0) v[std::size_t(slot)] = f;
                if (ec != std::errc() || stop != end) {
                    error = std::string(": ") + kWanted[std::size_t(slot)] + " is " + quoted(p, end) + ", not a number";
                    return false;
                }
                if (!std::isfinite(v[std::size_t(slot)])) {
                    error = std::string(": ") + kWanted[std::size_t(slot)] + " is " + quoted(p, end) + ", not a finite number";
                    return false;
                }
                present[std::size_t(slot)] = true;
            }
            ++column;
            if (column > columns_.lastWanted || !comma) break;
            p = comma + 1;
        }
        if (column <= columns_.lastWanted) {
            error = " has " + std::to_string(column) + " cells; the header names " + std::to_string(columns_.lastWanted + 1)
                + " or more";
            return false;
        }
        if (!present[0]) {
            error = " has no time";
            return false;
        }
        const bool rate = present[1] && present[2] && present[3];
        const bool accel = present[4] && present[5] && present[6];
        rowsWithRate += rate;
        rowsWithAccel += accel;
        if (!rate || !accel) {
            ++skipped;
            return true;
        }
        series.append(v[0], {v[1], v[2], v[3]}, {v[4], v[5], v[6]});
        return true;
    }

    const Columns& columns_;
};

// The parsers' rows after those of `to`, in order; a thread per column, so the
// copying (and the first touch of the new memory) goes side by side.
void appendSeries(ImuSeries& to, const std::vector<RowParser>& parsers) {
    std::vector<std::size_t> offsets;
    std::size_t total = to.size();
    for (const RowParser& p : parsers) {
        offsets.push_back(total);
        total += p.series.size();
    }
    auto column = [](auto& s, int c) -> auto& { return c == 0 ? s.time : c < 4 ? s.gyro[std::size_t(c - 1)] : s.accel[std::size_t(c - 4)]; };
    std::vector<std::thread> workers;
    for (int c = 0; c < 7; ++c) {
        workers.emplace_back([&, c] {
            std::vector<double>& into = column(to, c);
            into.resize(total);
            for (std::size_t i = 0; i < parsers.size(); ++i) {
                const std::vector<double>& from = column(parsers[i].series, c);
                std::copy(from.begin(), from.end(), into.begin() + std::ptrdiff_t(offsets[i]));
            }
        });
    }
    for (std::thread& w : workers) w.join();
}

// Reads [offset, offset + size) of the file into `to` with `threads` preads side
// by side; the bytes read, fewer at the end of the file; -1 with errno on an error.
long long readBlock(int fd, char* to, std::size_t size, off_t offset, unsigned threads) {
    const std::size_t slice = (size + threads - 1) / threads;
    std::vector<long long> got(threads, 0);
    std::vector<int> errors(threads, 0);
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < threads; ++i) {
        workers.emplace_back([&, i] {
            const std::size_t from = std::min(size, i * slice), until = std::min(size, from + slice);
            std::size_t done = 0;
            while (from + done < until) {
                const ssize_t n = ::pread(fd, to + from + done, until - from - done, offset + off_t(from + done));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    errors[i] = errno;
                    break;
                }
                if (n == 0) break;
                done += std::size_t(n);
            }
            got[i] = (long long)done;
        });
    }
    for (std::thread& w : workers) w.join();
    long long total = 0;
    for (unsigned i = 0; i < threads; ++i) {
        if (errors[i]) {
            errno = errors[i];
            return -1;
        }
        total += got[i];
        // A short slice is the end of the file (which may have shrunk meanwhile).
        if (got[i] < (long long)(std::min(size, (i + 1) * slice) - std::min(size, i * slice))) break;
    }
    return total;
}

}  // namespace

bool CsvRecordingReader::read(const std::string& path, ImuSeries& out, std::string& error, ReadInfo& info,
                              const ReadProgress& progress) {
    out.clear();
    info = ReadInfo{};
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + ": " + (fd < 0 ? std::strerror(errno) : "not a regular file");
        if (fd >= 0) ::close(fd);
        return false;
    }
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
    // A first guess of the rows (about 100 bytes each), so the vectors grow once or twice.
    out.reserve(std::size_t(st.st_size) / 100 + 16);
    std::vector<char> buffer;
    std::size_t held = 0;  // bytes of an unfinished line at the buffer's start
    off_t offset = 0;
    std::size_t lineNumber = 0;  // lines before the buffer
    Columns columns;
    bool haveHeader = false;
    std::size_t rowsWithRate = 0, rowsWithAccel = 0;
    auto fail = [&](const std::string& message) {
        error = path + ": " + message;
        ::close(fd);
        return false;
    };
    for (;;) {
        buffer.resize(held + kBlockBytes);
        const long long n = readBlock(fd, buffer.data() + held, kBlockBytes, offset, threads);
        if (n < 0) return fail(std::strerror(errno));
        offset += off_t(n);
        const bool atEnd = std::size_t(n) < kBlockBytes;
        const char* begin = buffer.data();
        const char* end = begin + held + std::size_t(n);
        // Whole lines only, unless the file ends here.
        const char* usable = end;
        if (!atEnd) {
            const char* p = end;
            while (p > begin && p[-1] != '\n') --p;
            usable = p;
        }
        const char* from = begin;
        if (!haveHeader) {
            if (usable == begin) {
                if (atEnd) return fail("the file is empty");
                held = std::size_t(end - begin);
                continue;
            }
            const char* nl = static_cast<const char*>(std::memchr(begin, '\n', std::size_t(usable - begin)));
            const char* headerEnd = nl ? nl : usable;
            if (std::memchr(begin, '\0', std::size_t(headerEnd - begin)))
                return fail("holds NUL bytes: not a text recording (binary data, or UTF-16 text)");
            if (!readHeader(begin, headerEnd, columns, error)) return fail(error);
            haveHeader = true;
            lineNumber = 1;
            from = nl ? nl + 1 : usable;
        }
        // Split at line ends into one stretch per thread, parsed side by side.
        std::vector<const char*> cuts{from};
        for (unsigned i = 1; i < threads; ++i) {
            const char* p = std::max(cuts.back(), from + (usable - from) * i / threads);
            const char* nl = p < usable ? static_cast<const char*>(std::memchr(p, '\n', std::size_t(usable - p))) : nullptr;
            cuts.push_back(nl ? nl + 1 : usable);
        }
        cuts.push_back(usable);
        std::vector<RowParser> parsers(threads, RowParser(columns));
        std::vector<std::thread> workers;
        for (unsigned i = 0; i < threads; ++i)
            workers.emplace_back([&, i] { parsers[i].parse(cuts[i], cuts[i + 1]); });
        for (std::thread& w : workers) w.join();
        for (const RowParser& p : parsers) {
            if (p.binary) return fail("holds NUL bytes: not a text recording (binary data, or UTF-16 text)");
            if (!p.error.empty()) return fail("line " + std::to_string(lineNumber + p.lines) + p.error);
            lineNumber += p.lines;
            info.rows += p.rows;
            info.skippedRows += p.skipped;
            rowsWithRate += p.rowsWithRate;
            rowsWithAccel += p.rowsWithAccel;
        }
        appendSeries(out, parsers);
        if (atEnd) break;
        if (progress && !progress(st.st_size > 0 ? std::min(1.0, double(offset) / double(st.st_size)) : 1.0))
            return fail("cancelled");
        held = std::size_t(end - usable);
        std::memmove(buffer.data(), usable, held);
    }
    ::close(fd);
    if (info.rows == 0) error = "the recording has no data rows";
    else if (rowsWithRate == 0)
        error = "the recording has no angular rate: switch the angular rates on in Settings before recording";
    else if (rowsWithAccel == 0)
        error = "the recording has no linear acceleration: switch the linear accelerations on in Settings before recording";
    else if (out.size() == 0)
        error = "no row of the recording has both the angular rate and the linear acceleration";
    if (!error.empty()) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace noise
