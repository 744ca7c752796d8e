#pragma once
// An MCAP recording of the ros2 profile as this program writes it: the
// sensor_msgs Imu, MagneticField and FluidPressure messages in CDR, turned back
// into the device's values (messages with one log time make one sample). Opening
// reads the summary (schemas, channels, chunk indexes), or, where a file has
// none, walks the records once; a seek starts at the chunk that holds the time.
// Uncompressed chunks only: the program writes no other.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "replay/recording_source.h"

class McapSource : public RecordingSource {
public:
    static std::unique_ptr<McapSource> open(const std::string& path, QString* error);
    ~McapSource() override;

    double startSeconds() const override { return first; }
    double endSeconds() const override { return last; }
    void seek(double seconds) override;
    bool next(LiveSample& out) override;
    QString problem() const override { return trouble; }

    // Device units of the magnetic field per tesla, as the recording says it
    // wrote them (channel metadata); 1 when it does not say.
    double magneticScale() const { return magScale; }

private:
    enum class Kind { Other, Imu, Mag, Pressure };
    struct ChunkMark {
        std::uint64_t startNs;
        std::uint64_t endNs;
        std::int64_t offset;  // of the chunk record
    };
    McapSource() = default;
    bool readSummary(std::int64_t summaryStart);
    bool walkData(QString* error);
    void noteRecord(std::uint8_t op, const std::uint8_t* p, std::uint64_t n);
    // Loads the chunk or top-level records at `at` into `messages`; false at the end.
    bool loadNext();
    bool readAt(std::int64_t offset, void* dst, std::size_t n) const;
    // Adds one message's values to `into`; false when it is none of ours.
    bool decodeInto(Kind kind, const std::uint8_t* p, std::size_t n, LiveSample& into) const;

    struct Pending {
        std::uint64_t logNs;
        Kind kind;
        std::vector<std::uint8_t> data;
    };
    int fd = -1;
    std::int64_t size = 0;
    std::int64_t dataStart = 0;
    std::int64_t dataEnd = 0;
    std::int64_t cursor = 0;  // next record of the data section to load
    std::map<std::uint16_t, std::string> schemaNames;
    std::map<std::uint16_t, Kind> channelKinds;
    std::vector<ChunkMark> chunks;
    std::deque<Pending> messages;  // loaded, in file order
    std::uint64_t skipBeforeNs = 0;
    double first = 0;
    double last = 0;
    double magScale = 1.0;
    QString trouble;
};
