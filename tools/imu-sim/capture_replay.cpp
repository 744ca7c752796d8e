/*
 * Reads a raw capture into timed chunks and writes them to a pseudo-terminal as they fall due.
 * readCapture() checks the container and fills a Capture, which CaptureReplay moves into Impl.
 * There PtyLoop calls turn(), which lets step() queue and write what is due and then says how long
 * to wait and for what. The public methods share Impl's state under the mutex m; turn() takes no
 * lock itself and so needs its caller to hold m.
 */
#include "capture_replay.h"

#include "sim_pty.h"
#include "sim_wire.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imusim {

namespace {

constexpr char kMagic[8] = {'I', 'M', 'U', 'C', 'A', 'P', '0', '1'};
// Bytes 0 to 7 are the magic and 8 to 11 the line speed; the last four are not looked at.
constexpr std::size_t kHeaderBytes = 16;
// Eight bytes of time in microseconds, then four with the length of the data that follows.
constexpr std::size_t kRecordHeaderBytes = 12;
// While no host has the terminal open the master reports a hang-up at once;
// look again this often instead of spinning.
constexpr int kHangupPollMs = 10;
// The whole capture is held in memory while it plays: about three hours of
// every output at 1000 Hz.
constexpr std::uint64_t kMaxCaptureBytes = std::uint64_t(1) << 30;

// Starts at the highest byte, so the result does not depend on the machine's byte order: 10 27 00
// 00 (hex) gives 0x2710, which is 10000. The caller must have checked that the bytes are there.
std::uint64_t readLE(const std::uint8_t* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

}  // namespace

// *capture is assigned only on success. A file that ends inside a record still succeeds, with
// cutShort set and the whole records kept.
bool readCapture(const std::string& path, Capture* capture, std::string* error)
{
    // Only a regular file: a named pipe would hold open(), a device such as
    // /dev/zero never ends. stat first, and O_NONBLOCK in case it changed since.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        *error = path + (S_ISDIR(st.st_mode) ? ": is a folder, not a raw capture"
                                             : ": is a named pipe, a device or a socket, not a raw capture file");
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::uint8_t> data;
    // For use only while fd is open. The reason is built before the call, so close() cannot change
    // the errno it was made from.
    const auto fail = [&](const std::string& why) {
        ::close(fd);
        *error = path + ": " + why;
        return false;
    };
    // fstat() looks at the file actually opened, so the type and size hold for what is read even
    // if the path was replaced since stat().
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail("not a regular file");
    if (std::uint64_t(st.st_size) > kMaxCaptureBytes)
        return fail("larger than the 1 GiB a replay holds in memory; cut it first");
    try {
        data.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        return fail("not enough memory to hold it");
    }
    std::size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(std::strerror(errno));
        if (n == 0) break;  // shorter than it was a moment ago
        got += static_cast<std::size_t>(n);
    }
    // Cuts off the zeros that resize() put in when the file turned out shorter; they would
    // otherwise be parsed as records.
    data.resize(got);
    ::close(fd);
    if (data.size() < kHeaderBytes || !std::equal(kMagic, kMagic + 8, data.begin())) {
        *error = path + ": not a raw capture (no IMUCAP01 header)";
        return false;
    }
    Capture c;
    c.lineBaud = static_cast<std::uint32_t>(readLE(data.data() + 8, 4));
    std::size_t pos = kHeaderBytes;
    while (pos < data.size()) {
        // pos never exceeds the size, so the subtraction cannot wrap.
        if (data.size() - pos < kRecordHeaderBytes) {
            c.cutShort = true;
            break;
        }
        const std::uint64_t micros = readLE(data.data() + pos, 8);
        const std::uint64_t n = readLE(data.data() + pos + 8, 4);
        // Compares with what is left instead of adding n to pos. With 40 bytes left, a record that
        // claims 30 is cut short, as only 28 follow its header.
        if (data.size() - pos - kRecordHeaderBytes < n) {
            c.cutShort = true;
            break;
        }
        // Equal times are allowed. The order matters because step() stops at the first chunk that
        // is not yet due, and dueOf() subtracts the first time from the others.
        if (!c.chunks.empty() && micros < c.chunks.back().micros) {
            *error = path + ": chunk times go backwards at byte " + std::to_string(pos);
            return false;
        }
        const auto first = data.begin() + static_cast<std::ptrdiff_t>(pos + kRecordHeaderBytes);
        try {
            // The file's bytes stay in data until the return, so loading briefly needs about twice
            // the file's size.
            c.chunks.push_back({micros, std::vector<std::uint8_t>(first, first + static_cast<std::ptrdiff_t>(n))});
        } catch (const std::bad_alloc&) {
            *error = path + ": not enough memory to hold it";
            return false;
        }
        pos += kRecordHeaderBytes + n;
    }
    *capture = std::move(c);
    return true;
}

struct CaptureReplay::Impl final : PtyLoop::Turns {
    using Clock = std::chrono::steady_clock;

    Capture capture;
    Options options;
    mutable std::mutex m;
    PtyLoop pty{m, *this};
    bool playRequested = false;
    // Set by begin() and not cleared afterwards; the end of playback shows in isFinished.
    bool isPlaying = false;
    bool isFinished = false;
    Clock::time_point playStart;
    std::size_t next = 0;  // next chunk to come due
    // The bytes from outPos on are still to be written.
    std::vector<std::uint8_t> out;
    std::size_t outPos = 0;
    std::uint64_t played = 0, missed = 0;

    Impl(Capture c, Options o) : capture(std::move(c)), options(std::move(o)) {}

    // Times count from the first chunk, so silence before it is skipped: with chunks at 5,000,000
    // and 5,020,000 microseconds, the second is due 20 ms after playStart.
    Clock::time_point dueOf(std::size_t i) const
    {
        return playStart + std::chrono::microseconds(capture.chunks[i].micros - capture.chunks.front().micros);
    }

    void drainInput()
    {
        // What the host sends (commands) has no one to answer it in a replay.
        std::uint8_t buf[4096];
        // Reads until nothing is left, which needs a non-blocking master. Input left unread would
        // make the POLLIN wait return at once, again and again.
        while (::read(pty.master(), buf, sizeof buf) > 0) {
        }
    }

    void begin(Clock::time_point now)
    {
        isPlaying = true;
        playStart = now;
        next = 0;
    }

    void step(Clock::time_point now, bool hup)
    {
        // play() starts playback even with no host there, and the chunks then count as missed;
        // startOnOpen waits for a host.
        if (!isPlaying && (playRequested || (options.startOnOpen && !hup)))
            begin(now);
        if (!isPlaying || isFinished)
            return;
        // Takes all the chunks that are due, so a late turn catches up instead of shifting the
        // rest of the playback.
        while (next < capture.chunks.size() && dueOf(next) <= now) {
            const auto& bytes = capture.chunks[next].bytes;
            if (hup)
                missed += bytes.size();  // a device streams on whether anyone listens
            else
                out.insert(out.end(), bytes.begin(), bytes.end());
            ++next;
        }
        // Bytes queued for a host that has left are counted as missed, so the next host does not
        // get them late.
        if (hup) {
            missed += out.size() - outPos;
            out.clear();
            outPos = 0;
        }
        while (!hup && outPos < out.size()) {
            const ssize_t n = ::write(pty.master(), out.data() + outPos, out.size() - outPos);
            if (n < 0 && errno == EINTR)
                continue;
            // The terminal takes no more for now; the rest stays in out and turn() asks for
            // POLLOUT.
            if (n <= 0)
                break;
            outPos += static_cast<std::size_t>(n);
            played += static_cast<std::uint64_t>(n);
        }
        if (outPos == out.size()) {
            out.clear();
            outPos = 0;
        }
        // The end needs the last chunk to have come due and its bytes to be written or missed. An
        // empty capture finishes at once even with loop, which would otherwise restart for ever.
        if (next == capture.chunks.size() && out.empty()) {
            if (options.loop && !capture.chunks.empty())
                begin(now);
            else
                isFinished = true;
        }
    }

    PtyLoop::Wait turn() override
    {
        const auto now = Clock::now();
        const bool hup = pty.hungUp();
        if (!hup)
            drainInput();
        step(now, hup);

        PtyLoop::Wait wait;
        if (hup)
            wait.timeoutMs = kHangupPollMs;
        if (isPlaying && !isFinished && next < capture.chunks.size()) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(dueOf(next) - now).count();
            // Rounded up to whole milliseconds: 1500 microseconds wait 2 ms. Rounded down, the
            // last fraction would become a wait of 0 and the loop would spin until the chunk is
            // due.
            const int ms = left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
            wait.timeoutMs = wait.timeoutMs < 0 ? ms : std::min(wait.timeoutMs, ms);
        }
        if (!hup) {
            wait.lineEvents = POLLIN;
            // Asked for only while bytes wait, as a terminal with room would otherwise end each
            // wait at once.
            if (outPos < out.size())
                wait.lineEvents |= POLLOUT;
        }
        return wait;
    }
};

CaptureReplay::CaptureReplay(Capture capture, Options options)
    : d(std::make_unique<Impl>(std::move(capture), std::move(options)))
{
}

CaptureReplay::~CaptureReplay()
{
    // The loop calls back into Impl, so it must have stopped before d is destroyed.
    stop();
}

bool CaptureReplay::start()
{
    std::lock_guard<std::mutex> lock(d->m);
    if (d->pty.running())
        return true;
    if (!d->pty.open(d->capture.lineBaud, d->options.linkPath))
        return false;
    d->pty.run();
    return true;
}

void CaptureReplay::stop()
{
    // A unique_lock, unlike a lock_guard, can be released and taken again by the function it is
    // passed to.
    std::unique_lock<std::mutex> lock(d->m);
    d->pty.stop(lock);
}

void CaptureReplay::play()
{
    std::lock_guard<std::mutex> lock(d->m);
    // The request is remembered, so play() before start() takes effect on the first turn. Once
    // playback has begun it changes nothing.
    d->playRequested = true;
    if (d->pty.running())
        d->pty.wake();
}

std::string CaptureReplay::slavePath() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->pty.slave();
}

bool CaptureReplay::playing() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->isPlaying;
}

bool CaptureReplay::finished() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->isFinished;
}

std::uint64_t CaptureReplay::bytesPlayed() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->played;
}

std::uint64_t CaptureReplay::bytesMissed() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->missed;
}

double CaptureReplay::durationSeconds() const
{
    std::lock_guard<std::mutex> lock(d->m);
    if (d->capture.chunks.empty())
        return 0.0;
    // The span between the first and the last chunk, in step with dueOf(): 2,000,000 to 62,000,000
    // microseconds gives 60 s, and a single chunk gives 0.
    return static_cast<double>(d->capture.chunks.back().micros - d->capture.chunks.front().micros) / 1e6;
}

}  // namespace imusim
