#include "csv_recording_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace noise {

namespace {

constexpr std::size_t kBlockBytes = 4 << 20;
constexpr std::size_t kMaxLineBytes = 1 << 16;
constexpr std::size_t kQuoteChars = 80;

// Columns by name, in the order of a row's values: time, rate x y z, accel x y z.
constexpr std::array<const char*, 7> kWanted = {"time", "rate_x", "rate_y", "rate_z", "accel_x", "accel_y", "accel_z"};

std::string quoted(const char* first, const char* last) {
    std::string s(first, std::size_t(last - first) > kQuoteChars ? kQuoteChars : std::size_t(last - first));
    return "\"" + s + (std::size_t(last - first) > kQuoteChars ? "...\"" : "\"");
}

// A header cell's name: the text before the unit in brackets, trimmed.
std::string columnName(const char* first, const char* last) {
    const char* bracket = static_cast<const char*>(std::memchr(first, '[', std::size_t(last - first)));
    if (bracket) last = bracket;
    while (first < last && (*first == ' ' || *first == '\t')) ++first;
    while (last > first && (last[-1] == ' ' || last[-1] == '\t' || last[-1] == '\r')) --last;
    return std::string(first, last);
}

class Parser {
public:
    Parser(ImuSeries& out, ReadInfo& info) : out_(out), info_(info) {}

    // One line without its '\n'; false with error_ set.
    bool line(const char* first, const char* last) {
        ++lineNumber_;
        if (last > first && last[-1] == '\r') --last;
        if (lineNumber_ == 1) return header(first, last);
        if (first == last) return true;
        ++info_.rows;
        std::array<double, 7> v{};
        std::array<bool, 7> present{};
        int column = 0;
        const char* p = first;
        for (;;) {
            const char* comma = static_cast<const char*>(std::memchr(p, ',', std::size_t(last - p)));
            const char* end = comma ? comma : last;
            const int slot = column < int(slotOf_.size()) ? slotOf_[std::size_t(column)] : -1;
            if (slot >= 0 && end > p) {
                const char* q = p;
                if (*q == '+') ++q;
                // Time in double; the values are the device's 32-bit floats, read as such.
                float f = 0.f;
                const auto [stop, ec] = slot == 0 ? std::from_chars(q, end, v[0]) : std::from_chars(q, end, f);
                if (slot != 0) v[std::size_t(slot)] = f;
                if (ec != std::errc() || stop != end)
                    return fail("line " + std::to_string(lineNumber_) + ": " + kWanted[std::size_t(slot)] + " is "
                                + quoted(p, end) + ", not a number");
                if (!std::isfinite(v[std::size_t(slot)]))
                    return fail("line " + std::to_string(lineNumber_) + ": " + kWanted[std::size_t(slot)] + " is "
                                + quoted(p, end) + ", not a finite number");
                present[std::size_t(slot)] = true;
            }
            ++column;
            if (column > lastWanted_ || !comma) break;
            p = comma + 1;
        }
        if (column <= lastWanted_)
            return fail("line " + std::to_string(lineNumber_) + " has " + std::to_string(column)
                        + " cells; the header names " + std::to_string(lastWanted_ + 1) + " or more");
        if (!present[0]) return fail("line " + std::to_string(lineNumber_) + " has no time");
        const bool rate = present[1] && present[2] && present[3];
        const bool accel = present[4] && present[5] && present[6];
        rowsWithRate_ += rate;
        rowsWithAccel_ += accel;
        if (!rate || !accel) {
            ++info_.skippedRows;
            return true;
        }
        out_.append(v[0], {v[1], v[2], v[3]}, {v[4], v[5], v[6]});
        return true;
    }

    bool finish() {
        if (lineNumber_ == 0) return fail("the file is empty");
        if (info_.rows == 0) return fail("the recording has no data rows");
        if (rowsWithRate_ == 0)
            return fail("the recording has no angular rate: switch the angular rates on in Settings before recording");
        if (rowsWithAccel_ == 0)
            return fail("the recording has no linear acceleration: switch the linear accelerations on in Settings "
                        "before recording");
        if (out_.size() == 0) return fail("no row of the recording has both the angular rate and the linear acceleration");
        return true;
    }

    std::size_t lineNumber() const { return lineNumber_; }
    const std::string& error() const { return error_; }

private:
    bool header(const char* first, const char* last) {
        std::vector<std::string> names;
        for (const char* p = first;;) {
            const char* comma = static_cast<const char*>(std::memchr(p, ',', std::size_t(last - p)));
            names.push_back(columnName(p, comma ? comma : last));
            if (!comma) break;
            p = comma + 1;
        }
        slotOf_.assign(names.size(), -1);
        std::array<bool, 7> found{};
        for (std::size_t c = 0; c < names.size(); ++c)
            for (std::size_t s = 0; s < kWanted.size(); ++s)
                if (!found[s] && names[c] == kWanted[s]) {
                    slotOf_[c] = int(s);
                    found[s] = true;
                    lastWanted_ = std::max(lastWanted_, int(c));
                }
        if (!found[0])
            return fail("line 1 names no time column: not a recording of imu-config (its header begins \"time [s],\"), "
                        "or a file without a header");
        if (!found[1] || !found[2] || !found[3])
            return fail("line 1 names no angular rate columns (rate_x, rate_y, rate_z)");
        if (!found[4] || !found[5] || !found[6])
            return fail("line 1 names no linear acceleration columns (accel_x, accel_y, accel_z)");
        return true;
    }

    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    ImuSeries& out_;
    ReadInfo& info_;
    std::vector<int> slotOf_;  // per column: its place in kWanted, or -1
    int lastWanted_ = -1;
    std::size_t lineNumber_ = 0;
    std::size_t rowsWithRate_ = 0, rowsWithAccel_ = 0;
    std::string error_;
};

}  // namespace

bool CsvRecordingReader::read(const std::string& path, ImuSeries& out, std::string& error, ReadInfo& info) {
    out.clear();
    info = ReadInfo{};
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + ": " + (fd < 0 ? std::strerror(errno) : "not a regular file");
        if (fd >= 0) ::close(fd);
        return false;
    }
    // About 16 bytes a cell: a first guess of the rows, so the vectors grow once or twice.
    out.reserve(std::size_t(st.st_size) / 120 + 16);
    Parser parser(out, info);
    std::vector<char> buffer(kBlockBytes + kMaxLineBytes);
    std::size_t held = 0;  // bytes of an unfinished line at the buffer's start
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data() + held, kBlockBytes);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        const char* p = buffer.data();
        const char* end = buffer.data() + held + std::size_t(n);
        if (std::memchr(buffer.data() + held, '\0', std::size_t(n))) {
            error = path + ": holds NUL bytes: not a text recording (binary data, or UTF-16 text)";
            ::close(fd);
            return false;
        }
        for (;;) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
            if (!nl) break;
            if (!parser.line(p, nl)) {
                ok = false;
                break;
            }
            p = nl + 1;
        }
        if (!ok) break;
        held = std::size_t(end - p);
        if (n == 0) {
            if (held > 0) ok = parser.line(p, end);  // the last line, without its '\n'
            break;
        }
        if (held > kMaxLineBytes) {
            error = path + ": line " + std::to_string(parser.lineNumber() + 1) + " is longer than "
                + std::to_string(kMaxLineBytes) + " bytes: not a recording";
            ::close(fd);
            return false;
        }
        std::memmove(buffer.data(), p, held);
    }
    ::close(fd);
    if (ok) ok = parser.finish();
    if (!ok) error = path + ": " + parser.error();
    return ok;
}

}  // namespace noise
