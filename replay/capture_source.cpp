/*
 * Replays a raw capture by feeding its stored bytes through FrameReceiver again. open() checks the
 * magic and has index() walk the record headers once, which keeps the time and offset of every
 * 64th chunk and shrinks `size` to the last whole one. next() hands out samples from `ready` and
 * calls readChunk() when it runs dry. The play position is offset, receiver, ready, lastMicros and
 * ended together, so seek() resets all five.
 */
#include "capture_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

#include "driver/frame_decoder.h"
#include "driver/imu_driver.h"
#include "record/capture_format.h"

namespace {
QString tr(const char* text) { return QCoreApplication::translate("Replay", text); }

// Assembles a little-endian number from the highest byte down, whatever the machine's own order:
// the bytes 34 12 give 0x1234.
std::uint64_t le(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// True only when all n bytes arrived. pread() may return fewer, so the loop goes on from there;
// end of file counts as failure.
bool readAt(int fd, std::int64_t offset, void* dst, std::size_t n) {
    auto* out = static_cast<std::uint8_t*>(dst);
    while (n > 0) {
        const ssize_t got = ::pread(fd, out, n, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        offset += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// A chunk this large was never read from a port in one go; the file is damaged.
constexpr std::uint32_t LARGEST_CHUNK = 1u << 24;
}  // namespace

CaptureSource::~CaptureSource() {
    if (fd >= 0) ::close(fd);
}

std::unique_ptr<CaptureSource> CaptureSource::open(const std::string& path, QString* error) {
    std::unique_ptr<CaptureSource> s(new CaptureSource);
    // O_NONBLOCK keeps the open of a named pipe from waiting for a writer; there lseek() then
    // fails with -1 and the size test below refuses it.
    s->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (s->fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    s->size = ::lseek(s->fd, 0, SEEK_END);
    std::uint8_t header[CaptureFormat::HEADER_BYTES];
    if (s->size < std::int64_t(sizeof header) || !readAt(s->fd, 0, header, sizeof header) ||
        std::memcmp(header, CaptureFormat::MAGIC, 8) != 0) {
        *error = tr("it is not a raw capture of this program (it does not begin with IMUCAP01)");
        return nullptr;
    }
    if (!s->index(error)) return nullptr;
    s->seek(s->first);
    return s;
}

bool CaptureSource::index(QString* error) {
    std::vector<std::uint8_t> block(std::size_t(1) << 20);
    std::int64_t at = CaptureFormat::HEADER_BYTES;
    std::size_t count = 0;
    std::int64_t lastMicros = 0;
    std::int64_t blockStart = 0, blockEnd = 0;
    while (at + std::int64_t(CaptureFormat::RECORD_HEADER_BYTES) <= size) {
        // Only headers are looked at, so a new block is read when the next header is not wholly
        // inside the current one, and it starts exactly at that header.
        if (at < blockStart || at + std::int64_t(CaptureFormat::RECORD_HEADER_BYTES) > blockEnd) {
            const std::size_t want = std::min<std::int64_t>(block.size(), size - at);
            if (!readAt(fd, at, block.data(), want)) break;
            blockStart = at;
            blockEnd = at + std::int64_t(want);
        }
        const std::uint8_t* p = block.data() + (at - blockStart);
        const std::int64_t micros = static_cast<std::int64_t>(le(p, 8));
        const std::uint32_t n = static_cast<std::uint32_t>(le(p + 8, 4));
        const std::int64_t end = at + std::int64_t(CaptureFormat::RECORD_HEADER_BYTES) + n;
        if (n > LARGEST_CHUNK || end > size) {
            trouble = tr("the file ends inside a chunk after %1 s").arg(double(lastMicros) * 1e-6);
            break;
        }
        // Marks chunks 0, 64, 128 and so on. The first whole chunk always gets one, so empty marks
        // mean there is none.
        if (count % INDEX_STRIDE == 0) marks.push_back({micros, at});
        lastMicros = micros;
        ++count;
        at = end;
    }
    if (marks.empty()) {
        *error = tr("the capture holds no chunk of bytes");
        return false;
    }
    size = at;  // what lies beyond is not played
    first = double(marks.front().micros) * 1e-6;
    last = double(lastMicros) * 1e-6;
    return true;
}

void CaptureSource::seek(double seconds) {
    const std::int64_t micros = static_cast<std::int64_t>(seconds * 1e6);
    // The last mark at or before the time, then chunks up to it.
    std::size_t i = 0;
    while (i + 1 < marks.size() && marks[i + 1].micros <= micros) ++i;
    // With marks at 0, 1.2 and 2.5 s a seek to 2.0 starts at 1.2; a time before the first mark
    // starts at the first.
    offset = marks[i].offset;
    receiver.reset();
    ready.clear();
    lastMicros = -1;
    ended = false;
    while (readChunk()) {
        while (!ready.empty() && ready.front().timeNs < micros * 1000) ready.pop_front();
        if (!ready.empty()) break;
    }
}

// Frames come out of the bytes as they did live: each sample of a frame that
// repeats an item on its own, a frame held behind a false length given up when
// the capture shows the line quiet for longer than the driver waits, and what
// is held at the end of the capture delivered there.
bool CaptureSource::readChunk() {
    // Builds the receiver's callback for one time: a capture knows only when a chunk was read, so
    // every sample framed out of it gets that same time.
    const auto deliverAt = [this](std::int64_t micros) {
        return [this, micros](const std::uint8_t* frame, int length) {
            const DecodedItems d = decode(frame, length);
            if (d.kind != DecodedItems::Kind::Data) return true;
            for (int k = 0; k < d.samples(); ++k) {
                LiveSample s;
                s.timeNs = micros * 1000;
                s.frame = d.sample(k);
                ready.push_back(s);
            }
            return true;
        };
    };
    constexpr std::int64_t QUIET_MICROS = std::int64_t(imu::LINE_QUIET_MS) * 1000;
    if (offset + std::int64_t(CaptureFormat::RECORD_HEADER_BYTES) > size) {
        if (ended) return false;
        ended = true;
        receiver.flush(deliverAt(lastMicros));
        return !ready.empty();
    }
    std::uint8_t h[CaptureFormat::RECORD_HEADER_BYTES];
    if (!readAt(fd, offset, h, sizeof h)) return false;
    const std::int64_t micros = static_cast<std::int64_t>(le(h, 8));
    const std::uint32_t n = static_cast<std::uint32_t>(le(h + 8, 4));
    chunk.resize(n);
    if (n > 0 && !readAt(fd, offset + std::int64_t(sizeof h), chunk.data(), n)) return false;
    offset += std::int64_t(sizeof h) + n;
    // Must run before feed(), or the new bytes would be joined to the frame still held. That
    // frame's samples get the time at which the wait ran out, not the time of the new chunk.
    if (lastMicros >= 0 && micros - lastMicros > QUIET_MICROS) receiver.lineQuiet(deliverAt(lastMicros + QUIET_MICROS));
    receiver.feed(chunk.data(), chunk.size(), deliverAt(micros));
    lastMicros = micros;
    return true;
}

bool CaptureSource::next(LiveSample& out) {
    // A chunk may complete no frame, so one call can read several.
    while (ready.empty())
        if (!readChunk()) return false;
    out = ready.front();
    ready.pop_front();
    return true;
}
