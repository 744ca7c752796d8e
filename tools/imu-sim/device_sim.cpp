#include "device_sim.h"

#include "sim_model.h"
#include "sim_pty.h"
#include "sim_wire.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <optional>
#include <poll.h>
#include <random>
#include <set>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace imusim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMinDataRate = 1;
constexpr int kMaxDataRate = 1000;
constexpr std::size_t kMaxRecorded = 200000;     // samples; about 33 min at 100 Hz
constexpr std::size_t kDataBacklog = 16 * 1024;  // beyond this, data frames are dropped
// A UART carries 10 bits per byte (start, 8 data, stop). Unsent credit is kept for
// at most this long, so an idle line never bursts ahead of its speed.
constexpr double kLineBurstSeconds = 0.002;
// A data frame is queued only while the line has at most this much left to send, as
// a device whose transmitter is still busy skips the frame: it falls behind its
// data rate instead of building up delay.
constexpr double kLineQueueSeconds = 0.010;
constexpr std::size_t kFloodFill = 8 * 1024;
constexpr std::size_t kMaxOut = 256 * 1024;
// Stalls of the device thread up to this long are made up; at 1000 Hz with every
// output the burst still fits in the data backlog.
constexpr auto kMaxCatchUp = std::chrono::milliseconds(150);
// How soon a new host is noticed while the line is hung up: the open itself wakes
// the device through inotify; without it, the line is looked at this often.
constexpr auto kHangupPoll = std::chrono::milliseconds(5);
constexpr auto kHangupPollNotified = std::chrono::milliseconds(50);

// Item numbers and output bits, as the device knows them.
enum : std::uint8_t {
    ITEM_RATES = 0, ITEM_ACCEL = 1, ITEM_QUAT = 2, ITEM_PRESSURE = 3, ITEM_COV = 4,
    ITEM_EULER = 5, ITEM_MAG = 6, ITEM_BAUD = 7, ITEM_DATA_RATE = 8, ITEM_OUTPUTS = 9,
    CMD_FACTORY = 10, CMD_SAVE = 11, CMD_READ = 12, CMD_WRITE = 13, ITEM_MAG_RAW = 14,
    ITEM_MAG_CAL = 15, ITEM_VERSIONS = 16, ITEM_SERIAL = 17, CMD_CAL_START = 18,
    CMD_CAL_STOP = 19, CMD_CAL_DATA = 20, CMD_CAL_SIZE = 21, ITEM_ZERO_THRESHOLD = 23,
};

struct Sample {
    Pose pose;
    Vec3 rates;
    Vec3 accel;
    Vec3 raw;
};

}  // namespace

struct DeviceSim::Impl final : PtyLoop::Turns {
    SimConfig cfg;
    mutable std::mutex m;
    PtyLoop pty{m, *this};

    // Line state beside the pty.
    int watch = -1;  // inotify on the slave: every open and close by a host
    bool unplugged = false;
    std::uint64_t lineGeneration = 0;  // changes whenever master is closed
    std::uint64_t waitGeneration = 0;  // lineGeneration when the loop last began to wait
    Clock::time_point t0;

    // Device state.
    DeviceSettings cur, flash;
    bool factoryPending = false;
    std::optional<Pose> fixedPose;
    float pressure = model::kDefaultPressureHpa;
    bool quatOverride = false;
    std::array<float, 4> quatValue{{0, 0, 0, 1}};
    Vec3 hardIron;
    Mat3 softIron;
    double noise = 0;
    std::mt19937 rng;
    // A generator of their own, so switching the sensor noise on leaves the
    // fault sequence of a seed as it was.
    std::mt19937 imuRng;
    model::SensorNoise gyroNoise, accelNoise;
    std::vector<std::array<float, 3>> samples;
    bool recording = false;
    std::uint32_t reportedSize = 0;
    std::uint64_t blockRequests = 0;
    std::set<std::uint64_t> failingBlocks;

    // Faults.
    Faults faults;
    std::set<int> noReply, statusZero, wrongEcho;
    std::optional<Clock::time_point> unplugAt;
    bool flood = false;
    bool keepSent = false;
    std::vector<std::vector<std::uint8_t>> sentLog;  // data frames queued for the host

    // Observation.
    std::vector<Received> rx;
    std::uint64_t framesSent = 0, framesDropped = 0, framesCorrupted = 0, bytesOut = 0, noiseIn = 0;
    std::uint64_t framesBehind = 0;  // skipped because the line was still busy
    Clock::time_point frameDue;                  // the tick of the frame being made
    std::optional<Clock::time_point> lineFreeAt;  // when the line has sent all queued
    // Line pacing: bytes the line may still carry now, when it was last topped up,
    // and everything it could have carried since start (the bound on bytesOut).
    double lineCredit = 0.0;
    std::optional<Clock::time_point> lineToppedUp;
    double lineCapacity = 0.0;

    // Line.
    bool hungUp = true;
    std::uint32_t hostIn = 0, hostOut = 0;  // host receive / transmit speed, bit/s
    std::uint32_t seenIn = 0;     // hostIn when last looked at, to notice changes
    std::uint32_t waitSpeed = 0;  // hostOut while the device last waited for input (0: hung up)
    // Closes of the slave by hosts, seen through inotify. Hosts open it for writing;
    // the device's own look at the slave is read-only and so not counted. inotify
    // merges an event with an identical one still queued before it; opens are
    // watched too so that two host closes are never adjacent.
    std::uint64_t closes = 0, closesAtRefresh = 0;
    // A line's unread input goes when its last opener closes it, not when a second
    // opener (root, past the exclusive mode) lets go while the first reads on. The
    // openers are counted from every open and close; a merged event can only make
    // the count low, which errs towards the flush, and a hung-up line has none.
    int openers = 0;
    std::uint64_t lineEnds = 0, lineEndsAtRefresh = 0;
    wire::CommandReceiver receiver;
    std::vector<std::uint8_t> out;  // not yet written
    std::size_t outPos = 0;
    std::uint64_t enqueued = 0, written = 0;
    std::deque<std::uint64_t> frameEnds;  // stream positions where data frames end
    std::deque<std::uint64_t> chunkEnds;  // where each queued frame or reply ends
    struct Pending {
        Clock::time_point due;
        std::int64_t dueOnReplyClock;
        std::vector<std::uint8_t> bytes;
    };
    std::deque<Pending> replies;
    std::function<std::int64_t()> replyClock;  // when set, replies fall due on it
    Clock::time_point nextTick;

    explicit Impl(SimConfig c)
        : cfg(std::move(c)), cur(cfg.settings), flash(cfg.settings), hardIron(cfg.hardIron),
          softIron(cfg.softIron), noise(cfg.fieldNoise), rng(cfg.seed),
          imuRng(cfg.seed ^ 0x9E3779B9u), gyroNoise(cfg.gyroNoise), accelNoise(cfg.accelNoise)
    {
    }

    double seconds(Clock::time_point t) const
    {
        return std::chrono::duration<double>(t - t0).count();
    }

    Clock::duration period() const
    {
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / std::max<int>(cur.dataRate, 1)));
    }

    // --- model

    Vec3 rawField(const Pose& p) const
    {
        const Vec3 body = model::mulT(model::rotation(p), model::worldField(cfg.fieldRadius));
        Vec3 r = model::mul(softIron, body);
        for (int i = 0; i < 3; ++i)
            r[i] += hardIron[i];
        return r;
    }

    std::array<float, 3> calibrated(const Vec3& raw) const
    {
        std::array<float, 3> c{};
        for (int i = 0; i < 3; ++i) {
            float s = 0;
            for (int j = 0; j < 3; ++j)
                s += cur.magMatrix[j * 3 + i] * (static_cast<float>(raw[j]) + cur.magBias[j]);
            c[i] = s;
        }
        return c;
    }

    Sample sample(Clock::time_point t)
    {
        Sample s;
        const double sec = seconds(t);
        if (fixedPose) {
            s.pose = *fixedPose;
            s.rates = {{0, 0, 0}};
        } else {
            s.pose = model::trajectory(sec);
            s.rates = model::trajectoryRates(sec);
        }
        s.accel = model::specificForce(s.pose);
        const double dt = 1.0 / std::max<int>(cur.dataRate, 1);
        if (gyroNoise.active()) {
            const Vec3 n = gyroNoise.next(sec, dt, imuRng);
            for (int i = 0; i < 3; ++i)
                s.rates[i] += n[i];
        }
        if (accelNoise.active()) {
            const Vec3 n = accelNoise.next(sec, dt, imuRng);
            for (int i = 0; i < 3; ++i)
                s.accel[i] += n[i];
        }
        s.raw = rawField(s.pose);
        if (noise > 0)
            for (double& v : s.raw)
                v += std::normal_distribution<double>(0.0, noise)(rng);
        return s;
    }

    std::vector<std::uint8_t> dataFrame(const Sample& s)
    {
        const std::uint16_t mask = cur.outputs;
        wire::FrameBuilder fb(wire::TYPE_DATA);
        auto vec3 = [&fb](std::uint8_t id, double a, double b, double c) {
            fb.u8(id).f32(static_cast<float>(a)).f32(static_cast<float>(b)).f32(static_cast<float>(c));
        };
        if (mask & (1u << 0))
            vec3(ITEM_RATES, s.rates[0], s.rates[1], s.rates[2]);
        if (mask & (1u << 1))
            vec3(ITEM_ACCEL, s.accel[0], s.accel[1], s.accel[2]);
        if ((mask & (1u << 2)) && !faults.quaternionMissing) {
            fb.u8(ITEM_QUAT);
            if (quatOverride) {
                for (float v : quatValue)
                    fb.f32(v);
            } else {
                for (double v : model::quaternion(s.pose))
                    fb.f32(static_cast<float>(v));
            }
        }
        if (mask & (1u << 3))
            fb.u8(ITEM_PRESSURE).f32(pressure);
        if (mask & (1u << 4))
            vec3(ITEM_COV, model::kCovariance[0], model::kCovariance[1], model::kCovariance[2]);
        if (mask & (1u << 5))
            vec3(ITEM_EULER, s.pose.roll, s.pose.pitch, s.pose.yaw);
        if (mask & (1u << 6)) {
            const auto c = calibrated(s.raw);
            vec3(ITEM_MAG, c[0], c[1], c[2]);
        }
        if (mask & (1u << 8))
            vec3(ITEM_MAG_RAW, s.raw[0], s.raw[1], s.raw[2]);
        if (fb.payloadSize() == 0)
            return {};
        return fb.finish();
    }

    double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); }

    std::uint8_t noiseByte()
    {
        // Never the start byte: noise must not be able to form a frame.
        std::uint8_t b;
        do {
            b = static_cast<std::uint8_t>(rng() & 0xFF);
        } while (b == wire::START);
        return b;
    }

    // --- line

    static std::uint32_t speedOf(speed_t s) { return wire::speedToBaud(s); }

    void readHostSpeeds()
    {
        termios t{};
        if (pty.master() < 0 || ::tcgetattr(pty.master(), &t) != 0) {
            hostIn = hostOut = 0;
            return;
        }
        hostOut = speedOf(::cfgetospeed(&t));
        const speed_t in = ::cfgetispeed(&t);
        hostIn = in == B0 ? hostOut : speedOf(in);
    }

    void dropOutput()
    {
        out.clear();
        outPos = 0;
        frameEnds.clear();
        replies.clear();
        enqueued = written;
        chunkEnds.clear();
        lineFreeAt.reset();
    }

    // Data the host left unread in the slave's queue would survive its close and
    // reach the next opener, perhaps at another speed; a real adapter drops it.
    void flushSlaveInput()
    {
        if (pty.slave().empty())
            return;
        const int fd = ::open(pty.slave().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        ::tcflush(fd, TCIFLUSH);
        ::close(fd);
    }

    void drainWatch()
    {
        if (watch < 0)
            return;
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = ::read(watch, buf, sizeof buf);
            if (n <= 0)
                return;
            for (ssize_t i = 0; i < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + i);
                if (e->mask & IN_OPEN)
                    ++openers;
                if (e->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE))
                    openers = std::max(0, openers - 1);
                if (e->mask & IN_CLOSE_WRITE) {
                    ++closes;
                    if (openers == 0)
                        ++lineEnds;
                }
                i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    }

    // A host that changes speed must not get what was sent at the old one.
    void observeSpeeds()
    {
        readHostSpeeds();
        if (!hungUp && hostIn != seenIn)
            flushSlaveInput();
        seenIn = hostIn;
    }

    void refreshLine()
    {
        drainWatch();
        const bool hup = pty.hungUp();
        const bool hungUpNow = hup && !hungUp;
        if (hup)
            openers = 0;
        // The last host closed the line, even if one has opened it again since.
        const bool closed = lineEnds != lineEndsAtRefresh || hungUpNow;
        if (hungUpNow)
            dropOutput();
        hungUp = hup;
        // Input that came meanwhile is judged by what was known before it came.
        readIn();
        if (hungUpNow)
            receiver.reset();
        if (closed)
            flushSlaveInput();
        closesAtRefresh = closes;
        lineEndsAtRefresh = lineEnds;
        observeSpeeds();
        waitSpeed = hungUp ? 0 : hostOut;
    }

    bool speedMatchesForWrite() const { return hostIn == cur.baudRate; }

    void emit(std::vector<std::uint8_t> bytes, bool isData, bool damaged = false)
    {
        if (hungUp || pty.master() < 0 || bytes.empty())
            return;
        const std::size_t pending = out.size() - outPos;
        if (isData && !flood && pending > kDataBacklog)
            return;
        // When the line will have sent everything queued.
        const Clock::time_point at = isData ? frameDue : Clock::now();
        if (!lineFreeAt || *lineFreeAt < at)
            lineFreeAt = at;
        *lineFreeAt += std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(double(bytes.size()) / lineBytesPerSecond()));
        if (pending + bytes.size() > kMaxOut)
            return;
        if (!speedMatchesForWrite()) {
            for (auto& b : bytes)
                b = noiseByte();
            isData = false;
        }
        out.insert(out.end(), bytes.begin(), bytes.end());
        if (isData && keepSent)
            sentLog.push_back(bytes);
        if (isData && damaged)
            ++framesCorrupted;
        enqueued += bytes.size();
        chunkEnds.push_back(enqueued);
        if (isData)
            frameEnds.push_back(enqueued);
    }

    double lineBytesPerSecond() const { return cur.baudRate / 10.0; }

    // Credit accrues at the line's speed while the line is up; a flood is the
    // benchmark's deliberate exception and goes as fast as the pty takes it.
    void topUpLine(Clock::time_point now)
    {
        if (hungUp || pty.master() < 0) {
            lineToppedUp.reset();
            lineCredit = 0.0;
            return;
        }
        if (lineToppedUp) {
            const double gained = std::chrono::duration<double>(now - *lineToppedUp).count() * lineBytesPerSecond();
            lineCapacity += gained;
            lineCredit = std::min(lineCredit + gained, std::max(lineBurst(), double(nextChunkBytes())));
        }
        lineToppedUp = now;
    }

    double lineBurst() const { return std::max(32.0, lineBytesPerSecond() * kLineBurstSeconds); }

    // Unsent bytes of the oldest queued frame or reply.
    std::size_t nextChunkBytes() const
    {
        return chunkEnds.empty() ? 0 : static_cast<std::size_t>(chunkEnds.front() - written);
    }

    // Whole frames and replies only, as many as the credit covers: a host that
    // flushes its input on a speed change then never keeps the tail of a frame.
    std::size_t lineRoom() const
    {
        std::size_t room = 0;
        for (const std::uint64_t end : chunkEnds) {
            if (double(end - written) > lineCredit)
                break;
            room = static_cast<std::size_t>(end - written);
        }
        return room;
    }

    // When the line will have room for the next chunk of what is queued.
    std::optional<Clock::time_point> lineReadyAt(Clock::time_point now) const
    {
        if (flood || hungUp || outPos >= out.size())
            return std::nullopt;
        const double want = double(nextChunkBytes()) - lineCredit;
        if (want <= 0.0)
            return std::nullopt;  // credit enough: the pty's POLLOUT says when
        return now + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(want / lineBytesPerSecond()));
    }

    void writeOut()
    {
        topUpLine(Clock::now());
        if (hungUp || pty.master() < 0 || outPos >= out.size())
            return;
        observeSpeeds();
        if (!speedMatchesForWrite()) {
            // The host changed speed under queued frames: they arrive as noise.
            for (std::size_t i = outPos; i < out.size(); ++i)
                out[i] = noiseByte();
            frameEnds.clear();
        }
        while (outPos < out.size()) {
            std::size_t room = out.size() - outPos;
            if (!flood)
                room = std::min(room, lineRoom());
            if (room == 0)
                break;
            const ssize_t n = ::write(pty.master(), out.data() + outPos, room);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    dropOutput();  // EIO: the slave went away; refreshLine sees it next
                break;
            }
            outPos += static_cast<std::size_t>(n);
            if (!flood)
                lineCredit -= double(n);
            written += static_cast<std::uint64_t>(n);
            bytesOut += static_cast<std::uint64_t>(n);
            while (!chunkEnds.empty() && chunkEnds.front() <= written)
                chunkEnds.pop_front();
            while (!frameEnds.empty() && frameEnds.front() <= written) {
                frameEnds.pop_front();
                ++framesSent;
            }
        }
        if (outPos == out.size()) {
            out.clear();
            outPos = 0;
        } else if (outPos > 64 * 1024) {
            out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(outPos));
            outPos = 0;
        }
    }

    void readIn()
    {
        std::uint8_t buf[4096];
        for (;;) {
            const ssize_t n = ::read(pty.master(), buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;  // EAGAIN, or EIO while the slave is closed
            // A host may set its speed, write, close and reopen at another speed
            // before the device gets to read, so the speed now does not tell how
            // the bytes were sent. They count as heard when the host was at the
            // device's speed before the wait or is now, or when a host closed the
            // line meanwhile: a session whose speed the device may never have seen
            // gets the benefit of the doubt.
            drainWatch();
            observeSpeeds();
            const bool closedMeanwhile = closes != closesAtRefresh;
            if (waitSpeed != cur.baudRate && hostOut != cur.baudRate && !closedMeanwhile) {
                // At the wrong speed a UART sees only garbage.
                noiseIn += static_cast<std::uint64_t>(n);
                receiver.reset();
                continue;
            }
            for (ssize_t i = 0; i < n; ++i)
                if (receiver.push(buf[i]))
                    handleCommand(receiver.frame());
        }
    }

    // --- device behaviour

    void reply(std::vector<std::uint8_t> frame)
    {
        int latencyMs = faults.replyLatencyMs;
        if (faults.replyLatencyMaxMs > latencyMs)
            latencyMs = std::uniform_int_distribution<int>(latencyMs, faults.replyLatencyMaxMs)(rng);
        if (latencyMs <= 0) {
            emit(std::move(frame), false);
            return;
        }
        // Kept in order of due time: the latency may change while replies wait.
        const auto due = Clock::now() + std::chrono::milliseconds(latencyMs);
        const std::int64_t dueOnClock = replyClock ? replyClock() + latencyMs : 0;
        const auto at = std::upper_bound(replies.begin(), replies.end(), Pending{due, dueOnClock, {}},
                                         [this](const Pending& a, const Pending& b) { return dueBefore(a, b); });
        replies.insert(at, Pending{due, dueOnClock, std::move(frame)});
    }

    bool dueBefore(const Pending& a, const Pending& b) const
    {
        return replyClock ? a.dueOnReplyClock < b.dueOnReplyClock : a.due < b.due;
    }

    bool replyDue(const Pending& p, Clock::time_point now) const
    {
        return replyClock ? replyClock() >= p.dueOnReplyClock : p.due <= now;
    }

    void replyStatus(std::uint8_t code, bool done)
    {
        reply(wire::FrameBuilder(wire::TYPE_REPLY).u8(code).u8(done ? 1 : 0).finish());
    }

    void addParameter(wire::FrameBuilder& fb, std::uint8_t id) const
    {
        switch (id) {
        case ITEM_BAUD: fb.u8(id).u32(cur.baudRate); break;
        case ITEM_DATA_RATE: fb.u8(id).u16(cur.dataRate); break;
        case ITEM_OUTPUTS: fb.u8(id).u16(cur.outputs); break;
        case ITEM_VERSIONS: fb.u8(id).u16(cfg.firmwareVersion).u16(cfg.hardwareVersion); break;
        case ITEM_SERIAL: fb.u8(id).u32(cfg.serialNumber); break;
        case ITEM_ZERO_THRESHOLD: fb.u8(id).f32(cur.zeroThreshold); break;
        case ITEM_MAG_CAL:
            fb.u8(id);
            for (float v : cur.magBias)
                fb.f32(v);
            for (float v : cur.magMatrix)
                fb.f32(v);
            break;
        default: break;
        }
    }

    void handleWrite(const std::uint8_t* p, std::size_t n)
    {
        const std::uint8_t id = p[1];
        const bool wrong = wrongEcho.count(id) != 0;
        wire::FrameBuilder fb(wire::TYPE_REPLY);
        switch (id) {
        case ITEM_DATA_RATE: {
            const std::uint16_t rate = wire::readU16(p + 2);
            if (rate >= kMinDataRate && rate <= kMaxDataRate && rate != cur.dataRate) {
                cur.dataRate = rate;
                nextTick = Clock::now() + period();
            }
            fb.u8(id).u16(static_cast<std::uint16_t>(cur.dataRate + (wrong ? 1 : 0)));
            break;
        }
        case ITEM_OUTPUTS:
            cur.outputs = wire::readU16(p + 2);
            fb.u8(id).u16(static_cast<std::uint16_t>(cur.outputs ^ (wrong ? 0x8000 : 0)));
            break;
        case ITEM_BAUD: {
            const std::uint32_t baud = wire::readU32(p + 2);
            if (wire::baudToSpeed(baud) != B0)
                cur.baudRate = baud;  // at once, and no reply
            return;
        }
        case ITEM_ZERO_THRESHOLD:
            cur.zeroThreshold = wire::readF32(p + 2);
            fb.u8(id).f32(cur.zeroThreshold + (wrong ? 1.0f : 0.0f));
            break;
        case ITEM_MAG_CAL: {
            if (n < 2 + 12 * 4)
                return;
            for (int i = 0; i < 3; ++i)
                cur.magBias[i] = wire::readF32(p + 2 + 4 * i);
            for (int i = 0; i < 9; ++i)
                cur.magMatrix[i] = wire::readF32(p + 14 + 4 * i);
            fb.u8(id);
            for (int i = 0; i < 3; ++i) {
                float v = cur.magBias[i];
                if (wrong && i == 0)
                    v = std::nextafter(v, std::numeric_limits<float>::infinity());
                fb.f32(v);
            }
            for (float v : cur.magMatrix)
                fb.f32(v);
            break;
        }
        default:
            return;
        }
        reply(fb.finish());
    }

    void handleBlock(const std::uint8_t* p)
    {
        const std::uint64_t index = blockRequests++;
        if (failingBlocks.erase(index))
            return;
        const std::size_t first = (wire::readU32(p + 1) / BLOCK_BYTES) * SAMPLES_PER_BLOCK;
        wire::FrameBuilder fb(wire::TYPE_REPLY);
        fb.u8(CMD_CAL_DATA);
        for (int rec = 0; rec < SAMPLES_PER_BLOCK / 2; ++rec) {
            for (int k = 0; k < 2; ++k) {
                const std::size_t i = first + static_cast<std::size_t>(rec * 2 + k);
                const std::array<float, 3> v = i < samples.size() ? samples[i] : std::array<float, 3>{};
                fb.f32(v[0]).f32(v[1]).f32(v[2]);
            }
            fb.f32(0.f).f32(0.f);
        }
        reply(fb.finish());
    }

    std::uint32_t dataSize() const
    {
        if (reportedSize != 0)
            return reportedSize;
        return static_cast<std::uint32_t>(samples.size() / SAMPLES_PER_BLOCK) * BLOCK_BYTES;
    }

    void handleCommand(const std::vector<std::uint8_t>& frame)
    {
        rx.push_back({frame, seconds(Clock::now()), cur.baudRate});  // heard, so at its speed
        const std::uint8_t* p = frame.data() + wire::HEADER_BYTES;
        const std::size_t n = frame.size() - wire::HEADER_BYTES - wire::CHECKSUM_BYTES;
        if (n == 0)
            return;
        const std::uint8_t code = p[0];
        const int key = (code == CMD_WRITE && n >= 2) ? p[1] : code;
        if (noReply.count(key))
            return;
        if (faults.oneCommandAtATime && !replies.empty())
            return;  // still busy with the last one
        const bool zero = statusZero.count(code) != 0;
        switch (code) {
        case CMD_READ: {
            wire::FrameBuilder fb(wire::TYPE_REPLY);
            for (std::size_t i = 1; i < n; ++i)
                addParameter(fb, p[i]);
            if (fb.payloadSize() > 0)
                reply(fb.finish());
            break;
        }
        case CMD_WRITE:
            if (n >= 6)
                handleWrite(p, n);
            break;
        case CMD_FACTORY:
            if (!zero)
                factoryPending = true;
            replyStatus(code, !zero);
            break;
        case CMD_SAVE:
            if (!zero)
                flash = cur;
            replyStatus(code, !zero);
            break;
        case CMD_CAL_START:
            if (!zero) {
                recording = true;
                samples.clear();
            }
            replyStatus(code, !zero);
            break;
        case CMD_CAL_STOP:
            if (!zero)
                recording = false;
            replyStatus(code, !zero);
            break;
        case CMD_CAL_SIZE: {
            const std::uint32_t size = dataSize() + (wrongEcho.count(code) ? BLOCK_BYTES : 0);
            reply(wire::FrameBuilder(wire::TYPE_REPLY).u8(code).u32(size).finish());
            break;
        }
        case CMD_CAL_DATA:
            if (n >= 9)
                handleBlock(p);
            break;
        default:
            break;
        }
    }

    void tick(Clock::time_point t)
    {
        frameDue = t;
        const bool wantFrame = !flood && cur.outputs != 0 && !hungUp;
        if (!recording && !wantFrame)
            return;
        const Sample s = sample(t);
        if (recording && samples.size() < kMaxRecorded)
            samples.push_back({{static_cast<float>(s.raw[0]), static_cast<float>(s.raw[1]),
                                static_cast<float>(s.raw[2])}});
        if (!wantFrame)
            return;
        sendData(s);
    }

    // The line's own timetable: is it still busy with more than it may queue at the
    // device's time for this frame (a tick's time, so a stall of this thread
    // changes nothing)?
    bool lineBehind() const
    {
        return !flood && lineFreeAt
            && std::chrono::duration<double>(*lineFreeAt - frameDue).count() > kLineQueueSeconds;
    }

    void sendData(const Sample& s)
    {
        // A frame the line has no room for is never made, so fault knobs count
        // only frames that go out.
        if (!hungUp && pty.master() >= 0 && lineBehind()) {
            ++framesBehind;
            return;
        }
        if (faults.dropFraction > 0 && uniform() < faults.dropFraction) {
            ++framesDropped;
            return;
        }
        auto frame = dataFrame(s);
        if (frame.empty())
            return;
        bool corrupt = faults.corruptFraction > 0 && uniform() < faults.corruptFraction;
        if (faults.corruptNextFrames > 0) {
            --faults.corruptNextFrames;
            corrupt = true;
        }
        if (corrupt) {
            // One payload or checksum byte changed: the checksum can no longer match.
            const std::size_t i = wire::HEADER_BYTES
                + static_cast<std::size_t>(rng() % (frame.size() - wire::HEADER_BYTES));
            frame[i] ^= static_cast<std::uint8_t>(1 + rng() % 255);
        }
        if (faults.longLengthNextFrames > 0) {
            --faults.longLengthNextFrames;
            frame[3] = static_cast<std::uint8_t>(frame[3] + 15);
            corrupt = true;
        } else if (faults.corruptLengthFraction > 0 && uniform() < faults.corruptLengthFraction) {
            // The low or the high byte of the declared length, changed to any other value.
            frame[2 + rng() % 2] ^= static_cast<std::uint8_t>(1 + rng() % 255);
            corrupt = true;
        }
        emit(std::move(frame), true, corrupt);
    }

    void fillFlood()
    {
        if (!flood || hungUp || cur.outputs == 0)
            return;
        const auto now = Clock::now();
        frameDue = now;
        for (int i = 0; i < 256 && out.size() - outPos < kFloodFill; ++i)
            sendData(sample(now));
    }

    void closeMaster()
    {
        pty.closeMaster();
        if (watch >= 0)
            ::close(watch);
        watch = -1;
        ++lineGeneration;
        hungUp = true;
        hostIn = hostOut = 0;
        out.clear();
        outPos = 0;
        frameEnds.clear();
        chunkEnds.clear();
        replies.clear();
        lineFreeAt.reset();
    }

    void doUnplug()
    {
        if (unplugged)
            return;
        closeMaster();
        pty.removeLink();
        unplugged = true;
        unplugAt.reset();
    }

    void begin() override { nextTick = Clock::now() + period(); }

    PtyLoop::Wait turn() override
    {
        auto now = Clock::now();
        if (unplugAt && now >= *unplugAt)
            doUnplug();
        std::optional<Clock::time_point> deadline;
        if (!unplugged) {
            refreshLine();
            // A real device never stalls, so a short stall of this thread (a loaded
            // host) is made up with a burst; only a long one (suspend) is skipped.
            if (now - nextTick > std::max<Clock::duration>(5 * period(), kMaxCatchUp))
                nextTick = now;
            while (nextTick <= now) {
                tick(nextTick);
                nextTick += period();
            }
            while (!replies.empty() && replyDue(replies.front(), now)) {
                auto bytes = std::move(replies.front().bytes);
                replies.pop_front();
                emit(std::move(bytes), false);
            }
            fillFlood();
            writeOut();
            deadline = nextTick;
            if (const auto ready = lineReadyAt(Clock::now()))
                deadline = std::min(*deadline, *ready);
            // Another clock can move on at any moment: looked at every millisecond.
            if (!replies.empty())
                deadline = std::min(*deadline, replyClock ? now + std::chrono::milliseconds(1)
                                                          : replies.front().due);
            if (hungUp)
                deadline = std::min(*deadline, now + (watch >= 0 ? kHangupPollNotified : kHangupPoll));
        }
        if (unplugAt)
            deadline = deadline ? std::min(*deadline, *unplugAt) : *unplugAt;

        PtyLoop::Wait wait;
        wait.otherFd = watch;
        if (!unplugged && !hungUp && pty.master() >= 0) {
            wait.lineEvents = POLLIN;
            // Without line credit the deadline wakes the device, not the pty.
            if ((outPos < out.size() && (flood || lineRoom() > 0)) || (flood && cur.outputs != 0))
                wait.lineEvents |= POLLOUT;
        }
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                *deadline - Clock::now()).count();
            wait.timeoutMs = left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
        }
        waitGeneration = lineGeneration;
        return wait;
    }

    void lineReadable() override
    {
        if (waitGeneration != lineGeneration || unplugged)
            return;
        readIn();
    }
};

DeviceSim::DeviceSim(SimConfig config) : d(std::make_unique<Impl>(std::move(config))) {}

DeviceSim::~DeviceSim()
{
    stop();
}

bool DeviceSim::start()
{
    std::lock_guard<std::mutex> lock(d->m);
    if (d->pty.running())
        return true;
    if (!d->pty.open(d->cur.baudRate, d->cfg.linkPath))
        return false;
    d->watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (d->watch >= 0 && ::inotify_add_watch(d->watch, d->pty.slave().c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        ::close(d->watch);
        d->watch = -1;
    }
    d->closes = d->closesAtRefresh = 0;
    d->lineEnds = d->lineEndsAtRefresh = 0;
    d->openers = 0;
    d->hungUp = true;
    d->unplugged = false;
    d->t0 = Clock::now();
    d->pty.run();
    return true;
}

void DeviceSim::stop()
{
    std::unique_lock<std::mutex> lock(d->m);
    if (d->pty.stop(lock))
        d->closeMaster();
}

std::string DeviceSim::slavePath() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->pty.slave();
}

std::string DeviceSim::linkPath() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->cfg.linkPath;
}

DeviceSettings DeviceSim::current() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->cur;
}

DeviceSettings DeviceSim::flash() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->flash;
}

void DeviceSim::setBaudRate(std::uint32_t baud)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->cur.baudRate = baud;
    d->pty.wake();
}

void DeviceSim::setDataRate(std::uint16_t hz)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->cur.dataRate = std::max<std::uint16_t>(hz, 1);
    d->nextTick = Clock::now() + d->period();
    d->pty.wake();
}

void DeviceSim::setOutputs(std::uint16_t mask)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->cur.outputs = mask;
    d->pty.wake();
}

bool DeviceSim::factoryResetPending() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->factoryPending;
}

void DeviceSim::restart()
{
    std::lock_guard<std::mutex> lock(d->m);
    if (d->factoryPending) {
        d->flash = d->cfg.factory;
        d->factoryPending = false;
    }
    d->cur = d->flash;
    // RAM does not survive a power cycle.
    d->recording = false;
    d->samples.clear();
    d->receiver.reset();
    d->out.clear();
    d->outPos = 0;
    d->frameEnds.clear();
    d->chunkEnds.clear();
    d->lineFreeAt.reset();
    d->replies.clear();
    d->enqueued = d->written;
    d->nextTick = Clock::now() + d->period();
    d->pty.wake();
}

void DeviceSim::setPose(Pose pose)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->fixedPose = pose;
}

void DeviceSim::followTrajectory()
{
    std::lock_guard<std::mutex> lock(d->m);
    d->fixedPose.reset();
}

Pose DeviceSim::trajectoryPose(double seconds)
{
    return model::trajectory(seconds);
}

Pose DeviceSim::currentPose() const
{
    std::lock_guard<std::mutex> lock(d->m);
    if (d->fixedPose)
        return *d->fixedPose;
    return model::trajectory(d->pty.running() ? d->seconds(Clock::now()) : 0.0);
}

void DeviceSim::setPressure(float hpa)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->pressure = hpa;
}

void DeviceSim::setQuaternionOverride(bool on, std::array<float, 4> xyzw)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->quatOverride = on;
    d->quatValue = xyzw;
}

void DeviceSim::setHardIron(Vec3 bias)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->hardIron = bias;
}

void DeviceSim::setSoftIron(Mat3 m)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->softIron = m;
}

void DeviceSim::setFieldNoise(double sigma)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->noise = std::max(0.0, sigma);
}

void DeviceSim::setImuNoise(NoiseDensity gyro, NoiseDensity accel)
{
    auto sane = [](NoiseDensity d) {
        d.white = std::isfinite(d.white) ? std::max(0.0, d.white) : 0.0;
        d.walk = std::isfinite(d.walk) ? std::max(0.0, d.walk) : 0.0;
        return d;
    };
    std::lock_guard<std::mutex> lock(d->m);
    d->gyroNoise.setDensity(sane(gyro));
    d->accelNoise.setDensity(sane(accel));
}

Vec3 DeviceSim::rawFieldFor(Pose pose) const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->rawField(pose);
}

std::array<float, 3> DeviceSim::calibratedFieldFor(const Vec3& raw) const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->calibrated(raw);
}

void DeviceSim::setRecordedSamples(std::vector<std::array<float, 3>> samples)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->samples = std::move(samples);
}

std::vector<std::array<float, 3>> DeviceSim::recordedSamples() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->samples;
}

bool DeviceSim::recording() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->recording;
}

void DeviceSim::setReportedDataSize(std::uint32_t bytes)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->reportedSize = bytes;
}

void DeviceSim::failBlockRequest(int n)
{
    std::lock_guard<std::mutex> lock(d->m);
    if (n >= 0)
        d->failingBlocks.insert(d->blockRequests + static_cast<std::uint64_t>(n));
}

void DeviceSim::setFaults(Faults f)
{
    std::lock_guard<std::mutex> lock(d->m);
    f.dropFraction = std::clamp(f.dropFraction, 0.0, 1.0);
    f.corruptFraction = std::clamp(f.corruptFraction, 0.0, 1.0);
    f.replyLatencyMs = std::max(0, f.replyLatencyMs);
    f.replyLatencyMaxMs = std::max(0, f.replyLatencyMaxMs);
    f.corruptLengthFraction = std::clamp(f.corruptLengthFraction, 0.0, 1.0);
    f.corruptNextFrames = std::max(0, f.corruptNextFrames);
    f.longLengthNextFrames = std::max(0, f.longLengthNextFrames);
    d->faults = f;
}

Faults DeviceSim::faults() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->faults;
}

namespace {
void setKey(std::set<int>& s, int key, bool on)
{
    if (on)
        s.insert(key);
    else
        s.erase(key);
}
}  // namespace

void DeviceSim::setNoReply(int code, bool on)
{
    std::lock_guard<std::mutex> lock(d->m);
    setKey(d->noReply, code, on);
}

void DeviceSim::setStatusZero(int code, bool on)
{
    std::lock_guard<std::mutex> lock(d->m);
    setKey(d->statusZero, code, on);
}

void DeviceSim::setWrongEcho(int code, bool on)
{
    std::lock_guard<std::mutex> lock(d->m);
    setKey(d->wrongEcho, code, on);
}

void DeviceSim::unplug()
{
    std::lock_guard<std::mutex> lock(d->m);
    d->doUnplug();
    d->pty.wake();
}

void DeviceSim::unplugAfterMs(int ms)
{
    std::lock_guard<std::mutex> lock(d->m);
    if (d->unplugged)
        return;
    d->unplugAt = Clock::now() + std::chrono::milliseconds(std::max(0, ms));
    d->pty.wake();
}

bool DeviceSim::unplugged() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->unplugged;
}

std::vector<DeviceSim::Received> DeviceSim::received() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->rx;
}

void DeviceSim::clearReceived()
{
    std::lock_guard<std::mutex> lock(d->m);
    d->rx.clear();
}

int DeviceSim::countCommands(int code, int paramId) const
{
    std::lock_guard<std::mutex> lock(d->m);
    int count = 0;
    for (const auto& r : d->rx) {
        if (r.frame.size() <= static_cast<std::size_t>(wire::HEADER_BYTES + wire::CHECKSUM_BYTES))
            continue;
        if (r.frame[wire::HEADER_BYTES] != code)
            continue;
        if (paramId >= 0
            && (r.frame.size() < static_cast<std::size_t>(wire::HEADER_BYTES + wire::CHECKSUM_BYTES + 2)
                || r.frame[wire::HEADER_BYTES + 1] != paramId))
            continue;
        ++count;
    }
    return count;
}

void DeviceSim::keepSentFrames(bool on)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->keepSent = on;
    if (!on)
        d->sentLog.clear();
}

std::vector<std::vector<std::uint8_t>> DeviceSim::sentDataFrames() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->sentLog;
}

std::uint64_t DeviceSim::dataFramesSent() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->framesSent;
}

std::uint64_t DeviceSim::dataFramesDropped() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->framesDropped;
}

std::uint64_t DeviceSim::dataFramesCorrupted() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->framesCorrupted;
}

std::uint64_t DeviceSim::bytesSent() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->bytesOut;
}

std::uint64_t DeviceSim::lineCapacityBytes() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return static_cast<std::uint64_t>(d->lineCapacity);
}

std::uint64_t DeviceSim::dataFramesBehind() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->framesBehind;
}

std::uint64_t DeviceSim::noiseBytesReceived() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->noiseIn;
}

std::uint32_t DeviceSim::hostBaud() const
{
    std::lock_guard<std::mutex> lock(d->m);
    termios t{};
    if (d->pty.master() < 0 || ::tcgetattr(d->pty.master(), &t) != 0)
        return 0;
    return wire::speedToBaud(::cfgetospeed(&t));
}

void DeviceSim::setFlood(bool on)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->flood = on;
    d->pty.wake();
}

void DeviceSim::setReplyClock(std::function<std::int64_t()> nowMs)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->replyClock = std::move(nowMs);
    d->pty.wake();
}

std::int64_t DeviceSim::nextReplyDueMs() const
{
    std::lock_guard<std::mutex> lock(d->m);
    if (!d->replyClock || d->replies.empty())
        return -1;
    return d->replies.front().dueOnReplyClock;
}

std::size_t DeviceSim::bytesUnsent() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->out.size() - d->outPos;
}

std::size_t DeviceSim::inputUnread() const
{
    std::lock_guard<std::mutex> lock(d->m);
    int n = 0;
    if (d->pty.master() < 0 || ::ioctl(d->pty.master(), FIONREAD, &n) != 0)
        return 0;
    return static_cast<std::size_t>(n);
}

}  // namespace imusim
