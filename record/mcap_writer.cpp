/*
 * Builds the bytes of an MCAP file piece by piece, leaving the writing to the caller. The
 * constructor prepares the schema and channel records, opening() resets the state, and add()
 * serializes samples into the open chunk. takeChunk() hands that chunk out with its indexes, and
 * chunkWritten() or chunkLost() must follow before the next one. Only chunkWritten() moves the
 * file offset, the running CRC and the statistics, which closing() and bareClosing() then use to
 * end the file.
 */
#include "mcap_writer.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "ros2/cdr.h"
#include "ros2/message_definitions.h"

namespace {

using ros2msg::Kind;

const char MAGIC[] = "\x89MCAP0\r\n";
// Without the terminating zero of the literal, which is not part of the file.
constexpr std::size_t MAGIC_SIZE = 8;

enum Opcode : std::uint8_t {
    HEADER = 0x01, FOOTER = 0x02, SCHEMA = 0x03, CHANNEL = 0x04, MESSAGE = 0x05, CHUNK = 0x06,
    MESSAGE_INDEX = 0x07, CHUNK_INDEX = 0x08, STATISTICS = 0x0B, SUMMARY_OFFSET = 0x0E, DATA_END = 0x0F,
};
// These sizes serve closingSize() and must follow the records as closing() writes them: 13 bytes
// for the data end, 29 for the footer, 26 for a summary offset.
constexpr std::size_t RECORD_PREFIX = 1 + 8;  // opcode, content length
constexpr std::size_t DATA_END_SIZE = RECORD_PREFIX + 4;
constexpr std::size_t FOOTER_SIZE = RECORD_PREFIX + 8 + 8 + 4;
constexpr std::size_t SUMMARY_OFFSET_SIZE = RECORD_PREFIX + 1 + 8 + 8;
constexpr int SUMMARY_GROUPS = 4;  // schemas, channels, chunk indexes, statistics

// add() addresses the channels by their position here (0, 1, 2), so a change of order has to be
// made there too.
constexpr Kind KINDS[McapWriter::CHANNELS] = {Kind::Imu, Kind::MagneticField, Kind::FluidPressure};
// Ids 1 to 3; schema id 0 would mean "no schema".
std::uint16_t idOf(int channel) { return static_cast<std::uint16_t>(channel + 1); }

// Eight tables, for eight bytes a step ("slicing by 8"): the CRC of every byte
// written is most of what a recording costs.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

// t[0] is the usual table for one byte. t[k][i] is the effect of byte i with k zero bytes after
// it, so each table is derived from the one before and k has to ascend.
CrcTables crcTables() {
    CrcTables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i)
        for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

// CRC-32 (ISO-HDLC, as zlib), continued from `crc` over `bytes`.
std::uint32_t crc32(std::uint32_t crc, const std::string& bytes) {
    static const CrcTables t = crcTables();
    // Undoes the final inversion of the previous call, so that crc32(crc32(0, a), b) equals the
    // CRC of a followed by b. The data CRC can thus grow chunk by chunk.
    std::uint32_t c = crc ^ 0xFFFFFFFFu;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    for (; n >= 8; n -= 8, p += 8) {
        std::uint32_t lo, hi;
        std::memcpy(&lo, p, 4);  // little-endian host
        std::memcpy(&hi, p + 4, 4);
        // The CRC so far reaches only the first four of the eight bytes. The first byte has seven
        // more after it in the step and therefore uses t[7]; the last uses t[0].
        lo ^= c;
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
            t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    // The up to seven bytes that do not fill a step.
    for (; n > 0; --n) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Little-endian fields, as every MCAP number is.
template <typename T>
void put(std::string& out, T v) {
    // The type of the argument sets the width of the field, hence the casts at the calls: an int
    // where the format has two bytes would shift every field after it.
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));  // little-endian host
    out.append(b, sizeof(T));
}

// The u32 counts bytes and no zero follows. A map has the same shape, a byte length and then its
// entries, so the channel metadata goes through here as well.
void putString(std::string& out, const std::string& s) {
    put(out, static_cast<std::uint32_t>(s.size()));
    out += s;
}

void putRecord(std::string& out, Opcode op, const std::string& content) {
    put(out, static_cast<std::uint8_t>(op));
    put(out, static_cast<std::uint64_t>(content.size()));
    out += content;
}

}  // namespace

// The records are built once and kept, because opening() and closing() both need them. They depend
// only on the options and the namespace, so they serve every file this writer starts.
McapWriter::McapWriter(ros2msg::MessageOptions o, std::string n) : options(std::move(o)), ns(std::move(n)) {
    for (int c = 0; c < CHANNELS; ++c) {
        const ros2msg::MessageType& type = ros2msg::messageType(KINDS[c]);
        std::string schema;
        put(schema, idOf(c));
        putString(schema, type.name);
        putString(schema, "ros2msg");
        putString(schema, ros2msg::messageDefinition(KINDS[c]));
        putRecord(schemaRecords, SCHEMA, schema);

        std::string channel;
        put(channel, idOf(c));
        put(channel, idOf(c));  // its schema
        putString(channel, ros2msg::rosTopic(ns, KINDS[c]));
        putString(channel, "cdr");
        std::string metadata;
        if (KINDS[c] == Kind::MagneticField) {
            // What a reader needs to give the device's own values back.
            char scale[32];
            // 17 significant digits bring back the same double. A scale of 0.5 is written as 2.
            std::snprintf(scale, sizeof scale, "%.17g", 1.0 / options.magneticScale);
            putString(metadata, "device_units_per_tesla");
            putString(metadata, scale);
        }
        // Empty for the other channels: a length of 0, which is an empty map.
        putString(channel, metadata);
        putRecord(channelRecords, CHANNEL, channel);
    }
}

// Drops an open chunk and one handed out but not reported. The offset and the CRC already count
// the returned bytes, so they have to stand at the very start of the file.
std::string McapWriter::opening() {
    stats = Counts{};
    chunk = Chunk{};
    chunkIndexes.clear();
    taken.clear();
    takenIndex.clear();
    sequence = 0;

    std::string out(MAGIC, MAGIC_SIZE);
    std::string header;
    putString(header, "ros2");
    putString(header, "imu-config");
    putRecord(out, HEADER, header);
    out += schemaRecords;
    out += channelRecords;
    offset = out.size();
    dataCrc = crc32(0, out);
    return out;
}

void McapWriter::add(std::int64_t stampNs, const DecodedFrame& frame) {
    ros2msg::fromSample(stampNs, frame, options, messages);
    // Log times are unsigned, and a negative stamp would turn into a huge one; it becomes 0.
    // fromSample() still gets the stamp unchanged.
    const std::uint64_t t = stampNs < 0 ? 0 : static_cast<std::uint64_t>(stampNs);
    if (messages.hasImu) {
        ros2msg::serialize(messages.imu, cdr);
        addMessage(0, t, cdr);
    }
    if (messages.hasMagneticField) {
        ros2msg::serialize(messages.magneticField, cdr);
        addMessage(1, t, cdr);
    }
    if (messages.hasFluidPressure) {
        ros2msg::serialize(messages.fluidPressure, cdr);
        addMessage(2, t, cdr);
    }
    // One sample can give up to three messages but counts once, and not at all when it gives none.
    if (messages.hasImu || messages.hasMagneticField || messages.hasFluidPressure) ++chunk.samples;
}

void McapWriter::addMessage(int channel, std::uint64_t logTime, const std::string& data) {
    // Taken before anything is appended: the index points at the opcode byte of the record,
    // counted from the start of the chunk's records.
    chunk.index[channel].emplace_back(logTime, chunk.records.size());
    put(chunk.records, static_cast<std::uint8_t>(MESSAGE));
    // Channel id, sequence, two times and the data: 100 bytes of data give a length of 122 and,
    // with the prefix, 131 bytes in the chunk.
    put(chunk.records, static_cast<std::uint64_t>(2 + 4 + 8 + 8 + data.size()));
    put(chunk.records, idOf(channel));
    // One count shared by all channels, so the numbers within a single channel can have gaps.
    put(chunk.records, sequence++);
    put(chunk.records, logTime);  // log time
    put(chunk.records, logTime);  // publish time
    chunk.records += data;
    // The first message sets both times whatever they held, since takeChunk() leaves the old ones
    // in place. The message count must therefore rise only after these two lines.
    if (chunk.messages == 0 || logTime < chunk.start) chunk.start = logTime;
    if (chunk.messages == 0 || logTime > chunk.end) chunk.end = logTime;
    ++chunk.messages;
    ++chunk.perChannel[channel];
}

std::string McapWriter::takeChunk() {
    std::string body;
    put(body, chunk.start);
    put(body, chunk.end);
    // With no compression the size before and after are equal, and the CRC covers the records as
    // they stand in the file.
    put(body, static_cast<std::uint64_t>(chunk.records.size()));
    put(body, crc32(0, chunk.records));
    putString(body, "");  // not compressed
    put(body, static_cast<std::uint64_t>(chunk.records.size()));
    body += chunk.records;
    taken.clear();
    putRecord(taken, CHUNK, body);
    // Right only if the bytes go to the end of the file as reported so far. The offset does not
    // move here but in chunkWritten().
    const std::uint64_t chunkStart = offset;
    // Measured before the message indexes join the same string: the chunk index wants the length
    // of the chunk record alone, its prefix included.
    const std::uint64_t chunkLength = taken.size();

    std::string offsets;
    std::uint64_t indexLength = 0;
    for (int c = 0; c < CHANNELS; ++c) {
        if (chunk.index[c].empty()) continue;
        put(offsets, idOf(c));
        // The place in the file of the index record appended below, so it has to be read first.
        // For a chunk at 5000 with a record of 1000 bytes, the first index lies at 6000.
        put(offsets, chunkStart + taken.size());
        std::string index;
        put(index, idOf(c));
        // The length in bytes, not in entries: each entry is a time and an offset of 8 bytes, so
        // three messages give 48.
        put(index, static_cast<std::uint32_t>(chunk.index[c].size() * 16));
        for (const auto& entry : chunk.index[c]) {
            put(index, entry.first);
            put(index, entry.second);
        }
        const std::size_t before = taken.size();
        putRecord(taken, MESSAGE_INDEX, index);
        indexLength += taken.size() - before;
    }

    std::string chunkIndex;
    put(chunkIndex, chunk.start);
    put(chunkIndex, chunk.end);
    put(chunkIndex, chunkStart);
    put(chunkIndex, chunkLength);
    // Ten bytes for each channel that has messages in this chunk: its id and the offset of its
    // index.
    put(chunkIndex, static_cast<std::uint32_t>(offsets.size()));
    chunkIndex += offsets;
    put(chunkIndex, indexLength);
    putString(chunkIndex, "");
    put(chunkIndex, static_cast<std::uint64_t>(chunk.records.size()));  // compressed: the same
    put(chunkIndex, static_cast<std::uint64_t>(chunk.records.size()));
    takenIndex.clear();
    putRecord(takenIndex, CHUNK_INDEX, chunkIndex);

    // The counts move with the chunk; the open chunk starts empty.
    takenCounts.messages = chunk.messages;
    takenCounts.samples = chunk.samples;
    takenCounts.start = chunk.start;
    takenCounts.end = chunk.end;
    for (int c = 0; c < CHANNELS; ++c) {
        takenCounts.perChannel[c] = chunk.perChannel[c];
        chunk.perChannel[c] = 0;
        chunk.index[c].clear();
    }
    chunk.records.clear();
    chunk.messages = chunk.samples = 0;
    return taken;
}

void McapWriter::chunkWritten() {
    // Makes a second call, or one after chunkLost(), harmless: no chunk is counted twice.
    if (taken.empty()) return;
    dataCrc = crc32(dataCrc, taken);
    offset += taken.size();
    chunkIndexes += takenIndex;
    // An empty chunk has no times of its own and must not widen the range. The comparison comes
    // before the counts are added, because a total of 0 messages marks the first chunk.
    if (takenCounts.messages > 0) {
        if (stats.messages == 0 || takenCounts.start < stats.start) stats.start = takenCounts.start;
        if (stats.messages == 0 || takenCounts.end > stats.end) stats.end = takenCounts.end;
    }
    stats.messages += takenCounts.messages;
    stats.samples += takenCounts.samples;
    ++stats.chunks;
    for (int c = 0; c < CHANNELS; ++c) stats.perChannel[c] += takenCounts.perChannel[c];
    taken.clear();
    takenIndex.clear();
}

// Offset, CRC and statistics stay as they were, so the next chunk is placed where this one would
// have been. Its messages are gone, and the sequence numbers they used are not given out again.
void McapWriter::chunkLost() {
    taken.clear();
    takenIndex.clear();
}

std::string McapWriter::statistics() const {
    std::string s;
    put(s, stats.messages);
    put(s, static_cast<std::uint16_t>(CHANNELS));  // schemas
    put(s, static_cast<std::uint32_t>(CHANNELS));  // channels
    put(s, std::uint32_t(0));                      // attachments
    put(s, std::uint32_t(0));                      // metadata
    put(s, static_cast<std::uint32_t>(stats.chunks));
    put(s, stats.start);
    put(s, stats.end);
    // A map of channel id to message count, again with its length in bytes: 30 for three channels.
    // Channels without messages are listed with 0.
    put(s, static_cast<std::uint32_t>(CHANNELS * (2 + 8)));
    for (int c = 0; c < CHANNELS; ++c) {
        put(s, idOf(c));
        put(s, stats.perChannel[c]);
    }
    std::string record;
    putRecord(record, STATISTICS, s);
    return record;
}

std::string McapWriter::summaryOffsets(std::uint64_t at, std::uint64_t schemas, std::uint64_t channels,
                                       std::uint64_t indexes, std::uint64_t statisticsSize) const {
    std::string out;
    // Each call moves `at` past its group, so the calls must follow the order of the summary in
    // closing(). With schemas of 300 bytes at 1000, the channels start at 1300. An empty group,
    // such as the chunk indexes of a file without chunks, gets no record.
    const auto group = [&](Opcode op, std::uint64_t length) {
        if (length == 0) return;
        std::string o;
        put(o, static_cast<std::uint8_t>(op));
        put(o, at);
        put(o, length);
        putRecord(out, SUMMARY_OFFSET, o);
        at += length;
    };
    group(SCHEMA, schemas);
    group(CHANNEL, channels);
    group(CHUNK_INDEX, indexes);
    group(STATISTICS, statisticsSize);
    return out;
}

std::string McapWriter::closing() const {
    std::string out;
    std::string dataEnd;
    put(dataEnd, dataCrc);
    putRecord(out, DATA_END, dataEnd);

    // The summary begins behind the data end record: with 5000 bytes written it starts at 5013.
    const std::uint64_t summaryStart = offset + out.size();
    const std::string stat = statistics();
    std::string summary = schemaRecords + channelRecords + chunkIndexes + stat;
    const std::uint64_t offsetsStart = summaryStart + summary.size();
    summary += summaryOffsets(summaryStart, schemaRecords.size(), channelRecords.size(), chunkIndexes.size(),
                              stat.size());
    // Written field by field and not with putRecord(), because the CRC also covers the footer's
    // opcode, length and two offsets. The length of 20 includes the CRC still to come.
    put(summary, static_cast<std::uint8_t>(FOOTER));
    put(summary, static_cast<std::uint64_t>(8 + 8 + 4));
    put(summary, summaryStart);
    put(summary, offsetsStart);
    // The summary's CRC runs from its start through the footer's offsets.
    put(summary, crc32(0, summary));
    out += summary;
    out.append(MAGIC, MAGIC_SIZE);
    return out;
}

std::size_t McapWriter::closingSize() const {
    // Counts the index of a chunk handed out but not yet reported, so the room is known before
    // that chunk is written. All four summary offsets are counted even when closing() leaves one
    // out.
    return DATA_END_SIZE + schemaRecords.size() + channelRecords.size() + chunkIndexes.size() + takenIndex.size() +
           statistics().size() + SUMMARY_GROUPS * SUMMARY_OFFSET_SIZE + FOOTER_SIZE + MAGIC_SIZE;
}

std::string McapWriter::bareClosing() const {
    std::string out;
    std::string dataEnd;
    put(dataEnd, dataCrc);
    putRecord(out, DATA_END, dataEnd);
    std::string footer;
    // A summary start of 0 tells a reader that there is none, and a CRC of 0 that none was
    // computed. The whole ending takes 50 bytes: 13, 29 and the magic.
    put(footer, std::uint64_t(0));  // no summary
    put(footer, std::uint64_t(0));
    put(footer, std::uint32_t(0));
    putRecord(out, FOOTER, footer);
    out.append(MAGIC, MAGIC_SIZE);
    return out;
}
