#pragma once
// Raw magnetometer samples as text: one sample per line, "x,y,z", "x;y;z" (a
// decimal comma then reads as a point) or three numbers separated by white space;
// a UTF-8 byte-order mark is skipped; '#' starts a comment; one header line (no numbers in
// it) may come before the first sample. A CSV with more columns (the program's
// own recordings) is read by its header: the raw field columns by default, or the
// three columns named. Pure, any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "ellipsoid_fit.h"

namespace magcal {

struct SampleFileError {
    enum Kind {
        None,
        CannotOpen,
        NotThreeNumbers,
        TooFewSamples,
        NotRegularFile,   // a directory, FIFO or device: never opened for reading
        LineTooLong,
        TooManySamples,
        NotText,          // NUL bytes: binary data or UTF-16
        NoSuchColumn,     // text holds the column names not found
        NoRawField,       // a recording whose raw field columns are all empty
        Cancelled,
    } kind = None;
    int line = 0;          // 1-based, for the errors of one line
    std::string text;      // the offending line (at most MAX_QUOTED_CHARS), or the system's message
};

constexpr std::size_t MIN_FILE_SAMPLES = 4;
constexpr std::size_t MAX_LINE_BYTES = 4096;
constexpr std::size_t MAX_FILE_SAMPLES = 2000000;
constexpr std::size_t MAX_QUOTED_CHARS = 80;
// The raw field columns of a recording, by the start of their header names.
extern const char* const RAW_FIELD_COLUMNS[3];

struct SampleReadOptions {
    std::vector<std::string> columns;  // three header names or 1-based numbers; empty: by the file
    const std::atomic<bool>* cancel = nullptr;
    std::function<void(std::uint64_t bytesRead)> progress;  // now and then, from the reading thread
};

struct SampleReadInfo {
    int skippedRows = 0;     // rows of a table whose chosen columns were empty
    bool table = false;      // read by column from a header
};

// Reads every sample; on an error returns false and says where.
bool readSamples(std::istream& in, SampleSet& samples, SampleFileError& error,
                 const SampleReadOptions& options = {}, SampleReadInfo* info = nullptr);
// As readSamples, after checking that path is a regular file (without blocking on
// a FIFO or a device).
bool readSampleFile(const std::string& path, SampleSet& samples, SampleFileError& error,
                    const SampleReadOptions& options = {}, SampleReadInfo* info = nullptr);

// Writes a comment, the given comment lines (each gets "# "), a header and one
// "x,y,z" line per sample, each float exact.
bool writeSamples(std::ostream& out, const SampleSet& samples, const std::vector<std::string>& comments = {});
bool writeSampleFile(const std::string& path, const SampleSet& samples, std::string& systemError,
                     const std::vector<std::string>& comments = {});

// The error in English, e.g. "line 7: not three numbers: 1.0,2.0".
std::string describe(const SampleFileError& error, const std::string& path);

// At most MAX_QUOTED_CHARS characters of a line, whole UTF-8 sequences, with "..."
// when cut; bytes that are no text shown as '?'.
std::string quoted(const std::string& line);

}  // namespace magcal
