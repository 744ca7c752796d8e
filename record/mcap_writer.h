#pragma once
// Bytes of an MCAP recording of the `ros2` profile: the IMU's samples as
// sensor_msgs/msg/Imu, MagneticField and FluidPressure on /imu/data, /imu/mag
// and /imu/pressure, in CDR, with their schemas in `ros2msg` encoding; log and
// publish time are the header stamp. The magnetic field's channel says in its
// metadata how many device units a tesla is ("device_units_per_tesla").
//
// The file is made of whole pieces so that a recording cut short is still a
// valid file: the opening (magic, header, schemas, channels), then chunks,
// each followed by its message indexes, then the closing (data end, summary
// with schemas, channels, chunk indexes and statistics, summary offsets,
// footer, magic). Messages gather in an open chunk; takeChunk() gives its
// bytes for the end of the file, and only a chunk reported written enters the
// summary, so a chunk the disk refused leaves no trace in the index.
//
// Pure: no file, no clock; one thread at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "driver/decoded_frame.h"
#include "ros2/imu_messages.h"

class McapWriter {
public:
    explicit McapWriter(ros2msg::MessageOptions options = {}, std::string ns = {});

    // Starts a new file; the bytes it begins with.
    std::string opening();
    // One sample's messages into the open chunk.
    void add(std::int64_t stampNs, const DecodedFrame& frame);
    std::size_t openChunkBytes() const { return chunk.records.size(); }
    bool hasOpenChunk() const { return chunk.messages > 0; }
    // The open chunk and its message indexes, to be written at the end of the
    // file as it stands; the chunk is then closed. Call chunkWritten() or
    // chunkLost() before the next one.
    std::string takeChunk();
    void chunkWritten();
    void chunkLost();
    // What ends the file after the last chunk written, and an upper bound of its
    // size as more chunks are written (for reserving room).
    std::string closing() const;
    std::size_t closingSize() const;
    // The smallest valid ending, without a summary, for when the full closing
    // does not fit.
    std::string bareClosing() const;

    std::uint64_t messagesWritten() const { return stats.messages; }
    std::uint64_t samplesWritten() const { return stats.samples; }
    std::uint64_t chunksWritten() const { return stats.chunks; }
    std::uint64_t fileSize() const { return offset; }

    static constexpr int CHANNELS = 3;

private:
    struct Counts {
        std::uint64_t messages = 0, samples = 0, chunks = 0;
        std::uint64_t perChannel[CHANNELS] = {};
        std::uint64_t start = 0, end = 0;  // log times of the first and last message
    };
    struct Chunk {
        std::string records;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> index[CHANNELS];  // log time, offset in records
        std::uint64_t start = 0, end = 0;
        std::uint64_t messages = 0, samples = 0;
        std::uint64_t perChannel[CHANNELS] = {};
    };
    void addMessage(int channel, std::uint64_t logTime, const std::string& cdr);
    std::string statistics() const;
    std::string summaryOffsets(std::uint64_t summaryStart, std::uint64_t schemas, std::uint64_t channels,
                               std::uint64_t chunkIndexes, std::uint64_t statistics) const;

    ros2msg::MessageOptions options;
    std::string ns;
    std::string schemaRecords;   // the same in the opening and the summary
    std::string channelRecords;
    std::string chunkIndexes;    // of the chunks written
    std::uint64_t offset = 0;    // bytes of the file written so far
    std::uint32_t dataCrc = 0;   // running CRC of every byte written so far
    Counts stats;
    Chunk chunk;
    std::string taken;           // the chunk handed out, until written or lost
    std::string takenIndex;      // its chunk index record
    Chunk takenCounts;
    std::uint32_t sequence = 0;
    ros2msg::SampleMessages messages;
    std::string cdr;
};
