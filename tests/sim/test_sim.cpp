// The simulated device as a host sees it: raw termios on the pty, and a frame
// decoder of this test's own, so the device is checked against the wire format
// rather than against any other code of the project.

#include "testsupport/test_frames.h"
#include "tools/imu-sim/device_sim.h"

#include <QElapsedTimer>
#include <QtTest>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

namespace {

// Reads hex digits in pairs and skips whatever is not a hex digit, so frames can be written with
// spaces: "53 0C" gives the bytes 0x53 and 0x0C. An odd digit left at the end is dropped.
Bytes hex(const char* s)
{
    Bytes out;
    unsigned v = 0;
    int digits = 0;
    for (; *s; ++s) {
        const char c = *s;
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        if (d < 0)
            continue;
        v = v * 16 + static_cast<unsigned>(d);
        if (++digits == 2) {
            out.push_back(static_cast<std::uint8_t>(v));
            v = 0;
            digits = 0;
        }
    }
    return out;
}

QByteArray toHex(const Bytes& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size())).toHex(' ');
}

// A speed not listed gives B0, which on a terminal means hang up, so a test row with a new speed
// needs its case here first.
speed_t speedFor(std::uint32_t baud)
{
    switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    case 1000000: return B1000000;
    default: return B0;
    }
}

// --- host-side frame decoding, written from the frame format alone

struct Frame {
    std::uint8_t type = 0;
    Bytes payload;
    // Frames with a wrong sum are kept and marked rather than dropped, since the fault tests count
    // them.
    bool checksumOk = false;
};

// State 0 waits for 0x53, 1 takes the type, 2 and 3 the length with its low byte first, 4 the
// rest. The state outlives a call to feed(), so a frame split over two reads comes out whole from
// the second. Example: 53 47 08 00 12 01 13 00 has length 8, so four bytes follow the header; the
// payload is 12 01 and its sum 0x13 matches the last two bytes.
class StreamDecoder {
public:
    std::vector<Frame> feed(const Bytes& bytes)
    {
        std::vector<Frame> frames;
        for (std::uint8_t b : bytes) {
            switch (state_) {
            case 0:
                if (b == 0x53)
                    state_ = 1;
                break;
            case 1:
                if (b == 'D' || b == 'G') {
                    type_ = b;
                    state_ = 2;
                } else {
                    state_ = 0;
                }
                break;
            case 2:
                length_ = b;
                state_ = 3;
                break;
            case 3:
                length_ |= static_cast<unsigned>(b) << 8;
                body_.clear();
                // The length counts the whole frame: four header bytes, payload and two checksum
                // bytes, so 6 is an empty payload and less cannot be a frame. The upper bound
                // limits how much of the stream a damaged length can swallow.
                state_ = (length_ < 6 || length_ > 4096) ? 0 : 4;
                break;
            case 4:
                body_.push_back(b);
                if (body_.size() + 4 == length_) {
                    Frame f;
                    f.type = type_;
                    f.payload.assign(body_.begin(), body_.end() - 2);
                    unsigned sum = 0;
                    for (auto p : f.payload)
                        sum += p;
                    const unsigned want = body_[body_.size() - 2] | (body_[body_.size() - 1] << 8);
                    // The sum covers the payload alone and is kept to 16 bits. For 0D 09 FF 17 00
                    // 00 it is 13 + 9 + 255 + 23 = 300, sent as 2C 01.
                    f.checksumOk = (sum & 0xFFFF) == want;
                    frames.push_back(std::move(f));
                    state_ = 0;
                }
                break;
            }
        }
        return frames;
    }

private:
    int state_ = 0;
    std::uint8_t type_ = 0;
    unsigned length_ = 0;
    Bytes body_;
};

// Builds the float from little-endian bytes, whatever the byte order of the machine. There is no
// bounds check: four bytes must exist from at on.
float f32At(const Bytes& b, std::size_t at)
{
    std::uint32_t bits = static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8)
        | (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

std::uint32_t uAt(const Bytes& b, std::size_t at, int size)
{
    std::uint32_t v = 0;
    for (int i = 0; i < size; ++i)
        v |= static_cast<std::uint32_t>(b[at + static_cast<std::size_t>(i)]) << (8 * i);
    return v;
}

// The two readers count differently: f(1) is the second float, at byte 4, while the at of u() is a
// byte offset, as in u(2, 2) for the upper half of a four-byte value.
struct Item {
    int id;
    Bytes value;
    float f(int i) const { return f32At(value, static_cast<std::size_t>(4 * i)); }
    std::uint32_t u(int size, int at = 0) const { return uAt(value, static_cast<std::size_t>(at), size); }
};

// Value size in bytes, without the id byte. Items carry no length of their own, so a wrong number
// here shifts the reading of whatever follows in the frame. -1 stands for an id unknown in that
// frame type, 0 for item 20, whose size depends on the frame.
int itemSize(std::uint8_t type, int id)
{
    if (type == 'D') {
        switch (id) {
        case 0: case 1: case 4: case 5: case 6: case 14: return 12;
        case 2: return 16;
        case 3: return 4;
        case 22: return 36;
        default: return -1;
        }
    }
    switch (id) {
    case 7: case 16: case 17: case 21: case 23: return 4;
    case 8: case 9: return 2;
    case 10: case 11: case 18: case 19: return 1;
    case 15: return 48;
    case 20: return 0;  // the rest, in whole 3-float groups
    default: return -1;
    }
}

// Walks the payload as id byte plus value, in wire order. An item cut short by the end of the
// payload ends the walk and is left out.
std::vector<Item> items(const Frame& f)
{
    std::vector<Item> out;
    std::size_t i = 0;
    while (i < f.payload.size()) {
        const int id = f.payload[i];
        int size = itemSize(f.type, id);
        if (size < 0) {
            // An unknown id gives no size to skip by, so the walk moves on one byte. The stray
            // byte is in no item, which is how the stream test notices it: its item sizes no
            // longer add up to the payload.
            ++i;
            continue;
        }
        // What remains after the id, rounded down to whole 12-byte groups: 96 in a block reply of
        // 97 payload bytes, and an empty value when fewer than 12 are left.
        if (size == 0)
            size = static_cast<int>((f.payload.size() - i - 1) / 12 * 12);
        if (i + 1 + static_cast<std::size_t>(size) > f.payload.size())
            break;
        out.push_back({id, Bytes(f.payload.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                 f.payload.begin() + static_cast<std::ptrdiff_t>(i + 1 + static_cast<std::size_t>(size)))});
        i += 1 + static_cast<std::size_t>(size);
    }
    return out;
}

// Returns the first match as a copy, because the list made by items() is gone after the call.
std::optional<Item> findItem(const Frame& f, int id)
{
    for (auto& it : items(f))
        if (it.id == id)
            return it;
    return std::nullopt;
}

Bytes command(const Bytes& payload)
{
    const QByteArray f = tf::frame('C', QByteArray(reinterpret_cast<const char*>(payload.data()),
                                                   static_cast<qsizetype>(payload.size())));
    return Bytes(f.begin(), f.end());
}

// Appends the low size bytes of v, low byte first: 200 with size 4 becomes C8 00 00 00.
void putU(Bytes& b, std::uint32_t v, int size)
{
    for (int i = 0; i < size; ++i)
        b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

void putF(Bytes& b, float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    putU(b, bits, 4);
}

// Command 13 with a parameter id and a value field padded to four bytes. writeParam(8, 50, 2) has
// the payload 0D 08 32 00 00 00; with header and checksum the frame is 12 bytes, the count some
// tests compare the write with.
Bytes writeParam(int id, std::uint32_t value, int size)
{
    Bytes p{13, static_cast<std::uint8_t>(id)};
    putU(p, value, size);
    while (p.size() < 6)
        p.push_back(0);
    return command(p);
}

// --- the host's end of the line, raw termios

class Host {
public:
    ~Host() { close(); }

    bool open(const std::string& path, std::uint32_t baud, bool configure = true)
    {
        // Closing first makes a reopen the end of one session and the start of another, which the
        // quick reopen test relies on. With configure false the line keeps the settings it has and
        // baud is not used.
        close();
        // O_NOCTTY keeps the pty from becoming the test's controlling terminal, and O_NONBLOCK
        // lets a read with nothing there return at once, as readUntil() needs to hold its time
        // limit.
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0)
            return false;
        eof_ = false;
        return !configure || setBaud(baud);
    }

    // Changes the settings at once, without draining or flushing, so bytes already queued stay
    // queued. The device reports the speed set here as hostBaud().
    bool setBaud(std::uint32_t baud)
    {
        termios t{};
        if (::tcgetattr(fd_, &t) != 0)
            return false;
        ::cfmakeraw(&t);
        ::cfsetspeed(&t, speedFor(baud));
        return ::tcsetattr(fd_, TCSANOW, &t) == 0;
    }

    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    int fd() const { return fd_; }
    bool eof() const { return eof_; }
    // Drops what the line holds unread, not what decoder_ has already taken in, so a frame can be
    // cut here.
    void discardInput() { ::tcflush(fd_, TCIFLUSH); }

    // -1 with errno on failure.
    ssize_t write(const Bytes& b) { return ::write(fd_, b.data(), b.size()); }

    // Reads for up to ms milliseconds, or until stop says so.
    template <typename Stop>
    Bytes readUntil(int ms, Stop stop)
    {
        // The limit is checked between waits of at most 20 ms, so a call can overrun it slightly.
        // stop gets the bytes gathered so far by reference and may clear them, as the reply
        // waiters do.
        Bytes got;
        QElapsedTimer t;
        t.start();
        while (!eof_ && t.elapsed() < ms) {
            pollfd p{fd_, POLLIN, 0};
            ::poll(&p, 1, 20);
            std::uint8_t buf[4096];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            // End of file, or EIO below, means the device's side is gone. eof_ remembers it, so
            // later reads return empty until open() clears it. Other errors, such as EAGAIN when
            // nothing came, just start another round.
            if (n == 0) {
                eof_ = true;
                break;
            }
            if (n < 0) {
                if (errno == EIO)
                    eof_ = true;
                continue;
            }
            got.insert(got.end(), buf, buf + n);
            if (stop(got))
                break;
        }
        return got;
    }

    Bytes readFor(int ms)
    {
        return readUntil(ms, [](const Bytes&) { return false; });
    }

    std::vector<Frame> framesFor(int ms) { return decoder_.feed(readFor(ms)); }

    // Collects frames until one reply frame carries the item, or the time is up.
    std::optional<Item> waitReply(int id, int ms = 1500)
    {
        // Looks only at replies with a good checksum, so data frames in between are passed over.
        // Should several replies with the item come in one read, the last one wins.
        std::optional<Item> found;
        readUntil(ms, [&](Bytes& got) {
            for (auto& f : decoder_.feed(got))
                if (f.type == 'G' && f.checksumOk)
                    if (auto it = findItem(f, id))
                        found = it;
            // These bytes are already in the decoder; left here they would be fed to it a second
            // time with the next read.
            got.clear();
            return found.has_value();
        });
        return found;
    }

    std::optional<Frame> waitReplyFrame(int ms = 1500)
    {
        // Takes the first reply whatever its checksum, which the caller has to check.
        std::optional<Frame> found;
        readUntil(ms, [&](Bytes& got) {
            for (auto& f : decoder_.feed(got))
                if (f.type == 'G' && !found)
                    found = f;
            got.clear();
            return found.has_value();
        });
        return found;
    }

private:
    int fd_ = -1;
    bool eof_ = false;
    // Shared by framesFor() and both reply waiters and not reset by open(), so a frame begun in
    // one call is finished in the next. Bytes taken by readFor() alone go past it.
    StreamDecoder decoder_;
};

// --- independent rotation math: R = Rz(yaw) Ry(pitch) Rx(roll), body to world

using M3 = std::array<double, 9>;

M3 mul(const M3& a, const M3& b)
{
    M3 c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                c[i * 3 + j] += a[i * 3 + k] * b[k * 3 + j];
    return c;
}

// Angles are in degrees; roll is applied first and yaw last, and the order cannot be swapped. With
// yaw 90 and the rest zero the first column is (0, 1, 0): the body's x axis points along the
// world's y.
M3 eulerMatrix(double rollDeg, double pitchDeg, double yawDeg)
{
    const double r = rollDeg * M_PI / 180, p = pitchDeg * M_PI / 180, y = yawDeg * M_PI / 180;
    const M3 rx{1, 0, 0, 0, std::cos(r), -std::sin(r), 0, std::sin(r), std::cos(r)};
    const M3 ry{std::cos(p), 0, std::sin(p), 0, 1, 0, -std::sin(p), 0, std::cos(p)};
    const M3 rz{std::cos(y), -std::sin(y), 0, std::sin(y), std::cos(y), 0, 0, 0, 1};
    return mul(rz, mul(ry, rx));
}

// Scalar last, and only right for a unit quaternion. Comparing matrices avoids the sign question,
// since q and -q give the same one.
M3 quaternionMatrix(double x, double y, double z, double w)
{
    return {1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w),
            2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
            2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)};
}

double maxDiff(const M3& a, const M3& b)
{
    double m = 0;
    for (int i = 0; i < 9; ++i)
        m = std::max(m, std::abs(a[i] - b[i]));
    return m;
}

// |softIron^-1 (raw - hardIron)|: the radius of the ellipsoid the raw field lies on.
double unwarpedRadius(const imusim::SimConfig& c, const std::array<float, 3>& raw)
{
    const auto& m = c.softIron;
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6])
        + m[2] * (m[3] * m[7] - m[4] * m[6]);
    // The inverse as cofactors over the determinant, row-major, so softIron must not be singular.
    // With an identity softIron the result is the distance of raw from hardIron.
    const M3 inv{(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det,
                 (m[1] * m[5] - m[2] * m[4]) / det, (m[5] * m[6] - m[3] * m[8]) / det,
                 (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
                 (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det,
                 (m[0] * m[4] - m[1] * m[3]) / det};
    double s = 0;
    for (int i = 0; i < 3; ++i) {
        double v = 0;
        for (int j = 0; j < 3; ++j)
            v += inv[i * 3 + j] * (raw[j] - c.hardIron[j]);
        s += v * v;
    }
    return std::sqrt(s);
}

std::vector<Frame> dataFrames(const std::vector<Frame>& frames)
{
    std::vector<Frame> out;
    for (const auto& f : frames)
        if (f.type == 'D')
            out.push_back(f);
    return out;
}

// How the host reads a block reply: the decoder keeps whole 3-float groups of
// item 20; the extraction keeps indices i % 8 in 0..5 of the first n floats,
// n = count rounded down to a multiple of 12; the rest is read as x, y, z triples.
std::vector<float> extractBlock(const Item& item)
{
    // A 96-byte value gives 24 floats, so n is 24 and the indices 0 to 5, 8 to 13 and 16 to 21
    // stay: 18 floats, six samples. With fewer than 12 floats n is 0 and nothing comes out.
    std::vector<float> stored;
    for (std::size_t i = 0; i + 12 <= item.value.size(); i += 12)
        for (int k = 0; k < 3; ++k)
            stored.push_back(f32At(item.value, i + 4 * static_cast<std::size_t>(k)));
    const std::size_t n = stored.size() / 12 * 12;
    std::vector<float> kept;
    for (std::size_t i = 0; i < n; ++i)
        if (i % 8 < 6)
            kept.push_back(stored[i]);
    return kept;
}

// In the finished frame the two fields sit at bytes 5 and 9, after the four header bytes and the
// command, where the download test looks for them.
Bytes blockRequest(std::uint32_t first, std::uint32_t second)
{
    Bytes p{20};
    putU(p, first, 4);
    putU(p, second, 4);
    return command(p);
}

}  // namespace

// Each test builds its own device, talks to it through host, and compares what arrives with the
// wire format and with what the device reports about itself. Slots ending in _data supply the rows
// for the test of the same name; cleanup() runs after each row, so no device carries over to the
// next.
class TestSim : public QObject {
    Q_OBJECT

    std::unique_ptr<imusim::DeviceSim> sim;
    Host host;

    // Opens the line at the device's own speed, so frames are readable from the start. A failing
    // QVERIFY leaves only this helper; the calling test carries on, already marked as failed.
    void startSim(imusim::SimConfig c = {})
    {
        sim = std::make_unique<imusim::DeviceSim>(c);
        QVERIFY(sim->start());
        QVERIFY(host.open(sim->slavePath(), c.settings.baudRate));
    }

    // On a timeout it warns and returns id -1 with an empty value, so the value can be read only
    // if the reply came.
    Item expectReply(const Bytes& cmd, int id)
    {
        host.write(cmd);
        const auto r = host.waitReply(id);
        if (!r)
            qWarning("no reply item %d to %s", id, toHex(cmd).constData());
        return r.value_or(Item{-1, {}});
    }

private slots:
    void cleanup()
    {
        host.close();
        sim.reset();
    }

    // Whole frames written out by hand, checksums included, so neither command() nor the decoder
    // has a part in the result. In the data rate row the checksum is 0x0D + 0x08 + 0xC8 = 0xDD;
    // the reply brings back id and value in two bytes, and 0x08 + 0xC8 = 0xD0.
    void goldenCommandReplies_data()
    {
        QTest::addColumn<QByteArray>("cmd");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("start calibration") << QByteArray("53 43 07 00 12 12 00") << QByteArray("53 47 08 00 12 01 13 00");
        QTest::newRow("stop calibration") << QByteArray("53 43 07 00 13 13 00") << QByteArray("53 47 08 00 13 01 14 00");
        QTest::newRow("write data rate 200") << QByteArray("53 43 0C 00 0D 08 C8 00 00 00 DD 00")
                                             << QByteArray("53 47 09 00 08 C8 00 D0 00");
        QTest::newRow("write outputs 0x0104") << QByteArray("53 43 0C 00 0D 09 04 01 00 00 1B 00")
                                              << QByteArray("53 47 09 00 09 04 01 0E 00");
        QTest::newRow("checksum above 255") << QByteArray("53 43 0C 00 0D 09 FF 17 00 00 2C 01")
                                            << QByteArray("53 47 09 00 09 FF 17 1F 01");
        QTest::newRow("save settings") << QByteArray("53 43 09 00 0B 64 00 6F 00") << QByteArray("53 47 08 00 0B 01 0C 00");
        QTest::newRow("data size, nothing recorded") << QByteArray("53 43 07 00 15 15 00")
                                                     << QByteArray("53 47 0B 00 15 00 00 00 00 15 00");
    }

    void goldenCommandReplies()
    {
        QFETCH(QByteArray, cmd);
        QFETCH(QByteArray, reply);
        imusim::SimConfig c;
        c.settings.outputs = 0;  // replies only
        startSim(c);
        QCOMPARE(host.write(hex(cmd.constData())), static_cast<ssize_t>(hex(cmd.constData()).size()));
        const Bytes want = hex(reply.constData());
        // Stops at the expected number of bytes but returns the whole read, so surplus bytes in it
        // make the comparison fail.
        const Bytes got = host.readUntil(1500, [&](const Bytes& g) { return g.size() >= want.size(); });
        QCOMPARE(toHex(got), toHex(want));
        QCOMPARE(sim->received().size(), std::size_t(1));
        QCOMPARE(toHex(sim->received()[0].frame), toHex(hex(cmd.constData())));
        QCOMPARE(sim->received()[0].hostBaud, 115200u);
    }

    // Bits 0 to 6 bring the items of the same number and bit 8 brings item 14; bits 7 and 9 bring
    // nothing, so 0x0280 must leave the line silent. 0x0064 is bits 2, 5 and 6.
    void streamCarriesExactlyEnabledItems_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("default") << 0x0064 << QList<int>{2, 5, 6};
        QTest::newRow("rates only") << 0x0001 << QList<int>{0};
        QTest::newRow("raw field only") << 0x0100 << QList<int>{14};
        QTest::newRow("bits 0-8") << 0x01FF << QList<int>{0, 1, 2, 3, 4, 5, 6, 14};
        QTest::newRow("all bits") << 0xFFFF << QList<int>{0, 1, 2, 3, 4, 5, 6, 14};
        QTest::newRow("sync and reserved: silent") << 0x0280 << QList<int>{};
    }

    void streamCarriesExactlyEnabledItems()
    {
        QFETCH(int, mask);
        QFETCH(QList<int>, ids);
        imusim::SimConfig c;
        c.settings.outputs = static_cast<std::uint16_t>(mask);
        startSim(c);
        const auto frames = host.framesFor(400);
        if (ids.isEmpty()) {
            QVERIFY(frames.empty());
            QCOMPARE(sim->dataFramesSent(), std::uint64_t(0));
            return;
        }
        QVERIFY2(frames.size() >= 10, qPrintable(QString::number(frames.size())));
        for (const auto& f : frames) {
            QCOMPARE(f.type, std::uint8_t('D'));
            QVERIFY(f.checksumOk);
            QList<int> got;
            std::size_t bytes = 0;
            for (const auto& it : items(f)) {
                got << it.id;
                bytes += 1 + it.value.size();
            }
            // Compared as a list, so order and repeats count too.
            QCOMPARE(got, ids);
            QCOMPARE(bytes, f.payload.size());  // nothing but these items
        }
    }

    void streamRateFollowsDataRate()
    {
        imusim::SimConfig c;
        c.settings.dataRate = 200;
        startSim(c);
        // Reads past the start-up first, so that count and clock begin in a running stream. At 200
        // Hz, 1.2 s should bring about 240 frames; the bounds accept between 120 and 360.
        host.readFor(100);
        const auto sentBefore = sim->dataFramesSent();
        QElapsedTimer t;
        t.start();
        const auto frames = dataFrames(host.framesFor(1200));
        const double expected = 200.0 * t.elapsed() / 1000.0;
        QVERIFY2(frames.size() > 0.5 * expected && frames.size() < 1.5 * expected,
                 qPrintable(QString("%1 frames, %2 expected").arg(frames.size()).arg(expected)));
        // What the device counts as sent is what arrived.
        const double sent = static_cast<double>(sim->dataFramesSent() - sentBefore);
        QVERIFY2(std::abs(sent - static_cast<double>(frames.size())) <= 3, qPrintable(QString::number(sent)));
        for (const auto& f : frames)
            QVERIFY(f.checksumOk);
    }

    // With 0x017F a frame has 92 value bytes and 8 ids, 106 bytes with header and checksum. At
    // 1000 Hz that is 106000 bytes a second, more than the 92160 a 921600 line carries at ten bits
    // a byte. The defaults make 49 bytes at 100 Hz, 4900 a second against 11520.
    void lineCarriesNoMoreThanItsSpeed_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("outputs");
        QTest::addColumn<bool>("overloaded");
        QTest::newRow("921600, 1000 Hz, every output") << 921600 << 1000 << 0x017F << true;
        QTest::newRow("115200, 1000 Hz, every output") << 115200 << 1000 << 0x017F << true;
        QTest::newRow("115200, 100 Hz, defaults") << 115200 << 100 << 0x0064 << false;
    }

    // Counted by the device: what it wrote against what its line could carry.
    void lineCarriesNoMoreThanItsSpeed()
    {
        QFETCH(int, baud);
        QFETCH(int, rate);
        QFETCH(int, outputs);
        QFETCH(bool, overloaded);
        imusim::SimConfig c;
        c.settings.baudRate = static_cast<std::uint32_t>(baud);
        c.settings.dataRate = static_cast<std::uint16_t>(rate);
        c.settings.outputs = static_cast<std::uint16_t>(outputs);
        // Started before the device, so the elapsed time covers the device's whole running time
        // and the speed bound below is not too tight.
        QElapsedTimer sinceStart;
        sinceStart.start();
        startSim(c);
        const auto frames = dataFrames(host.framesFor(800));
        QVERIFY(!frames.empty());
        for (const auto& f : frames)
            QVERIFY(f.checksumOk);
        // Read before the capacity, which grows with time; in the other order, bytes sent in
        // between could look like too many.
        const auto sent = sim->bytesSent();
        const auto capacity = sim->lineCapacityBytes();
        QVERIFY2(sent <= capacity, qPrintable(QString("%1 bytes sent, line carries %2").arg(sent).arg(capacity)));
        // The line's own count never runs ahead of its speed.
        QVERIFY(double(capacity) <= baud / 10.0 * double(sinceStart.elapsed() + 1) / 1000.0);
        // Too slow a line makes the device skip frames; a fast enough one never does.
        if (overloaded)
            QVERIFY(sim->dataFramesBehind() > 0);
        else
            QCOMPARE(sim->dataFramesBehind(), std::uint64_t(0));
    }

    void valuesMatchPoseAndModel()
    {
        imusim::SimConfig c;
        c.settings.outputs = 0x017F;
        startSim(c);
        const imusim::Pose pose{30.0, -20.0, 100.0};
        sim->setPose(pose);
        // Frames made before setPose() are read or flushed away, and the last frame of the next
        // read is used, so its values belong to the held pose.
        host.readFor(100);
        host.discardInput();
        auto frames = dataFrames(host.framesFor(300));
        QVERIFY(frames.size() >= 3);
        const Frame& f = frames.back();

        const auto q = findItem(f, 2).value();
        const double x = q.f(0), y = q.f(1), z = q.f(2), w = q.f(3);
        QVERIFY(std::abs(x * x + y * y + z * z + w * w - 1) < 1e-5);
        const M3 r = eulerMatrix(pose.roll, pose.pitch, pose.yaw);
        QVERIFY2(maxDiff(quaternionMatrix(x, y, z, w), r) < 1e-5, "quaternion is not the Euler rotation");

        const auto e = findItem(f, 5).value();
        QCOMPARE(e.f(0), 30.0f);
        QCOMPARE(e.f(1), -20.0f);
        QCOMPARE(e.f(2), 100.0f);

        const auto rates = findItem(f, 0).value();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(rates.f(i), 0.0f);  // a held pose does not turn
        // For this pose the third row of R is about (0.342, 0.470, 0.814), so the expected values
        // are near 3.35, 4.61 and 7.98.
        const auto acc = findItem(f, 1).value();
        for (int i = 0; i < 3; ++i)  // R^T (0, 0, g): the third row of R times g
            QVERIFY(std::abs(acc.f(i) - r[6 + i] * 9.80665) < 1e-4);
        QCOMPARE(findItem(f, 3).value().f(0), 1013.25f);
        const auto cov = findItem(f, 4).value();
        QCOMPARE(cov.f(0), 1.0e-4f);
        QCOMPARE(cov.f(1), 1.0e-4f);
        QCOMPARE(cov.f(2), 4.0e-4f);

        const auto rawItem = findItem(f, 14).value();
        const std::array<float, 3> raw{{rawItem.f(0), rawItem.f(1), rawItem.f(2)}};
        const auto model = sim->rawFieldFor(pose);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(raw[i], static_cast<float>(model[i]));
        // Undoing the distortion must give back the configured radius. That tests the model by a
        // calculation of the test's own, while the comparison above asks the device for its
        // answer.
        QVERIFY(std::abs(unwarpedRadius(c, raw) - c.fieldRadius) < 1e-3);
        const auto cal = findItem(f, 6).value();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(cal.f(i), raw[i]);  // identity correction by default

        // The correction the host writes: calibrated = M (raw + bias), M read column by column.
        const float bias[3] = {-120.f, 45.f, -30.f};
        // Row 0 of M is m[0], m[3], m[6] = 1, 0, 0.125, so the calibrated x is (raw x - 120) +
        // 0.125 (raw z - 30). Read by rows, the second term would be 0.5 (raw y + 45) instead.
        const float m[9] = {1.f, 0.5f, 0.f, 0.f, 2.f, 0.25f, 0.125f, 0.f, 0.75f};  // columns
        Bytes p{13, 15};
        for (float v : bias)
            putF(p, v);
        for (float v : m)
            putF(p, v);
        const auto echo = expectReply(command(p), 15);
        QCOMPARE(echo.value.size(), std::size_t(48));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(echo.f(i), bias[i]);
        for (int i = 0; i < 9; ++i)
            QCOMPARE(echo.f(3 + i), m[i]);
        host.readFor(50);
        host.discardInput();
        frames = dataFrames(host.framesFor(200));
        QVERIFY(!frames.empty());
        const auto cal2 = findItem(frames.back(), 6).value();
        for (int i = 0; i < 3; ++i) {
            double want = 0;
            for (int j = 0; j < 3; ++j)
                want += m[j * 3 + i] * (raw[j] + bias[j]);
            QVERIFY2(std::abs(cal2.f(i) - want) < 1e-3, qPrintable(QString("%1 vs %2").arg(cal2.f(i)).arg(want)));
        }
        QCOMPARE(sim->calibratedFieldFor(model)[0], cal2.f(0));
    }

    void trajectoryIsSmoothAndConsistent()
    {
        imusim::SimConfig c;
        c.settings.outputs = 0x0125;  // rates, quaternion, Euler, raw field
        c.settings.dataRate = 200;
        startSim(c);
        const auto frames = dataFrames(host.framesFor(600));
        QVERIFY(frames.size() >= 20);
        std::optional<std::array<float, 3>> last;
        std::optional<M3> lastR;
        std::array<float, 3> lastRates{};
        int pairs = 0, ratesAgree = 0;
        for (const auto& f : frames) {
            const auto q = findItem(f, 2).value();
            const auto e = findItem(f, 5).value();
            const auto w = findItem(f, 0).value();
            const M3 fromQ = quaternionMatrix(q.f(0), q.f(1), q.f(2), q.f(3));
            QVERIFY(maxDiff(fromQ, eulerMatrix(e.f(0), e.f(1), e.f(2))) < 1e-4);
            // Below 90 degrees of pitch the Euler angles stay unique; at 90, roll and yaw would
            // turn about the same axis.
            QVERIFY(std::abs(e.f(1)) < 90.f);
            const auto raw = findItem(f, 14).value();
            QVERIFY(std::abs(unwarpedRadius(c, {{raw.f(0), raw.f(1), raw.f(2)}}) - c.fieldRadius) < 1e-2);
            const std::array<float, 3> now{{e.f(0), e.f(1), e.f(2)}};
            if (last)  // 5 ms apart: a few degrees at most
                for (int i = 0; i < 3; ++i)
                    QVERIFY2(std::abs(now[i] - (*last)[i]) < 5.f, "trajectory jumps");
            if (lastR) {
                // Body rate from two frames 1/200 s apart: R0^T R1 = I + [w]x dt.
                M3 d{};
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        for (int k = 0; k < 3; ++k)
                            d[i * 3 + j] += (*lastR)[k * 3 + i] * fromQ[k * 3 + j];
                const double dt = 1.0 / 200;
                // The skew part of R0^T R1 divided by dt. For a turn of 0.01 rad about z, d[3] is
                // about 0.01 and d[1] about -0.01, so the z rate is 0.02 / (2 * 0.005) = 2 rad/s.
                const double fd[3] = {(d[7] - d[5]) / (2 * dt), (d[2] - d[6]) / (2 * dt), (d[3] - d[1]) / (2 * dt)};
                double err = 0;
                // The difference describes the middle of the interval, so it is held against the
                // mean of the rates at both ends.
                for (int i = 0; i < 3; ++i)
                    err = std::max(err, std::abs(fd[i] - 0.5 * (lastRates[i] + w.f(i))));
                ++pairs;
                ratesAgree += err < 0.02;  // a skipped tick on a busy machine doubles dt
            }
            last = now;
            lastR = fromQ;
            lastRates = {{w.f(0), w.f(1), w.f(2)}};
        }
        QVERIFY2(ratesAgree >= pairs * 8 / 10, qPrintable(QString("%1 of %2").arg(ratesAgree).arg(pairs)));
        // The trajectory moves.
        const auto a = imusim::DeviceSim::trajectoryPose(0.0), b = imusim::DeviceSim::trajectoryPose(2.0);
        QVERIFY(std::abs(a.roll - b.roll) + std::abs(a.pitch - b.pitch) + std::abs(a.yaw - b.yaw) > 10);
    }

    void wrongSpeedGivesNoiseOnly_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("other");
        QTest::newRow("9600") << 9600 << 115200;
        QTest::newRow("57600") << 57600 << 921600;
        QTest::newRow("115200") << 115200 << 9600;
        QTest::newRow("921600") << 921600 << 460800;
        QTest::newRow("1000000") << 1000000 << 921600;
    }

    // A wrong speed works both ways: the host gets bytes without a single 0x53, so no frame can
    // start in them, and the device counts the host's command as noise instead of hearing it.
    // Setting the right speed on the same open line brings the frames back.
    void wrongSpeedGivesNoiseOnly()
    {
        QFETCH(int, device);
        QFETCH(int, other);
        imusim::SimConfig c;
        c.settings.baudRate = static_cast<std::uint32_t>(device);
        sim = std::make_unique<imusim::DeviceSim>(c);
        QVERIFY(sim->start());
        QVERIFY(host.open(sim->slavePath(), static_cast<std::uint32_t>(other)));
        QCOMPARE(sim->hostBaud(), static_cast<std::uint32_t>(other));
        // Noise first: the device has looked at the new session's speed, so a
        // command now cannot get the benefit of the doubt a fresh session gets.
        const Bytes noise = host.readFor(300);
        QVERIFY(noise.size() > 20);
        QCOMPARE(std::count(noise.begin(), noise.end(), std::uint8_t(0x53)), 0l);
        host.write(command({12, 7, 8, 9, 16, 17}));
        const Bytes after = host.readFor(300);
        QCOMPARE(std::count(after.begin(), after.end(), std::uint8_t(0x53)), 0l);
        QVERIFY(sim->received().empty());
        QVERIFY(sim->noiseBytesReceived() > 0);

        QVERIFY(host.setBaud(static_cast<std::uint32_t>(device)));
        QCOMPARE(sim->hostBaud(), static_cast<std::uint32_t>(device));
        const auto frames = dataFrames(host.framesFor(400));
        // The 9600 row is the tight one: 960 bytes a second carry about 19 of the default 49-byte
        // frames, some 7 in 400 ms.
        QVERIFY(frames.size() >= 5);
        for (const auto& f : frames)
            QVERIFY(f.checksumOk && findItem(f, 2));
    }

    // The device answers a speed change with no reply and leaves the old speed at once, so the
    // host has to switch unasked and take readable frames at the new speed as the confirmation.
    void writeBaudSwitchesAtOnce()
    {
        startSim();
        QCOMPARE(host.write(writeParam(7, 230400, 4)), ssize_t(12));
        // No reply, and from now on noise at the old speed.
        const auto before = host.framesFor(300);
        for (const auto& f : before)
            QVERIFY(f.type != 'G');
        QTRY_COMPARE(sim->current().baudRate, 230400u);
        host.discardInput();
        const Bytes old = host.readFor(300);
        QVERIFY(old.size() > 20);
        QCOMPARE(std::count(old.begin(), old.end(), std::uint8_t(0x53)), 0l);
        QVERIFY(host.setBaud(230400));
        const auto frames = dataFrames(host.framesFor(300));
        QVERIFY(frames.size() >= 5);
        QCOMPARE(sim->countCommands(13, 7), 1);
        // The speed recorded with the command is the one it was sent at, not the one in force
        // afterwards.
        QCOMPARE(sim->received().back().hostBaud, 115200u);

        // An unknown speed is not taken.
        host.write(writeParam(7, 12345, 4));
        QTRY_COMPARE(sim->countCommands(13, 7), 2);
        QCOMPARE(sim->current().baudRate, 230400u);
    }

    void commandBeforeQuickReopenIsHeard_data()
    {
        QTest::addColumn<bool>("shortSession");
        // The speed change: at the device's speed, write, close, reopen at the new one.
        QTest::newRow("from a session at the device's speed") << false;
        // Its fallback: from the new speed, a session of microseconds at the old one
        // carries the command, then back to the new speed.
        QTest::newRow("through a short session") << true;
    }

    void commandBeforeQuickReopenIsHeard()
    {
        QFETCH(bool, shortSession);
        startSim();
        sim->setNoReply(7, true);  // heard, but the device stays at 115200
        // Repeated because the outcome hangs on who is quicker, the device reading the command or
        // the host closing the line.
        for (int i = 0; i < 20; ++i) {
            QVERIFY(host.open(sim->slavePath(), shortSession ? 57600 : 115200));
            QTest::qWait(10);
            if (shortSession)
                QVERIFY(host.open(sim->slavePath(), 115200));
            // The next open closes this session right after the write, perhaps before the device
            // has read the command. The count of i + 1 then shows that it was neither lost nor
            // heard twice.
            QCOMPARE(host.write(writeParam(7, 57600, 4)), ssize_t(12));
            QVERIFY(host.open(sim->slavePath(), 57600));
            QTRY_COMPARE(sim->countCommands(13, 7), i + 1);
        }
        for (const auto& r : sim->received())
            QCOMPARE(r.hostBaud, 115200u);
        // And at the wrong speed the device is not heard, nor does it send frames.
        QTest::qWait(50);
        // The last open left the host at 57600 while the device is at 115200. The wait before this
        // lets the device take note of that, since a command right after an open may still be
        // heard.
        host.write(command({21}));
        const Bytes b = host.readFor(300);
        QCOMPARE(std::count(b.begin(), b.end(), std::uint8_t(0x53)), 0l);
        QCOMPARE(sim->countCommands(21), 0);
    }

    void repliesCarryValuesInForce()
    {
        imusim::SimConfig c;
        c.settings.dataRate = 50;
        c.settings.outputs = 0x0024;
        startSim(c);
        // Command 12 takes a list of ids and answers them together, so one reply frame serves the
        // checks below.
        host.write(command({12, 7, 8, 9, 16, 17}));
        const auto f = host.waitReplyFrame();
        QVERIFY(f && f->checksumOk);
        QCOMPARE(findItem(*f, 7).value().u(4), 115200u);
        QCOMPARE(findItem(*f, 8).value().u(2), 50u);
        QCOMPARE(findItem(*f, 9).value().u(2), 0x24u);
        QCOMPARE(findItem(*f, 16).value().u(2, 0), std::uint32_t(c.firmwareVersion));
        QCOMPARE(findItem(*f, 16).value().u(2, 2), std::uint32_t(c.hardwareVersion));
        QCOMPARE(findItem(*f, 17).value().u(4), c.serialNumber);

        QCOMPARE(expectReply(writeParam(8, 500, 2), 8).u(2), 500u);
        QCOMPARE(sim->current().dataRate, std::uint16_t(500));
        QCOMPARE(expectReply(writeParam(8, 0, 2), 8).u(2), 500u);  // refused: the rate in force
        Bytes zt{13, 23};
        putF(zt, 0.02f);
        QCOMPARE(expectReply(command(zt), 23).f(0), 0.02f);
        QCOMPARE(sim->current().zeroThreshold, 0.02f);
        QCOMPARE(expectReply(command({10, 0x24, 0}), 10).u(1), 1u);
        QVERIFY(sim->factoryResetPending());
        QCOMPARE(sim->current().dataRate, std::uint16_t(500));  // pending until restart
    }

    // key is what the fault is set for: the parameter id when the command writes one (8, 9, 23),
    // else the command id. For a read it differs from replyId: command 12 is muted and item 7
    // waited for. The wrong echoes turn 50 into 51, 0x0064 into 0x8064 and 0.0 into 1.0.
    void commandFaults_data()
    {
        QTest::addColumn<QString>("knob");
        QTest::addColumn<int>("key");
        QTest::addColumn<QByteArray>("cmd");
        QTest::addColumn<int>("replyId");
        QTest::addColumn<QByteArray>("expected");  // hex of the reply item value, empty: none
        QTest::newRow("no reply, data rate") << "noReply" << 8 << QByteArray("0D 08 32 00 00 00") << 8 << QByteArray();
        QTest::newRow("no reply, save") << "noReply" << 11 << QByteArray("0B 64 00") << 11 << QByteArray();
        QTest::newRow("no reply, read") << "noReply" << 12 << QByteArray("0C 07 08 09 10 11") << 7 << QByteArray();
        QTest::newRow("status 0, save") << "statusZero" << 11 << QByteArray("0B 64 00") << 11 << QByteArray("00");
        QTest::newRow("status 0, factory") << "statusZero" << 10 << QByteArray("0A 64 00") << 10 << QByteArray("00");
        QTest::newRow("status 0, stop") << "statusZero" << 19 << QByteArray("13") << 19 << QByteArray("00");
        QTest::newRow("wrong echo, data rate") << "wrongEcho" << 8 << QByteArray("0D 08 32 00 00 00") << 8 << QByteArray("33 00");
        QTest::newRow("wrong echo, outputs") << "wrongEcho" << 9 << QByteArray("0D 09 64 00 00 00") << 9 << QByteArray("64 80");
        QTest::newRow("wrong echo, zero threshold") << "wrongEcho" << 23 << QByteArray("0D 17 00 00 00 00") << 23 << QByteArray("00 00 80 3F");
    }

    void commandFaults()
    {
        QFETCH(QString, knob);
        QFETCH(int, key);
        QFETCH(QByteArray, cmd);
        QFETCH(int, replyId);
        QFETCH(QByteArray, expected);
        startSim();
        if (knob == "noReply")
            sim->setNoReply(key, true);
        else if (knob == "statusZero")
            sim->setStatusZero(key, true);
        else
            sim->setWrongEcho(key, true);
        const auto flashBefore = sim->flash();
        host.write(command(hex(cmd.constData())));
        // An absent reply costs the whole wait, so that wait is kept short.
        const auto r = host.waitReply(replyId, expected.isEmpty() ? 400 : 1500);
        if (expected.isEmpty()) {
            QVERIFY(!r);
        } else {
            QVERIFY(r);
            QCOMPARE(toHex(r->value), toHex(hex(expected.constData())));
        }
        QTRY_COMPARE(sim->received().size(), std::size_t(1));  // heard, all the same
        if (knob == "statusZero") {  // not carried out either
            QCOMPARE(sim->factoryResetPending(), false);
            QCOMPARE(sim->flash().dataRate, flashBefore.dataRate);
        }
        // The command asked for 50; the rate stays at 100, so a muted write is not carried out
        // either.
        if (knob == "noReply" && key == 8)
            QCOMPARE(sim->current().dataRate, std::uint16_t(100));
        // Switched off, the command is answered normally again.
        if (knob == "noReply")
            sim->setNoReply(key, false);
        else if (knob == "statusZero")
            sim->setStatusZero(key, false);
        else
            sim->setWrongEcho(key, false);
        // The same command again shows that the fault acts only while switched on. For ids 10, 11
        // and 19 the reply is a status byte, 1 when the command was accepted.
        host.write(command(hex(cmd.constData())));
        const auto again = host.waitReply(replyId);
        QVERIFY(again);
        if (replyId == 10 || replyId == 11 || replyId == 19)
            QCOMPARE(again->u(1), 1u);
    }

    void magCalibrationWrongEchoDiffers()
    {
        startSim();
        sim->setWrongEcho(15, true);
        Bytes p{13, 15};
        for (int i = 0; i < 12; ++i)
            putF(p, static_cast<float>(i) * 0.5f);
        const auto echo = expectReply(command(p), 15);
        QCOMPARE(echo.value.size(), std::size_t(48));
        // One of the twelve floats must differ, so a host has to compare them all to notice. The
        // values, 0 to 5.5 in halves, are exact in binary, so != is not upset by rounding.
        int differing = 0;
        for (int i = 0; i < 12; ++i)
            differing += echo.f(i) != static_cast<float>(i) * 0.5f;
        QCOMPARE(differing, 1);
    }

    void replyLatencyDelaysReplies()
    {
        startSim();
        // In order: share of frames dropped, share corrupted, reply delay in ms, quaternion left
        // out. Only a lower bound is checked afterwards, 50 ms under the delay, because a busy
        // machine can make the reply later but not earlier.
        sim->setFaults({0.0, 0.0, 400, false});
        QElapsedTimer t;
        t.start();
        const auto r = expectReply(command({21}), 21);
        QCOMPARE(r.id, 21);
        QVERIFY2(t.elapsed() >= 350, qPrintable(QString::number(t.elapsed())));  // never early
    }

    // Busy with a late reply, the device hears the next command but does not act.
    void oneAtATime_ignoresCommandsWhileReplyPending()
    {
        startSim();
        imusim::Faults f;
        f.replyLatencyMs = 300;
        f.replyLatencyMaxMs = 400;
        f.oneCommandAtATime = true;
        sim->setFaults(f);
        // The commands go out back to back and the first reply takes at least 300 ms, so the
        // second reaches a busy device. countCommands() shows that it was received, the unchanged
        // rate that it was not obeyed.
        host.write(command({21}));
        host.write(command({13, 8, 50, 0, 0, 0}));
        const auto r = host.waitReply(21);
        QVERIFY(r.has_value());
        QTRY_COMPARE_WITH_TIMEOUT(sim->countCommands(13, 8), 1, 5000);
        QCOMPARE(sim->current().dataRate, std::uint16_t(100));  // not carried out
    }

    void corruptLength_changesOnlyTheLength()
    {
        startSim();
        // Switched on before the fault, so that the damaged frames are among those kept. They are
        // examined as the device wrote them, because a wrong length makes the host's decoder lose
        // its place.
        sim->keepSentFrames(true);
        imusim::Faults f;
        f.corruptLengthFraction = 1.0;
        sim->setFaults(f);
        QTRY_VERIFY_WITH_TIMEOUT(sim->dataFramesCorrupted() >= 20, 10000);
        sim->setFaults({});
        const auto frames = sim->sentDataFrames();
        int damaged = 0;
        for (const auto& fr : frames) {
            const std::size_t declared = fr[2] | (fr[3] << 8);
            // Frames sent before or after the fault have the right length and are passed over.
            if (declared == fr.size())
                continue;
            ++damaged;
            // The checksum still sums the true payload: only the length is wrong.
            std::uint32_t sum = 0;
            for (std::size_t i = 4; i + 2 < fr.size(); ++i)
                sum += fr[i];
            QCOMPARE(std::uint16_t(fr[fr.size() - 2] | (fr[fr.size() - 1] << 8)), std::uint16_t(sum & 0xFFFF));
        }
        QVERIFY(damaged >= 20);
    }

    void frameFaults_data()
    {
        QTest::addColumn<double>("drop");
        QTest::addColumn<double>("corrupt");
        QTest::addColumn<bool>("noQuaternion");
        QTest::newRow("drop all") << 1.0 << 0.0 << false;
        QTest::newRow("drop half") << 0.5 << 0.0 << false;
        QTest::newRow("corrupt all") << 0.0 << 1.0 << false;
        QTest::newRow("corrupt half") << 0.0 << 0.5 << false;
        QTest::newRow("quaternion missing") << 0.0 << 0.0 << true;
    }

    // What the host has not read yet stays on the line when a second opener (root
    // gets past the exclusive mode) closes it: only the last close ends the line.
    void unreadInput_keptWhenASecondOpenerCloses()
    {
        startSim(imusim::SimConfig{});
        const std::uint64_t sentBefore = sim->dataFramesSent();
        QTRY_VERIFY_WITH_TIMEOUT(sim->dataFramesSent() >= sentBefore + 5, 20000);
        // With the stream off and nothing left unsent, the number of unread bytes stands still and
        // can be compared later.
        sim->setOutputs(0);
        QTRY_COMPARE_WITH_TIMEOUT(sim->bytesUnsent(), std::size_t(0), 20000);
        int unread = 0;
        QCOMPARE(::ioctl(host.fd(), FIONREAD, &unread), 0);
        QVERIFY(unread > 0);

        const int other = ::open(sim->slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(other >= 0);
        ::close(other);
        // The device looks at the line before it reads a command: once its reply is
        // queued, it has seen the close.
        const Bytes ask = writeParam(8, imusim::SimConfig{}.settings.dataRate, 2);
        // Writing the rate already in force changes nothing but draws a reply.
        QCOMPARE(host.write(ask), ssize_t(ask.size()));
        int now = 0;
        // The reply is added to the unread bytes, so the count must rise above the earlier one.
        // Had the other close emptied the line, the short reply alone could not reach it and the
        // wait would run out.
        QTRY_VERIFY_WITH_TIMEOUT((::ioctl(host.fd(), FIONREAD, &now), now > unread), 20000);
        const auto frames = host.framesFor(300);
        int reply = 0, data = 0;
        for (const auto& f : frames) {
            QVERIFY(f.checksumOk);
            (findItem(f, 8).has_value() ? reply : data)++;
        }
        QCOMPARE(reply, 1);
        QVERIFY2(data >= 5, qPrintable(QString::number(data)));
    }

    void frameFaults()
    {
        QFETCH(double, drop);
        QFETCH(double, corrupt);
        QFETCH(bool, noQuaternion);
        imusim::SimConfig c;
        c.settings.dataRate = 400;
        startSim(c);
        sim->setFaults({drop, corrupt, 0, noQuaternion});
        host.readFor(50);
        host.discardInput();
        // Counters are read after the fault is set and the old input flushed, and only their
        // growth is used, so frames from before do not blur the shares.
        const std::uint64_t sentBefore = sim->dataFramesSent();
        const std::uint64_t droppedBefore = sim->dataFramesDropped();
        auto frames = host.framesFor(600);
        sim->setOutputs(0);  // end the stream, then take in what is still on the line
        const auto late = host.framesFor(200);
        frames.insert(frames.end(), late.begin(), late.end());
        const std::uint64_t sent = sim->dataFramesSent() - sentBefore;
        const std::uint64_t dropped = sim->dataFramesDropped() - droppedBefore;
        int good = 0, bad = 0, withQuat = 0;
        for (const auto& f : frames) {
            (f.checksumOk ? good : bad)++;
            withQuat += f.checksumOk && findItem(f, 2).has_value();
        }
        const QString counts = QString("good %1, bad %2, sent %3, dropped %4").arg(good).arg(bad).arg(sent).arg(dropped);
        // Whatever the device sent arrived (give or take a frame cut by the flush at
        // the start), and nothing it withheld.
        if (drop < 1.0) {
            QVERIFY2(sent > 0, qPrintable(counts));
            // For 200 frames sent the slack is 3 + 4 = 7. Corrupted frames count as arrived, so
            // the fault has to leave their length whole for the decoder to find them.
            QVERIFY2(std::abs(double(good + bad) - double(sent)) <= 3 + 0.02 * double(sent), qPrintable(counts));
        }
        if (drop == 1.0) {
            QCOMPARE(good + bad, 0);
            QVERIFY2(dropped > 0, qPrintable(counts));
        } else if (drop > 0) {
            // Dropped frames are not counted as sent, so the two together are what the stream
            // would have held.
            const double share = double(dropped) / double(dropped + sent);
            QVERIFY2(share > 0.3 && share < 0.7, qPrintable(counts));
            QCOMPARE(bad, 0);
        } else if (corrupt == 1.0) {
            QCOMPARE(good, 0);
        } else if (corrupt > 0) {
            QVERIFY2(good > 0.3 * (good + bad) && bad > 0.3 * (good + bad), qPrintable(counts));
        } else {
            QCOMPARE(dropped, 0u);
            QCOMPARE(bad, 0);
            QCOMPARE(withQuat, 0);
            for (const auto& f : frames)
                QVERIFY(findItem(f, 5) && findItem(f, 6));
        }
    }

    void flashFactoryAndRestart()
    {
        startSim();
        QCOMPARE(expectReply(writeParam(8, 50, 2), 8).u(2), 50u);
        // The twelve values run from 2 to 13: three for the bias, then nine for the matrix. So
        // magBias[0] is 2 and magMatrix[8], the last, is 13.
        Bytes p{13, 15};
        for (int i = 0; i < 12; ++i)
            putF(p, 2.0f + static_cast<float>(i));
        QCOMPARE(expectReply(command(p), 15).f(0), 2.0f);
        QCOMPARE(expectReply(command({11, 0x64, 0}), 11).u(1), 1u);
        QCOMPARE(sim->flash().dataRate, std::uint16_t(50));
        QCOMPARE(sim->flash().magBias[0], 2.0f);

        // Changed after the save, like the speed below, so the restart must bring back 50 and
        // 115200.
        QCOMPARE(expectReply(writeParam(8, 20, 2), 8).u(2), 20u);
        host.write(writeParam(7, 230400, 4));  // not saved
        QTRY_COMPARE(sim->current().baudRate, 230400u);
        sim->restart();
        QCOMPARE(sim->current().dataRate, std::uint16_t(50));
        QCOMPARE(sim->current().baudRate, 115200u);
        QCOMPARE(sim->current().magMatrix[8], 13.0f);
        // While the device was at 230400 the host, still at 115200, got noise; it is cleared
        // before looking for frames.
        host.discardInput();
        host.readFor(50);
        QVERIFY(!dataFrames(host.framesFor(300)).empty());  // back at the host's speed

        QCOMPARE(expectReply(command({10, 0x64, 0}), 10).u(1), 1u);
        QVERIFY(sim->factoryResetPending());
        QCOMPARE(sim->current().dataRate, std::uint16_t(50));
        sim->restart();
        const imusim::DeviceSettings factory;
        QVERIFY(!sim->factoryResetPending());
        QCOMPARE(sim->current().dataRate, factory.dataRate);
        QCOMPARE(sim->current().magBias[0], 0.0f);
        QCOMPARE(sim->flash().dataRate, factory.dataRate);  // the reset reached the flash
        // No reset is pending any more, so this restart shows that the factory values were really
        // stored.
        sim->restart();
        QCOMPARE(sim->current().dataRate, factory.dataRate);
    }

    // Recording takes the raw field whether or not it is streamed: bit 8 is off here and samples
    // are kept all the same. Commands 18 and 19 start and stop it, and 21 asks for the size.
    void recordingFollowsStartStop()
    {
        imusim::SimConfig c;
        c.settings.dataRate = 200;
        startSim(c);  // raw output (bit 8) off
        const imusim::Pose pose{10, 20, 30};
        sim->setPose(pose);
        QCOMPARE(expectReply(command({18}), 18).u(1), 1u);
        QVERIFY(sim->recording());
        host.readFor(300);
        QCOMPARE(expectReply(command({19}), 19).u(1), 1u);
        QVERIFY(!sim->recording());
        const auto rec = sim->recordedSamples();
        QVERIFY2(rec.size() >= 20, qPrintable(QString::number(rec.size())));
        const auto model = sim->rawFieldFor(pose);
        for (const auto& s : rec)
            for (int i = 0; i < 3; ++i)
                QCOMPARE(s[i], static_cast<float>(model[i]));
        host.readFor(100);
        QCOMPARE(sim->recordedSamples().size(), rec.size());  // stopped means stopped
        const auto size = expectReply(command({21}), 21);
        // Only whole blocks of six samples are announced, 128 bytes for each: 61 samples give 10
        // blocks, 1280 bytes.
        QCOMPARE(size.u(4), static_cast<std::uint32_t>(rec.size() / 6 * 128));
    }

    // 14 samples announce two blocks, 256 bytes, and leave two samples over; five announce 0, so
    // nothing is requested. A reported 300 makes the host ask for a third, partly filled block. 20
    // samples make three requests, of which the middle one goes unanswered.
    void blockDownloadRoundTrip_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("reported");  // 0: the real size
        QTest::addColumn<int>("failing");   // -1: none
        QTest::newRow("14 samples") << 14 << 0 << -1;
        QTest::newRow("36 samples") << 36 << 0 << -1;
        QTest::newRow("5 samples: nothing whole") << 5 << 0 << -1;
        QTest::newRow("reported 300") << 14 << 300 << -1;
        QTest::newRow("second block fails") << 20 << 0 << 1;
    }

    void blockDownloadRoundTrip()
    {
        QFETCH(int, samples);
        QFETCH(int, reported);
        QFETCH(int, failing);
        imusim::SimConfig c;
        c.settings.outputs = 0;
        startSim(c);
        std::vector<std::array<float, 3>> rec;
        for (int i = 0; i < samples; ++i)
            rec.push_back({{100.f + i, -200.f - i, 0.5f * static_cast<float>(i)}});
        sim->setRecordedSamples(rec);
        if (reported)
            sim->setReportedDataSize(static_cast<std::uint32_t>(reported));
        if (failing >= 0)
            sim->failBlockRequest(failing);

        const std::uint32_t total = expectReply(command({21}), 21).u(4);
        QCOMPARE(total, reported ? static_cast<std::uint32_t>(reported)
                                 : static_cast<std::uint32_t>(samples / 6 * 128));

        // The host's download loop: one request per 128 bytes of the reported size.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> requests;
        std::vector<std::array<float, 3>> got;
        int failed = 0;
        for (std::uint32_t start = 0; total > 0;) {
            const std::uint32_t end = start + 128;
            // Past the announced size the second field is no longer the end offset. With 300
            // reported, the third request starts at 256 and ends at 384, so the field is 300 + 96
            // - 384 = 12.
            const std::uint32_t second = end <= total ? end : total + 96 - end;
            requests.push_back({start, second});
            host.write(blockRequest(start, second));
            const auto item = host.waitReply(20, 400);
            if (item) {
                // The request steps by 128 bytes, but the reply carries 96, of which
                // extractBlock() keeps 18 floats.
                QCOMPARE(item->value.size(), std::size_t(96));  // 24 floats
                const auto kept = extractBlock(*item);
                QCOMPARE(kept.size(), std::size_t(18));
                for (std::size_t k = 0; k + 2 < kept.size(); k += 3)
                    got.push_back({{kept[k], kept[k + 1], kept[k + 2]}});
            } else {
                // A failed block shows only as silence; the loop goes on with the next one and
                // does not ask again.
                ++failed;
            }
            if (end >= total)
                break;
            start = end;
        }
        if (reported == 300) {
            const decltype(requests) want{{0, 128}, {128, 256}, {256, 12}};
            QCOMPARE(requests, want);
        }
        QCOMPARE(sim->countCommands(20), static_cast<int>(requests.size()));
        const auto rx = sim->received();
        for (std::size_t i = 0; i < requests.size(); ++i) {  // the fields arrive unchanged
            // The requests are the last commands received, after the size query, so they are found
            // by counting from the end.
            const auto& fr = rx[rx.size() - requests.size() + i].frame;
            QCOMPARE(uAt(fr, 5, 4), requests[i].first);
            QCOMPARE(uAt(fr, 9, 4), requests[i].second);
        }
        QCOMPARE(failed, failing >= 0 ? 1 : 0);

        // Every block that arrived holds exactly the recorded samples of its place,
        // zeros past the end of the recording.
        std::size_t g = 0;
        // Block b stands for samples 6b to 6b + 5. With 300 reported, the third holds samples 12
        // and 13, then four of zeros. got has no gap for a failed block, so g runs separately:
        // when block 1 fails, block 2 with samples 12 to 17 sits at 6 to 11.
        for (std::size_t b = 0; b < requests.size(); ++b) {
            if (static_cast<int>(b) == failing)
                continue;
            for (int k = 0; k < 6; ++k, ++g) {
                const std::size_t i = b * 6 + static_cast<std::size_t>(k);
                const std::array<float, 3> want = i < rec.size() ? rec[i] : std::array<float, 3>{};
                QCOMPARE(got.at(g), want);
            }
        }
        QCOMPARE(g, got.size());
    }

    void hangUpDropsEverything()
    {
        imusim::SimConfig c;
        c.settings.dataRate = 200;
        startSim(c);
        QVERIFY(!dataFrames(host.framesFor(200)).empty());
        host.close();
        QTest::qWait(50);
        const auto sent = sim->dataFramesSent();
        const auto bytes = sim->bytesSent();
        QTest::qWait(300);
        // One frame may already have been on its way; the default frame of 49 bytes fits the 64
        // allowed below.
        QVERIFY(sim->dataFramesSent() <= sent + 1);  // nothing written to an empty line
        QVERIFY(sim->bytesSent() <= bytes + 64);
        // A host that opens later at a wrong speed must not meet a single stale frame.
        QVERIFY(host.open(sim->slavePath(), 460800));
        // Fresh output at a wrong speed contains no 0x53, so one found here would come from an old
        // frame left on the line.
        Bytes b = host.readFor(300);
        QCOMPARE(std::count(b.begin(), b.end(), std::uint8_t(0x53)), 0l);

        // Nor when the previous host left frames unread before closing.
        QVERIFY(host.setBaud(115200));
        // Nothing is read during this time, so readable frames pile up before the close.
        QTest::qWait(300);
        host.close();
        QTest::qWait(50);
        QVERIFY(host.open(sim->slavePath(), 460800));
        b = host.readFor(300);
        QCOMPARE(std::count(b.begin(), b.end(), std::uint8_t(0x53)), 0l);
    }

    void lineIsRawAtDeviceSpeed()
    {
        imusim::SimConfig c;
        c.settings.baudRate = 57600;
        sim = std::make_unique<imusim::DeviceSim>(c);
        QVERIFY(sim->start());
        // Opened without setting anything, so what tcgetattr() returns is what the line had before
        // the host touched it.
        QVERIFY(host.open(sim->slavePath(), 0, false));
        termios t{};
        QCOMPARE(::tcgetattr(host.fd(), &t), 0);
        QVERIFY(!(t.c_lflag & (ICANON | ECHO)));
        QCOMPARE(::cfgetospeed(&t), speed_t(B57600));
        QVERIFY(!dataFrames(host.framesFor(300)).empty());
    }

    void unplugLooksLikeAPulledAdapter_data()
    {
        QTest::addColumn<int>("afterMs");  // -1: now
        QTest::newRow("now") << -1;
        QTest::newRow("after 200 ms") << 200;
    }

    void unplugLooksLikeAPulledAdapter()
    {
        QFETCH(int, afterMs);
        const QString link = QDir::temp().filePath(QString("ttyUSB-sim-%1").arg(::getpid()));
        imusim::SimConfig c;
        c.linkPath = link.toStdString();
        sim = std::make_unique<imusim::DeviceSim>(c);
        QVERIFY(sim->start());
        QCOMPARE(sim->linkPath(), c.linkPath);
        QVERIFY(host.open(c.linkPath, 115200));  // through the link
        QVERIFY(!dataFrames(host.framesFor(200)).empty());
        if (afterMs < 0) {
            sim->unplug();
        } else {
            sim->unplugAfterMs(afterMs);
            // The delayed form returns at once and leaves the line up until its time comes.
            QVERIFY(!sim->unplugged());
        }
        // Ends as soon as the line is gone; 3 s is only the limit, well beyond the 200 ms of the
        // delayed row.
        host.readFor(3000);
        QVERIFY(host.eof());
        QVERIFY(sim->unplugged());
        // Cleared so that the EIO compared below comes from this write.
        errno = 0;
        QCOMPARE(host.write(command({21})), ssize_t(-1));
        QCOMPARE(errno, EIO);
        // exists() follows the link and is false for a dangling one as well, so isSymLink() is
        // needed to show that the link itself is gone.
        QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
    }

    void floodOutrunsTheDataRate()
    {
        startSim();
        sim->setFlood(true);
        const auto frames = dataFrames(host.framesFor(500));
        // 500 frames of 49 bytes are 24500 bytes, where a 115200 line carries 5760 in half a
        // second: the flood ignores the line's speed as well as the data rate.
        QVERIFY2(frames.size() > 500, qPrintable(QString::number(frames.size())));  // 100 Hz would give 50
        for (const auto& f : frames)
            QVERIFY(f.checksumOk && findItem(f, 2));
        sim->setFlood(false);
        // Takes in what the flood left queued, so that it does not count as paced. About 50 frames
        // are due then; 150 leaves room for leftovers.
        host.readFor(100);
        const auto paced = dataFrames(host.framesFor(500));
        QVERIFY2(paced.size() < 150, qPrintable(QString::number(paced.size())));
    }

    void linkReplacesStaleLinkAndIsRemoved()
    {
        const QString link = QDir::temp().filePath(QString("ttyUSB-stale-%1").arg(::getpid()));
        // The link points nowhere, like one left by a device that ended without cleaning up.
        // start() must replace it, not fail because the name is taken.
        QVERIFY(QFile::link("/nonexistent/pts", link));
        imusim::SimConfig c;
        c.linkPath = link.toStdString();
        {
            // The inner scope ends the device, so its destructor has to remove the link with no
            // stop() or unplug() before it.
            imusim::DeviceSim s(c);
            QVERIFY(s.start());
            QCOMPARE(QFileInfo(link).symLinkTarget(), QString::fromStdString(s.slavePath()));
        }
        QVERIFY(!QFileInfo(link).isSymLink());
    }
};

QTEST_GUILESS_MAIN(TestSim)
#include "test_sim.moc"
