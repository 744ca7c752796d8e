#pragma once
// The program's MCAP recording (the ros2 profile's Imu messages), read through
// the player's MCAP source. Times are seconds from the first sample, as the CSV
// recording's are; samples without the rate or the acceleration are skipped and
// counted.

#include "noise/recording_reader.h"

namespace noise {

class McapRecordingReader : public RecordingReader {
public:
    bool read(const std::string& path, ImuSeries& out, std::string& error, ReadInfo& info,
              const ReadProgress& progress) override;
};

}  // namespace noise
