/*
 * Reads magnetometer samples from text, either plain lines of three numbers or three chosen
 * columns of a table, and writes them back in a form the reader accepts. Both read entry points
 * wrap their input in a fill function, LineSource cuts the bytes into bounded lines, and readLines
 * turns those into samples. The first line with content settles the layout for the whole file,
 * because it is either a header or already data. Failures travel as a kind, a line number and a
 * short text, which describe turns into a message. Number parsing and printing ignore the locale
 * in both directions.
 */
#include "sample_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>
#include <vector>

namespace magcal {

// Looked up when the caller names no columns and the header does not have exactly three fields.
const char* const RAW_FIELD_COLUMNS[3] = {"mag_raw_x", "mag_raw_y", "mag_raw_z"};

namespace {
// Stripping the carriage return lets files with CRLF line ends parse like the rest. Blank input
// returns early because substr throws when its start is npos.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Split on semicolons when there are any, else on commas when there are any (an
// empty field stays, and is no number), otherwise on white space. A spreadsheet
// in a decimal-comma locale writes "480,5;-45,2;30,1": with semicolons a comma is
// the decimal point.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    const bool semicolons = line.find(';') != std::string::npos;
    const char separator = semicolons ? ';' : ',';
    if (semicolons || line.find(',') != std::string::npos) {
        std::size_t from = 0;
        for (;;) {
            const std::size_t at = line.find(separator, from);
            // Without a further separator the rest of the line is the last field, so "1,,3" gives
            // "1", "" and "3", and a trailing separator adds one more empty field.
            std::string field = trimmed(line.substr(from, at == std::string::npos ? std::string::npos : at - from));
            if (semicolons) std::replace(field.begin(), field.end(), ',', '.');
            out.push_back(field);
            if (at == std::string::npos) break;
            from = at + 1;
        }
        return out;
    }
    std::istringstream words(line);
    for (std::string w; words >> w;) out.push_back(w);
    return out;
}

// A finite float (out of range is refused), the whole field consumed; from_chars
// ignores the locale (a Turkish desktop writes decimal commas).
bool number(const std::string& text, float& value) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars does not accept a leading plus sign, so it is skipped here; a lone "+" is then
    // refused as empty.
    if (first != last && *first == '+') ++first;
    if (first == last) return false;
    float v = 0.f;
    const auto [end, ec] = std::from_chars(first, last, v);
    // from_chars also parses "inf" and "nan", which isfinite refuses. The end check refuses
    // trailing text such as "12abc", and value stays untouched on failure.
    if (ec != std::errc() || end != last || !std::isfinite(v)) return false;
    value = v;
    return true;
}


// Lines of at most MAX_LINE_BYTES from blocks of bytes, stopping at the first NUL.
class LineSource {
public:
    using Fill = std::function<long(char*, std::size_t)>;  // bytes read, 0 at the end, < 0 on error
    // The options are kept by reference, so they must outlive the source.
    LineSource(Fill fill, const SampleReadOptions& options) : fill_(std::move(fill)), options_(options) {}

    enum Result { Line, End, TooLong, Binary, Failed, Cancelled };
    // Collects one line, which may span several blocks: each pass appends what the buffer holds up
    // to a newline and refills when it is used up. After TooLong or Binary the position has not
    // moved past the offending bytes, so the caller must stop there.
    Result next(std::string& line) {
        line.clear();
        for (;;) {
            if (pos_ == len_) {
                // Checked once per refill, so a cancel takes effect at the next block and not in
                // the middle of one.
                if (options_.cancel && options_.cancel->load()) return Cancelled;
                const long n = fill_(buffer_, sizeof buffer_);
                if (n < 0) return Failed;
                // A last line without a newline is still delivered; the call after it finds
                // nothing collected and returns End.
                if (n == 0) return line.empty() ? End : Line;
                len_ = static_cast<std::size_t>(n);
                pos_ = 0;
                total_ += len_;
                // Reports after at least 1 MiB of new bytes, which is every 16th refill when the
                // 64 KiB blocks come in full.
                if (options_.progress && total_ - reported_ >= (1u << 20)) {
                    reported_ = total_;
                    options_.progress(total_);
                }
            }
            const char* start = buffer_ + pos_;
            const std::size_t room = len_ - pos_;
            const char* newline = static_cast<const char*>(std::memchr(start, '\n', room));
            const std::size_t take = newline ? static_cast<std::size_t>(newline - start) : room;
            // Searches just the bytes of this line, so lines before a NUL in the same block are
            // delivered first and the line number in the error is right.
            if (std::memchr(start, '\0', take)) return Binary;
            // Tested before appending, so a file without newlines cannot grow the line without
            // bound. A piece of the line is kept for the error message.
            if (line.size() + take > MAX_LINE_BYTES) {
                line.append(start, std::min(take, MAX_LINE_BYTES));
                return TooLong;
            }
            line.append(start, take);
            pos_ += take + (newline ? 1 : 0);
            if (newline) return Line;
        }
    }

private:
    Fill fill_;
    const SampleReadOptions& options_;
    char buffer_[65536];
    std::size_t pos_ = 0, len_ = 0;
    std::uint64_t total_ = 0, reported_ = 0;
};

// The header name of a column without its unit: "mag_raw_x [raw]" -> "mag_raw_x".
std::string bareName(const std::string& field) {
    return trimmed(field.substr(0, field.find('[')));
}

// Accepts exactly three whole numbers from 1 up and stores them counted from 0: "2", "3", "4"
// become 1, 2, 3. On failure index may be partly overwritten; readLines tolerates that because it
// then either looks up all three columns by name or stops with an error.
bool columnNumbers(const std::vector<std::string>& names, int (&index)[3]) {
    if (names.size() != 3) return false;
    for (int k = 0; k < 3; ++k) {
        int v = 0;
        const auto [end, ec] = std::from_chars(names[k].data(), names[k].data() + names[k].size(), v);
        if (ec != std::errc() || end != names[k].data() + names[k].size() || v < 1) return false;
        index[k] = v - 1;
    }
    return true;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
    return out;
}

// Resets all outputs, then handles one line at a time: drop comments and blanks, let the first
// content line decide the layout, then convert each row. On failure samples may hold the rows read
// before the error, so callers must go by the return value.
bool readLines(LineSource& source, SampleSet& samples, SampleFileError& error, const SampleReadOptions& options,
               SampleReadInfo& info) {
    samples.clear();
    error = SampleFileError{};
    info = SampleReadInfo{};
    std::string raw;
    int lineNo = 0;
    bool seenContent = false;
    int column[3] = {0, 1, 2};
    bool byNumber = columnNumbers(options.columns, column);
    if (!options.columns.empty() && !byNumber && options.columns.size() != 3) {
        error.kind = SampleFileError::NoSuchColumn;
        error.text = joined(options.columns);
        return false;
    }
    // Columns given by number need no header, so the rows count as table rows from the start.
    info.table = byNumber;
    bool rawDefault = false;
    // Captures lineNo by reference, so it reports the line being handled when it is called.
    auto fail = [&](SampleFileError::Kind kind, const std::string& line) {
        error.kind = kind;
        error.line = lineNo;
        error.text = quoted(trimmed(line));
        return false;
    };
    for (;;) {
        const LineSource::Result got = source.next(raw);
        if (got == LineSource::End) break;
        // Counts blank and comment lines too, so the number matches what an editor shows.
        ++lineNo;
        switch (got) {
        case LineSource::TooLong: return fail(SampleFileError::LineTooLong, raw);
        case LineSource::Binary:
            error.kind = SampleFileError::NotText;
            error.line = lineNo;
            return false;
        case LineSource::Failed:
            error.kind = SampleFileError::CannotOpen;
            // A stream can fail without setting errno; EIO then keeps the message from reporting
            // success.
            error.text = std::strerror(errno ? errno : EIO);
            return false;
        case LineSource::Cancelled: error.kind = SampleFileError::Cancelled; return false;
        case LineSource::Line:
        case LineSource::End: break;
        }
        // Editors on some systems start a UTF-8 file with a byte-order mark.
        if (lineNo == 1 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
        // Cuts at the first '#' anywhere, so a remark after the numbers is dropped as well as a
        // whole comment line.
        const std::string line = trimmed(raw.substr(0, raw.find('#')));
        if (line.empty()) continue;
        const std::vector<std::string> f = fields(line);
        // One numeric field is enough to make the first content line data. Later lines skip this
        // test, so a second header further down is treated as a row.
        if (!seenContent) {
            bool anyNumber = false;
            for (const std::string& field : f) {
                float v;
                anyNumber = anyNumber || number(field, v);
            }
            if (!anyNumber) {  // the header: it names the columns of a table
                seenContent = true;
                // Names do not matter here: the columns were given by number, or the header has
                // three fields, such as "x,y,z", and they are taken in order.
                if (byNumber || (options.columns.empty() && f.size() == 3)) continue;
                const bool defaults = options.columns.empty();
                std::vector<std::string> missing;
                for (int k = 0; k < 3; ++k) {
                    const std::string want = defaults ? RAW_FIELD_COLUMNS[k] : options.columns[k];
                    column[k] = -1;
                    // The first match wins when a name occurs twice, and a name matches with or
                    // without its unit in brackets.
                    for (std::size_t i = 0; i < f.size() && column[k] < 0; ++i)
                        if (f[i] == want || bareName(f[i]) == want) column[k] = static_cast<int>(i);
                    if (column[k] < 0) missing.push_back(want);
                }
                // Judged after all three lookups, so the message lists every missing name at once.
                if (!missing.empty()) {
                    error.kind = SampleFileError::NoSuchColumn;
                    error.line = lineNo;
                    error.text = quoted(joined(missing));
                    return false;
                }
                info.table = true;
                rawDefault = defaults;
                continue;
            }
            // Columns were asked for by name but the file starts with data, so there is no header
            // to find them in.
            if (!options.columns.empty() && !byNumber) {
                error.kind = SampleFileError::NoSuchColumn;
                error.line = lineNo;
                error.text = quoted(joined(options.columns));
                return false;
            }
        }
        seenContent = true;
        Sample s{};
        // A table row with a short or empty cell is counted and skipped, while text in a chosen
        // cell is an error. With columns 2, 3 and 4, the row "7;480,5;-45,2;30,1" gives 480.5,
        // -45.2 and 30.1. Outside a table each line must hold exactly three numbers.
        if (info.table) {
            bool empty = false;
            for (int k = 0; k < 3; ++k)
                empty = empty || static_cast<std::size_t>(column[k]) >= f.size() || f[column[k]].empty();
            if (empty) {
                ++info.skippedRows;
                continue;
            }
            for (int k = 0; k < 3; ++k)
                if (!number(f[column[k]], s[k])) return fail(SampleFileError::NotThreeNumbers, raw);
        } else {
            bool ok = f.size() == 3;
            for (std::size_t k = 0; ok && k < 3; ++k) ok = number(f[k], s[k]);
            if (!ok) return fail(SampleFileError::NotThreeNumbers, raw);
        }
        // Checked before adding, so a file with exactly MAX_FILE_SAMPLES samples passes and the
        // next one fails.
        if (samples.size() >= MAX_FILE_SAMPLES) {
            error.kind = SampleFileError::TooManySamples;
            error.line = lineNo;
            return false;
        }
        samples.push_back(s);
    }
    // The raw columns exist but no row had values in them. This must come before the minimum
    // check, which would otherwise report too few samples and hide the cause.
    if (rawDefault && samples.empty()) {
        error.kind = SampleFileError::NoRawField;
        return false;
    }
    if (samples.size() < MIN_FILE_SAMPLES) {
        error.kind = SampleFileError::TooFewSamples;
        return false;
    }
    return true;
}

}  // namespace

bool readSamples(std::istream& in, SampleSet& samples, SampleFileError& error, const SampleReadOptions& options,
                 SampleReadInfo* info) {
    LineSource source(
        [&in](char* buffer, std::size_t size) -> long {
            in.read(buffer, static_cast<std::streamsize>(size));
            // The last short block sets the fail bit although its bytes are good, so only bad()
            // counts as an error. The read after it delivers 0 bytes, which ends the input.
            return in.bad() ? -1 : static_cast<long>(in.gcount());
        },
        options);
    SampleReadInfo local;
    return readLines(source, samples, error, options, info ? *info : local);
}

bool readSampleFile(const std::string& path, SampleSet& samples, SampleFileError& error,
                    const SampleReadOptions& options, SampleReadInfo* info) {
    // Reset here as well, because the exits below return before readLines does it.
    error = SampleFileError{};
    auto cannot = [&error](SampleFileError::Kind kind) {
        error.kind = kind;
        error.text = std::strerror(errno);
        return false;
    };
    // Checked before the open and again on the open file: opening a FIFO would
    // wait for a writer, and a device such as /dev/zero never ends.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return cannot(SampleFileError::CannotOpen);
    if (!S_ISREG(st.st_mode)) {
        error.kind = SampleFileError::NotRegularFile;
        return false;
    }
    // O_NONBLOCK keeps the open from waiting if the path became a FIFO after the first check;
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return cannot(SampleFileError::CannotOpen);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error.kind = SampleFileError::NotRegularFile;
        return false;
    }
    LineSource source(
        [fd](char* buffer, std::size_t size) -> long {
            for (;;) {
                const ssize_t n = ::read(fd, buffer, size);
                // A signal that interrupts the read is no failure, so the read is repeated.
                if (n < 0 && errno == EINTR) continue;
                return static_cast<long>(n);
            }
        },
        options);
    SampleReadInfo local;
    // readLines takes the error text from errno itself, before close could change it.
    const bool ok = readLines(source, samples, error, options, info ? *info : local);
    ::close(fd);
    return ok;
}

// The output reads back through readLines: the '#' lines are dropped and the three-field header is
// skipped. Each comment must be a single line, since the mark is put only at its start.
bool writeSamples(std::ostream& out, const SampleSet& samples, const std::vector<std::string>& comments) {
    out << "# raw magnetometer samples, one per line\n";
    for (const std::string& c : comments) out << "# " << c << '\n';
    out << "x,y,z\n";
    char buffer[64];
    for (const Sample& s : samples) {
        // Shortest form that reads back as the same float, in any locale.
        for (int k = 0; k < 3; ++k) {
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, s[k]);
            out.write(buffer, result.ptr - buffer);
            out.put(k < 2 ? ',' : '\n');
        }
    }
    // Pushes buffered bytes out so that a full disk shows in the stream state returned below.
    out.flush();
    return static_cast<bool>(out);
}

bool writeSampleFile(const std::string& path, const SampleSet& samples, std::string& systemError,
                     const std::vector<std::string>& comments) {
    std::ofstream out(path, std::ios::trunc);
    if (!out) {
        systemError = std::strerror(errno);
        return false;
    }
    if (!writeSamples(out, samples, comments)) {
        systemError = std::strerror(errno ? errno : EIO);
        return false;
    }
    // Closing can still fail, so the state is checked again before success is reported.
    out.close();
    if (!out) {
        systemError = std::strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}

// Gives an empty string for None. Lines and header names from the file have already been through
// quoted, so they are inserted as they are.
std::string describe(const SampleFileError& error, const std::string& path) {
    std::ostringstream s;
    switch (error.kind) {
    case SampleFileError::None: break;
    case SampleFileError::CannotOpen: s << "cannot open " << path << ": " << error.text; break;
    case SampleFileError::NotThreeNumbers:
        s << path << ": line " << error.line << ": not three numbers: " << error.text;
        break;
    case SampleFileError::TooFewSamples:
        s << path << ": fewer than " << MIN_FILE_SAMPLES << " samples";
        break;
    case SampleFileError::NotRegularFile: s << path << ": not a regular file"; break;
    case SampleFileError::LineTooLong:
        s << path << ": line " << error.line << ": longer than " << MAX_LINE_BYTES << " bytes: " << error.text;
        break;
    case SampleFileError::TooManySamples:
        s << path << ": more than " << MAX_FILE_SAMPLES << " samples (line " << error.line << ")";
        break;
    case SampleFileError::NotText:
        s << path << ": line " << error.line << ": not text (NUL bytes: binary data or UTF-16)";
        break;
    case SampleFileError::NoSuchColumn: s << path << ": no column " << error.text; break;
    case SampleFileError::NoRawField:
        s << path << ": the recording has no raw magnetic field: switch the raw field on in Settings before recording";
        break;
    case SampleFileError::Cancelled: s << path << ": cancelled"; break;
    }
    return s.str();
}

// Makes file content fit for a one-line message: well-formed UTF-8 is copied whole, while control
// characters and broken bytes each become '?'.
std::string quoted(const std::string& line) {
    std::string out;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < line.size();) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        // The lead byte gives the length: 0x41 is 1, 0xC3 is 2, 0xE2 is 3, 0xF0 is 4. A stray
        // continuation byte such as 0x80 gives 0 and counts as invalid.
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool valid = length > 0 && i + length <= line.size();
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(line[i + k]) & 0xC0) == 0x80;
        // Tested when a further character is waiting, so a text of exactly MAX_QUOTED_CHARS gets
        // no dots.
        if (chars == MAX_QUOTED_CHARS) return out + "...";
        if (valid && (c >= 0x20 || c == '\t') && c != 0x7F) {
            out.append(line, i, length);
            i += length;
        } else {
            out += '?';
            // Moves on by one byte, not by the announced length, so the bytes C3 41 give "?A" and
            // the good letter survives.
            ++i;
        }
        ++chars;
    }
    return out;
}

}  // namespace magcal
