/*
 * Opens an MCAP recording and hands out its IMU, magnetic field and pressure messages as samples,
 * one for each log time. open() finds the data section, the channels and the time range, from the
 * summary where there is a usable one and else through walkData(), and then seeks to the first
 * time. From there next() takes messages from a queue that loadNext() refills record by record.
 * Both rely on the channel map and the magnetic scale that noteRecord() fills, and seek() has to
 * place the cursor before the first next().
 */
#include "mcap_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "ros2/cdr.h"
#include "ros2/imu_messages.h"


namespace {
QString tr(const char* text) { return QCoreApplication::translate("Replay", text); }

constexpr std::uint8_t MAGIC[8] = {0x89, 'M', 'C', 'A', 'P', '0', '\r', '\n'};
constexpr std::uint8_t OP_HEADER = 0x01, OP_FOOTER = 0x02, OP_SCHEMA = 0x03, OP_CHANNEL = 0x04,
                       OP_MESSAGE = 0x05, OP_CHUNK = 0x06, OP_CHUNK_INDEX = 0x08, OP_STATISTICS = 0x0B,
                       OP_DATA_END = 0x0F;
// Opcode, length, two offsets and a crc make 29 bytes; with the 8 bytes of magic behind it, the
// tail that open() reads is 37 bytes.
constexpr std::size_t FOOTER_RECORD = 1 + 8 + 8 + 8 + 4;
// No record the program writes comes near it; a larger length is damage.
constexpr std::uint64_t LARGEST_RECORD = std::uint64_t(1) << 30;
constexpr const char* MAG_SCALE_KEY = "device_units_per_tesla";

// Little-endian fields, bounds-checked: a short record reads as zeros and fails.
struct Reader {
    const std::uint8_t* p;
    std::size_t n;
    std::size_t at = 0;
    bool ok = true;
    // Comparing k with what is left, instead of adding it to at, keeps a huge length from wrapping
    // round. A failure sticks: ok stays false, so a caller can read several fields and test once.
    bool need(std::size_t k) {
        if (!ok || at > n || n - at < k) ok = false;
        return ok;
    }
    std::uint64_t uint(int bytes) {
        if (!need(std::size_t(bytes))) return 0;
        std::uint64_t v = 0;
        // Runs from the last byte to the first, so the bytes 34 12 (hex) give 0x1234.
        for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[at + std::size_t(i)];
        at += std::size_t(bytes);
        return v;
    }
    std::string str() {
        const std::uint64_t len = uint(4);
        if (!need(len)) return {};
        std::string s(reinterpret_cast<const char*>(p + at), len);
        at += len;
        return s;
    }
    void skip(std::uint64_t k) {
        if (need(k)) at += k;
    }
};

}  // namespace

McapSource::~McapSource() {
    if (fd >= 0) ::close(fd);
}

// Fills all n bytes or fails, and the end of the file counts as a failure. pread takes its own
// offset, so the position that lseek leaves behind in open() does not matter.
bool McapSource::readAt(std::int64_t offset, void* dst, std::size_t n) const {
    auto* out = static_cast<std::uint8_t*>(dst);
    while (n > 0) {
        const ssize_t got = ::pread(fd, out, n, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        offset += got;
        n -= std::size_t(got);
    }
    return true;
}

std::unique_ptr<McapSource> McapSource::open(const std::string& path, QString* error) {
    // Owned from the start, so every early return below closes the descriptor through the
    // destructor.
    std::unique_ptr<McapSource> s(new McapSource);
    s->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (s->fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    s->size = ::lseek(s->fd, 0, SEEK_END);
    std::uint8_t head[8 + 9];
    if (s->size < std::int64_t(sizeof head) || !s->readAt(0, head, sizeof head) ||
        std::memcmp(head, MAGIC, 8) != 0 || head[8] != OP_HEADER) {
        *error = tr("it is not an MCAP file");
        return nullptr;
    }
    Reader h{head + 9, 8};
    // The data begins behind the magic, the header's opcode and length, and its content: a header
    // of 20 bytes gives 8 + 9 + 20 = 37.
    s->dataStart = 8 + 9 + std::int64_t(h.uint(8));
    s->dataEnd = s->size;
    // A whole file ends in a footer and the magic; one cut short (a crash) is
    // walked as far as it goes.
    std::uint8_t tail[FOOTER_RECORD + 8];
    std::int64_t summaryStart = 0;
    // The size test comes first so that the tail cannot overlap the magic and the header.
    if (s->size >= std::int64_t(sizeof tail) + s->dataStart &&
        s->readAt(s->size - std::int64_t(sizeof tail), tail, sizeof tail) &&
        std::memcmp(tail + FOOTER_RECORD, MAGIC, 8) == 0 && tail[0] == OP_FOOTER) {
        Reader f{tail + 9, FOOTER_RECORD - 9};
        summaryStart = std::int64_t(f.uint(8));
        s->dataEnd = s->size - std::int64_t(sizeof tail);
    }
    // A summary offset of 0, or one outside the data, means there is no summary to use.
    // readSummary() still needs dataEnd at the footer here, as its records lie between the two.
    if (summaryStart > s->dataStart && summaryStart < s->dataEnd) {
        if (!s->readSummary(summaryStart)) summaryStart = 0;
    } else {
        summaryStart = 0;
    }
    if (summaryStart == 0) {
        // A summary that failed halfway may have left marks, which walkData() would otherwise add
        // a second time.
        s->chunks.clear();
        if (!s->walkData(error)) return nullptr;
    } else {
        // From here on dataEnd bounds the data section alone, so loadNext() does not run on into
        // the summary.
        s->dataEnd = summaryStart;
    }
    if (s->channelKinds.empty()) {
        *error = tr("it holds no sensor_msgs/msg/Imu, MagneticField or FluidPressure channel");
        return nullptr;
    }
    // Needed before the first next(): the cursor is still 0, where the magic stands and not a
    // record.
    s->seek(s->first);
    return s;
}

// Remembers a schema's name or a channel's kind; other records are ignored. A channel names its
// schema by id, so the schema has to be noted first. Noting the same record again, as happens when
// a chunk is read after the summary, just stores the same values.
void McapSource::noteRecord(std::uint8_t op, const std::uint8_t* p, std::uint64_t n) {
    Reader r{p, std::size_t(n)};
    if (op == OP_SCHEMA) {
        const auto id = std::uint16_t(r.uint(2));
        const std::string name = r.str();
        if (r.ok) schemaNames[id] = name;
    } else if (op == OP_CHANNEL) {
        const auto id = std::uint16_t(r.uint(2));
        const auto schema = std::uint16_t(r.uint(2));
        r.str();  // topic
        const std::string encoding = r.str();
        const std::uint64_t metaBytes = r.uint(4);
        const std::size_t metaEnd = r.at + metaBytes;
        // metaBytes is the size of the whole map in bytes, not a count of pairs. A pair that runs
        // past the record clears r.ok and ends the loop.
        while (r.ok && r.at < metaEnd) {
            const std::string key = r.str();
            const std::string value = r.str();
            if (key == MAG_SCALE_KEY) {
                const double v = std::atof(value.c_str());
                if (std::isfinite(v) && v > 0) magScale = v;
            }
        }
        if (!r.ok || encoding != "cdr") return;
        // An id not seen yet yields an empty name, which matches no kind, so the channel stays out
        // of the map and loadNext() drops its messages.
        const std::string& name = schemaNames[schema];
        Kind k = Kind::Other;
        if (name == "sensor_msgs/msg/Imu") k = Kind::Imu;
        if (name == "sensor_msgs/msg/MagneticField") k = Kind::Mag;
        if (name == "sensor_msgs/msg/FluidPressure") k = Kind::Pressure;
        if (k != Kind::Other) channelKinds[id] = k;
    }
}

// Walks the records from the summary's start to the footer and takes schemas, channels and chunk
// indexes. False sends open() to walkData(), also when the summary reads well but has no chunk
// index, because the time range comes from those.
bool McapSource::readSummary(std::int64_t at) {
    bool timed = false;
    std::uint64_t lo = ~std::uint64_t(0), hi = 0;
    std::vector<std::uint8_t> rec;
    while (at + 9 <= dataEnd) {
        std::uint8_t h[9];
        if (!readAt(at, h, 9)) return false;
        Reader r{h + 1, 8};
        const std::uint64_t len = r.uint(8);
        // The limit is tested before the cast: a length above the signed range would turn negative
        // and slip past the second test. It also bounds the buffer resized below.
        if (len > LARGEST_RECORD || at + 9 + std::int64_t(len) > dataEnd) return false;
        rec.resize(len);
        if (len && !readAt(at + 9, rec.data(), len)) return false;
        if (h[0] == OP_SCHEMA || h[0] == OP_CHANNEL) noteRecord(h[0], rec.data(), len);
        if (h[0] == OP_CHUNK_INDEX) {
            Reader c{rec.data(), rec.size()};
            ChunkMark m{};
            m.startNs = c.uint(8);
            m.endNs = c.uint(8);
            m.offset = std::int64_t(c.uint(8));
            if (c.ok) {
                chunks.push_back(m);
                lo = std::min(lo, m.startNs);
                hi = std::max(hi, m.endNs);
                timed = true;
            }
        }
        at += 9 + std::int64_t(len);
    }
    if (!timed) return false;
    first = double(lo) * 1e-9;
    last = double(hi) * 1e-9;
    return true;
}

// Finds the channels, chunks and time range by going through the records from dataStart. Damage
// ends the walk but does not fail it as long as some time was found, so the part before it can
// still be played.
bool McapSource::walkData(QString* error) {
    std::int64_t at = dataStart;
    std::uint64_t lo = ~std::uint64_t(0), hi = 0;
    std::vector<std::uint8_t> rec;
    while (at + 9 <= dataEnd) {
        std::uint8_t h[9];
        if (!readAt(at, h, 9)) break;
        Reader r{h + 1, 8};
        const std::uint64_t len = r.uint(8);
        if (len > LARGEST_RECORD || at + 9 + std::int64_t(len) > dataEnd) {
            trouble = tr("the file ends inside a record");
            break;
        }
        if (h[0] == OP_DATA_END || h[0] == OP_FOOTER) break;
        rec.resize(len);
        if (len && !readAt(at + 9, rec.data(), len)) break;
        if (h[0] == OP_CHUNK) {
            Reader c{rec.data(), rec.size()};
            // Braces evaluate their items from left to right, so the first read is the start time
            // and the second the end time.
            ChunkMark m{c.uint(8), c.uint(8), at};
            c.uint(8);  // uncompressed size
            c.uint(4);  // crc
            const std::string compression = c.str();
            const std::uint64_t bytes = c.uint(8);
            // Only an uncompressed chunk whose records fit inside it gets a mark and counts for
            // the time range.
            if (c.ok && compression.empty() && c.need(bytes)) {
                Reader in{rec.data() + c.at, std::size_t(bytes)};
                while (in.ok && in.at + 9 <= in.n) {
                    const auto op = std::uint8_t(in.uint(1));
                    const std::uint64_t l = in.uint(8);
                    if (!in.need(l)) break;
                    noteRecord(op, in.p + in.at, l);
                    in.at += l;
                }
                chunks.push_back(m);
                lo = std::min(lo, m.startNs);
                hi = std::max(hi, m.endNs);
            }
        } else if (h[0] == OP_SCHEMA || h[0] == OP_CHANNEL) {
            noteRecord(h[0], rec.data(), len);
        } else if (h[0] == OP_MESSAGE) {
            Reader m{rec.data(), rec.size()};
            m.uint(2);
            m.uint(4);
            const std::uint64_t t = m.uint(8);
            if (m.ok) {
                lo = std::min(lo, t);
                hi = std::max(hi, t);
            }
        }
        at += 9 + std::int64_t(len);
    }
    // The walk stopped at the record it could not use or at the end of the data; loadNext() then
    // stops there too.
    dataEnd = at;
    // lo starts at the largest value and hi at 0, so they are still crossed when no time was
    // noted.
    if (lo > hi) {
        *error = trouble.isEmpty() ? tr("it holds no message") : trouble;
        return false;
    }
    first = double(lo) * 1e-9;
    last = double(hi) * 1e-9;
    return true;
}

void McapSource::seek(double seconds) {
    messages.clear();
    // Log times are nanoseconds since the epoch, which a double in seconds holds
    // to a quarter of a microsecond: a sample within a microsecond counts as at the time.
    const auto ns = static_cast<std::uint64_t>(std::max(0.0, seconds) * 1e9);
    // For 100 s this is 100000000000 - 1000 = 99999999000 ns. The test keeps times under a
    // microsecond from wrapping below zero.
    skipBeforeNs = ns > 1000 ? ns - 1000 : 0;
    cursor = dataStart;
    // The first chunk that ends at or after the time; chunks lie in time order.
    for (const ChunkMark& m : chunks) {
        // Where no chunk qualifies, or the file has none, the cursor stays at dataStart and
        // loadNext() drops the messages that are too early.
        if (m.endNs >= skipBeforeNs) {
            cursor = m.offset;
            break;
        }
    }
}

bool McapSource::loadNext() {
    std::vector<std::uint8_t> rec;
    while (cursor + 9 <= dataEnd) {
        std::uint8_t h[9];
        if (!readAt(cursor, h, 9)) return false;
        Reader r{h + 1, 8};
        const std::uint64_t len = r.uint(8);
        if (len > LARGEST_RECORD || cursor + 9 + std::int64_t(len) > dataEnd) {
            trouble = tr("the file ends inside a record");
            cursor = dataEnd;
            return false;
        }
        const std::int64_t at = cursor;
        // Moved on before the record is handled, so each continue or return below leaves the
        // cursor at the next record.
        cursor += 9 + std::int64_t(len);
        if (h[0] == OP_DATA_END) {
            cursor = dataEnd;
            return false;
        }
        if (h[0] != OP_CHUNK && h[0] != OP_MESSAGE && h[0] != OP_SCHEMA && h[0] != OP_CHANNEL) continue;
        rec.resize(len);
        if (len && !readAt(at + 9, rec.data(), len)) return false;
        // Queues one message unless its channel is of no use here or its time lies before the seek
        // point. The fields ahead of the payload take 2 + 4 + 8 + 8 = 22 bytes, so a record of 30
        // bytes leaves 8. The payload is copied because rec ends with this call.
        const auto take = [this](const std::uint8_t* p, std::uint64_t n) {
            Reader m{p, std::size_t(n)};
            const auto channel = std::uint16_t(m.uint(2));
            m.uint(4);
            const std::uint64_t logNs = m.uint(8);
            m.uint(8);
            const auto kind = channelKinds.find(channel);
            if (!m.ok || kind == channelKinds.end() || logNs < skipBeforeNs) return;
            messages.push_back({logNs, kind->second, std::vector<std::uint8_t>(p + m.at, p + n)});
        };
        if (h[0] == OP_MESSAGE) {
            take(rec.data(), len);
        } else if (h[0] == OP_CHUNK) {
            Reader c{rec.data(), rec.size()};
            c.skip(8 + 8 + 8 + 4);
            const std::string compression = c.str();
            const std::uint64_t bytes = c.uint(8);
            if (!c.ok || !compression.empty()) {
                trouble = tr("its chunks are compressed (%1), which this program does not read")
                              .arg(QString::fromStdString(compression));
                cursor = dataEnd;
                return false;
            }
            if (!c.need(bytes)) continue;
            Reader in{rec.data() + c.at, std::size_t(bytes)};
            while (in.ok && in.at + 9 <= in.n) {
                const auto op = std::uint8_t(in.uint(1));
                const std::uint64_t l = in.uint(8);
                if (!in.need(l)) break;
                if (op == OP_MESSAGE)
                    take(in.p + in.at, l);
                else
                    noteRecord(op, in.p + in.at, l);
                in.at += l;
            }
        } else {
            noteRecord(h[0], rec.data(), len);
        }
        // A record may add nothing, as a chunk does whose messages are all too early; the loop
        // then goes on to the next one.
        if (!messages.empty()) return true;
    }
    return false;
}

// The messages' own reader and the publisher's conversion back to the device's
// values; the recording says how many device units a tesla is.
bool McapSource::decodeInto(Kind kind, const std::uint8_t* p, std::size_t n, LiveSample& into) const {
    if (kind == Kind::Imu) {
        ros2msg::Imu m;
        if (!ros2msg::deserialize(p, n, m)) return false;
        ros2msg::toFrame(m, into.frame);
    } else if (kind == Kind::Mag) {
        ros2msg::MagneticField m;
        // -1 in element 0: the device did not send the field.
        if (!ros2msg::deserialize(p, n, m) || m.magneticFieldCovariance[0] == -1) return false;
        // The scale is inverted here: 1000000 device units per tesla are passed on as 0.000001
        // tesla per unit.
        ros2msg::toFrame(m, 1.0 / magScale, into.frame);
    } else if (kind == Kind::Pressure) {
        ros2msg::FluidPressure m;
        if (!ros2msg::deserialize(p, n, m)) return false;
        ros2msg::toFrame(m, into.frame);
    } else {
        return false;
    }
    return true;
}

// Merges the messages at the front of the queue that share a log time into one sample. An Imu
// message at the end of one chunk and a Mag message of the same time at the start of the next come
// out together.
bool McapSource::next(LiveSample& out) {
    for (;;) {
        if (messages.empty() && !loadNext()) return false;
        out = LiveSample{};
        const std::uint64_t t = messages.front().logNs;
        out.timeNs = std::int64_t(t);
        out.stampNs = std::int64_t(t);
        // Every message of this time, also where they straddle two chunks.
        while (!messages.empty() && messages.front().logNs == t) {
            const Pending& m = messages.front();
            decodeInto(m.kind, m.data.data(), m.data.size(), out);
            messages.pop_front();
            // The result can be ignored: at the end the queue stays empty, this loop stops, and
            // the sample gathered so far is still given.
            if (messages.empty()) loadNext();
        }
        // When no message of this time could be decoded the frame is empty, and the next time is
        // tried.
        if (out.frame.items != 0) return true;
    }
}
