#pragma once
// The program's CSV recording (docs/FILE_FORMATS.md), read by its header: the
// columns time, rate_x..rate_z and accel_x..accel_z, the others skipped unread.
// Rows whose rate or acceleration cells are empty are skipped and counted.

#include "noise/recording_reader.h"

namespace noise {

class CsvRecordingReader : public RecordingReader {
public:
    bool read(const std::string& path, ImuSeries& out, std::string& error, ReadInfo& info,
              const ReadProgress& progress) override;
};

}  // namespace noise
