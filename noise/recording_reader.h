#pragma once
// Reading a recording's angular rates and linear accelerations. One reader per
// file format; readRecording() picks it by the file's first bytes, so another
// format is one more reader here.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "noise/imu_series.h"

namespace noise {

struct ReadInfo {
    std::size_t rows = 0;         // data rows (frames) in the file
    std::size_t skippedRows = 0;  // rows without the rate or the acceleration
};

// Called with the fraction of the file read (0..1) now and then; returning false
// cancels the read (it then fails with the message "cancelled").
using ReadProgress = std::function<bool(double)>;

class RecordingReader {
public:
    virtual ~RecordingReader() = default;
    // Reads the whole file into `out`; false with a message (naming the line when
    // there is one) on an error.
    virtual bool read(const std::string& path, ImuSeries& out, std::string& error, ReadInfo& info,
                      const ReadProgress& progress) = 0;
};

// Only regular files are read: a FIFO, a device or a folder is refused without
// being opened for reading. The reader for the file's format, or null with a message.
std::unique_ptr<RecordingReader> readerFor(const std::string& path, std::string& error);

// readerFor(path), then its read().
bool readRecording(const std::string& path, ImuSeries& out, std::string& error, ReadInfo& info,
                   const ReadProgress& progress = {});

}  // namespace noise
