// Pure protocol tests: frame building, the receiver's framing rules and the
// decoder, without the simulated device. Command frames are captured from a
// pseudo-terminal, exactly as the driver's commands write them.

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include "driver/frame_decoder.h"
#include "driver/frame_receiver.h"
#include "driver/imu_driver.h"
#include "driver/imu_protocol.h"
#include "driver/measurement_cache.h"
#include "fuzz/imu_fuzz_entry.h"
#include "protocol/test_pty.h"
#include "testsupport/test_frames.h"

// What a measurement cache shows through its own members: every flag, the values
// of the data items whose flag is set, the parameters and the calibration samples.
struct CacheState {
    // These starting values stand for anything not received. They also serve as the expected
    // state, since decode() takes observe() of an unused cache and lets the row change only what
    // its frames should change.
    std::array<float, 4> quaternion{{0.f, 0.f, 0.f, 1.f}};
    std::array<float, 3> eulerAngles{};
    float pressure = 0.f;
    std::array<float, 3> accelerations{};
    std::array<float, 3> rates{};
    std::array<float, 3> magneticField{};
    std::array<float, 3> magneticFieldRaw{};
    std::array<float, 3> covariances{};
    std::uint16_t dataRate = 0;
    std::uint32_t baudRate = 0;
    std::uint16_t outputs = 0;
    std::uint16_t firmwareVersion = 0;
    std::uint16_t hardwareVersion = 0;
    std::uint32_t serialNumber = 0;
    std::vector<float> calibrationSamples;
    std::uint32_t calibrationDataSize = 0;
    float zeroThreshold = 0.f;
    std::array<float, 3> magCalBias{};
    std::array<float, 9> magCalMatrix{};
    std::array<bool, imu::ID_COUNT> flags{};
    // Unlike the quaternion's flag this outlives a take: observe() reads it after taking the
    // quaternion, and the rows of decode_data() still expect true.
    bool quaternionSeen = false;

    // Floats are compared exactly, which holds because the tests send and expect the same bit
    // patterns. A field added to the struct has to be added here too, or a difference in it goes
    // unnoticed.
    bool operator==(const CacheState& o) const {
        return quaternion == o.quaternion && eulerAngles == o.eulerAngles && pressure == o.pressure &&
               accelerations == o.accelerations && rates == o.rates && magneticField == o.magneticField &&
               magneticFieldRaw == o.magneticFieldRaw && covariances == o.covariances && dataRate == o.dataRate &&
               baudRate == o.baudRate && outputs == o.outputs && firmwareVersion == o.firmwareVersion &&
               hardwareVersion == o.hardwareVersion && serialNumber == o.serialNumber &&
               calibrationSamples == o.calibrationSamples && calibrationDataSize == o.calibrationDataSize &&
               zeroThreshold == o.zeroThreshold && magCalBias == o.magCalBias && magCalMatrix == o.magCalMatrix &&
               flags == o.flags && quaternionSeen == o.quaternionSeen;
    }
};

// Reads the flags first: taking a value clears its flag.
CacheState observe(MeasurementCache& c) {
    CacheState s;
    for (int id = 0; id < imu::ID_COUNT; ++id) s.flags[static_cast<std::size_t>(id)] = c.flag(id);
    c.take(imu::ID_QUATERNION, s.quaternion.data());
    c.take(imu::ID_EULER_ANGLES, s.eulerAngles.data());
    c.take(imu::ID_PRESSURE, &s.pressure);
    c.take(imu::ID_LINEAR_ACCELERATIONS, s.accelerations.data());
    c.take(imu::ID_ANGULAR_RATES, s.rates.data());
    c.take(imu::ID_MAGNETIC_FIELD, s.magneticField.data());
    c.take(imu::ID_MAGNETIC_FIELD_RAW, s.magneticFieldRaw.data());
    c.take(imu::ID_COVARIANCE, s.covariances.data());
    const MeasurementCache::Parameters p = c.parameters();
    s.dataRate = p.dataRate;
    s.baudRate = p.baudRate;
    s.outputs = p.outputs;
    s.firmwareVersion = p.firmwareVersion;
    s.hardwareVersion = p.hardwareVersion;
    s.serialNumber = p.serialNumber;
    s.calibrationDataSize = p.calibrationDataSize;
    s.zeroThreshold = p.zeroThreshold;
    s.magCalBias = p.magCalBias;
    s.magCalMatrix = p.magCalMatrix;
    s.calibrationSamples = c.calibrationSamples();
    s.quaternionSeen = c.quaternionSeen();
    return s;
}

using Expect = std::function<void(CacheState&)>;
using FrameList = QList<QByteArray>;
using Command = std::function<void(imu&)>;
using Getter = std::function<std::vector<float>(imu&)>;
// Test tables keep their cells in QVariant, so a type used as a column needs this declaration
// before its first use. It specialises a Qt template and therefore stands at global scope, outside
// the anonymous namespace.
Q_DECLARE_METATYPE(Expect)
Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(Getter)

namespace {

QByteArray hex(const char* s) { return QByteArray::fromHex(s); }

// Frames the receiver completes from a byte stream.
FrameList receive(FrameReceiver& rx, const QByteArray& stream) {
    FrameList out;
    rx.feed(reinterpret_cast<const std::uint8_t*>(stream.constData()), static_cast<std::size_t>(stream.size()),
            [&](const std::uint8_t* f, int n) {
                out << QByteArray(reinterpret_cast<const char*>(f), n);
                return true;
            });
    return out;
}

// The read chain's path: bytes through the receiver, complete frames to the decoder.
void feed(imu& d, FrameReceiver& rx, const QByteArray& stream) {
    rx.feed(reinterpret_cast<const std::uint8_t*>(stream.constData()), static_cast<std::size_t>(stream.size()),
            [&](const std::uint8_t* f, int n) {
                d.applyFrame(f, n);
                return true;
            });
}

// Encodes n floats counting up by one from the given first value: floats(3, 1.f) holds 1, 2, 3 in
// 12 bytes. Small whole numbers are exact in a float, so tests can compare for equality and see
// from a value which position it came from.
QByteArray floats(int n, float first) {
    QByteArray b;
    for (int i = 0; i < n; ++i) b += tf::f32({first + static_cast<float>(i)});
    return b;
}

// Plays the device for command tests: records every command frame the host
// writes and answers it with what `answer` returns (nothing when empty).
class Responder {
public:
    // The thread starts inside the initialiser list, and run() may use the members at once. That
    // works because thread_ is declared last: members are built in order of declaration, so the
    // lock, the list and quit_ exist before it.
    Responder(TestPty& pty, std::function<QByteArray(const QByteArray&)> answer)
        : pty_(pty), answer_(std::move(answer)), thread_([this] { run(); }) {}
    // Joining before the members go away keeps run() from touching destroyed ones. The wait is
    // short because run() reads with a timeout of 5 ms and looks at quit_ between reads.
    ~Responder() {
        quit_ = true;
        thread_.join();
    }
    FrameList frames() {
        std::lock_guard<std::mutex> g(m_);
        return frames_;
    }

private:
    // Cuts command frames out of the bytes the host writes. It looks for 0x53, reads the length
    // from bytes 2 and 3, low byte first, waits for that many bytes and hands the frame on; 53 43
    // 07 00 12 12 00 is one of 7 bytes. The checksum is not verified here, since the tests compare
    // the recorded bytes themselves.
    void run() {
        QByteArray buf;
        while (!quit_) {
            buf += pty_.read(5);
            for (;;) {
                const int s = buf.indexOf(char(0x53));
                if (s < 0) { buf.clear(); break; }
                buf.remove(0, s);
                if (buf.size() < 4) break;
                // Without the casts a byte from 0x80 up would be negative where char is signed and
                // spoil the length: 0xC8 would count as -56 instead of 200.
                const int len = static_cast<unsigned char>(buf[2]) | (static_cast<unsigned char>(buf[3]) << 8);
                // Drops only the start byte, not the claimed length, so that a true start right
                // behind a false one is still found. Six is the size of a frame with no payload.
                if (buf[1] != 'C' || len < 6) { buf.remove(0, 1); continue; }
                if (buf.size() < len) break;
                const QByteArray f = buf.left(len);
                buf.remove(0, len);
                {
                    // Recorded before the answer goes out, so a command that has received its
                    // reply is already in frames(). The lock covers just the append; answering
                    // runs outside it and does not hold frames() up.
                    std::lock_guard<std::mutex> g(m_);
                    frames_ << f;
                }
                const QByteArray r = answer_(f);
                if (!r.isEmpty()) pty_.write(r);
            }
        }
    }
    TestPty& pty_;
    std::function<QByteArray(const QByteArray&)> answer_;
    std::mutex m_;
    FrameList frames_;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

// A well-behaved device's answer to each command, for frame capture.
QByteArray politeAnswer(const QByteArray& f) {
    // Byte 4, after start, type and length, is the command code. The arguments follow up to the
    // two checksum bytes, which leaves the size minus 7: the 12-byte frame for a data rate of 200
    // has 5, namely 08 C8 00 00 00.
    const int code = static_cast<unsigned char>(f[4]);
    const QByteArray args = f.mid(5, f.size() - 7);
    switch (code) {
    case imu::ID_WRITE: {
        const int id = static_cast<unsigned char>(args[0]);
        // A baud rate write gets no reply, and setBaudRate_() is still expected to succeed, as the
        // row "write baud rate" shows.
        if (id == imu::ID_BAUD_RATE) return {};
        // The host writes these two as four bytes but the device reports them as two, so C8 00 00
        // 00 comes back as C8 00. The other settings are echoed whole: four bytes for the
        // threshold, 48 for the magnetometer calibration.
        if (id == imu::ID_DATA_RATE || id == imu::ID_OUTPUTS)
            return tf::reply(tf::item(id, args.mid(1, 2)));
        return tf::reply(tf::item(id, args.mid(1)));
    }
    // Answers a read with the five settings in a single frame.
    // commandFrames_carryLastReportedMask() builds on the mask 0x0164 given here.
    case imu::ID_READ:
        return tf::reply(tf::item(7, tf::u32(115200)) + tf::item(8, tf::u16(100)) +
                         tf::item(9, tf::u16(0x0164)) + tf::item(16, tf::u16(0x020A) + tf::u16(3)) +
                         tf::item(17, tf::u32(0xBEEF12)));
    case imu::ID_FACTORY_RESET:
    case imu::ID_SAVE_SETTINGS:
    case imu::ID_CALIBRATION_START:
    case imu::ID_CALIBRATION_STOP: return tf::reply(tf::bytes({code, 1}));
    case imu::ID_CALIBRATION_DATA_SIZE: return tf::reply(tf::item(21, tf::u32(768)));
    case imu::ID_CALIBRATION_DATA: return tf::reply(tf::item(20, floats(24, 1.f)));
    default: return {};
    }
}

}  // namespace

// Each slot builds its own receiver, driver or cache, so no state passes from one test or row to
// the next. Receiver tests feed bytes only; the command tests also need a pseudo-terminal and a
// driver that has been started and connected.
class ProtocolTest : public QObject {
    Q_OBJECT
private slots:
    void golden_vectors();
    void prepareProtocolPacket_matchesEncoder_data();
    void prepareProtocolPacket_matchesEncoder();

    void receiver_rules_data();
    void receiver_rules();
    void receiver_resetAbandonsFrame();
    void receiver_corruptLength_losesOnlyThatFrame_data();
    void receiver_corruptLength_losesOnlyThatFrame();
    void receiver_damagedRun_countsEveryFrame_data();
    void receiver_damagedRun_countsEveryFrame();
    void receiver_badChecksum_keepsSwallowedFrames();
    void receiver_falseLength_framesBehindDeliveredByTheNext_data();
    void receiver_falseLength_framesBehindDeliveredByTheNext();
    void receiver_genuineFrame_framesInsideNeverDelivered_data();
    void receiver_genuineFrame_framesInsideNeverDelivered();
    void receiver_lineQuiet_deliversWhatIsHeld_data();
    void receiver_lineQuiet_deliversWhatIsHeld();
    void receiver_flush_deliversAndStartsAfresh();

    void decode_data();
    void decode();
    void repeatedItems_eachSampleOnItsOwn_data();
    void repeatedItems_eachSampleOnItsOwn();
    void applyFrame_result_data();
    void applyFrame_result();

    void getters_reportFreshValueOnce_data();
    void getters_reportFreshValueOnce();
    void getters_nothingWhileDisconnected();
    void getters_nothingFresh();

    void commandFrames_byteForByte_data();
    void commandFrames_byteForByte();
    void commandFrames_carryLastReportedMask();
    void calibrationData_extraction_data();
    void calibrationData_extraction();

    void waitForResponse_flagRules();

    void fuzzCorpus_replays();
};

void ProtocolTest::golden_vectors() {
    // Start calibration: payload 0x12.
    unsigned char out[16];
    // The whole layout in seven bytes: 53 43 for start and type, 07 00 for the total length, 12
    // for the payload and 12 00 for the sum of the payload bytes. Length and checksum go low byte
    // first, and the return value is the payload size plus 6.
    const unsigned char start[] = {0x12};
    QCOMPARE(imu::prepareProtocolPacket(out, 'C', start, 1), 7);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(out), 7), hex("53430700121200"));

    // A payload summing to 300 carries 2C 01.
    const unsigned char p300[] = {200, 100};
    QCOMPARE(imu::prepareProtocolPacket(out, 'C', p300, 2), 8);
    QCOMPARE(out[6], 0x2C);
    QCOMPARE(out[7], 0x01);

    // A received payload summing to 65536 + 5 carries 05 00.
    QByteArray big(257, char(0xFF));  // 257 * 255 = 65535
    big += tf::bytes({6});            // 65541
    QCOMPARE(imuproto::checksum(reinterpret_cast<const std::uint8_t*>(big.constData()),
                                static_cast<int>(big.size())),
             std::uint16_t(5));
}

// The payload length is passed as an unsigned char, so 255 bytes are the most this builder can be
// given, and the last two rows go that far. 255 bytes of 0xFF add up to 65025, which still fits
// the 16-bit checksum.
void ProtocolTest::prepareProtocolPacket_matchesEncoder_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << tf::bytes({0x15});
    QTest::newRow("all byte values") << [] {
        QByteArray b;
        for (int i = 0; i < 255; ++i) b.append(char(i));
        return b;
    }();
    QTest::newRow("255 x 0xFF") << QByteArray(255, char(0xFF));
}

void ProtocolTest::prepareProtocolPacket_matchesEncoder() {
    QFETCH(QByteArray, payload);
    // Eight bytes more than the frame needs, all 0xAA, so that out[n] exists and a write just past
    // the end shows in it.
    std::vector<unsigned char> out(payload.size() + 6 + 8, 0xAA);
    const int n = imu::prepareProtocolPacket(out.data(), 'C',
                                             reinterpret_cast<const unsigned char*>(payload.constData()),
                                             static_cast<unsigned char>(payload.size()));
    QCOMPARE(n, payload.size() + 6);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(out.data()), n), tf::frame('C', payload));
    QCOMPARE(out[n], 0xAA);  // nothing written past the frame
}

// Each row gives a stream and the frames that should come out of it. Where bytes are dropped, the
// good frame q follows, which shows that the receiver finds its footing again.
void ProtocolTest::receiver_rules_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<FrameList>("expected");

    const QByteArray q = tf::data(tf::item(2, tf::f32({0.f, 0.f, 0.f, 1.f})));
    const QByteArray g = tf::reply(tf::item(8, tf::u16(200)));

    QTest::newRow("data frame") << q << FrameList{q};
    QTest::newRow("reply frame") << g << FrameList{g};
    QTest::newRow("two frames back to back") << q + g << FrameList{q, g};
    QTest::newRow("leading garbage") << tf::bytes({0, 1, 0x44, 0x47, 0xFF}) + q << FrameList{q};
    // The second "S" is a bad type, "D" is dropped while hunting; had the second
    // "S" started a frame, "S D 0A 00" + 6 bytes would have been one.
    QTest::newRow("S S D does not start a frame")
        << tf::bytes({0x53, 0x53, 0x44, 0x0A, 0x00, 1, 2, 3, 4, 5, 6}) + q << FrameList{q};
    // Command frames travel from host to device, so the receiver refuses their type even though
    // the frame is well formed.
    QTest::newRow("command type dropped") << tf::frame('C', tf::bytes({0x12})) + q << FrameList{q};
    QTest::newRow("unknown type dropped") << tf::frame('X', tf::bytes({1, 2})) + q << FrameList{q};
    // Length 0x53, payload of 0x53 bytes, checksum 0x1853.
    const QByteArray s53 = tf::data(tf::item(3, tf::bytes({0xF8, 0, 0, 0})) + QByteArray(0x53 - 11, char(0x53)));
    // The arithmetic: 5 bytes of item 3 and 72 filler bytes make a payload of 77, plus 6 is 83 =
    // 0x53. The payload sums to 3 + 0xF8 + 72 * 0x53 = 6227 = 0x1853, so the low checksum byte is
    // 0x53 as well. None of them may be taken for a new start.
    QTest::newRow("0x53 in length, payload and checksum is data") << s53 << FrameList{s53};
    QTest::newRow("incomplete frame emits nothing") << q.left(9) + tf::bytes({0x53}) << FrameList{};
    // The limit counts the whole frame: 4090 payload bytes and 6 around them. One more, in the
    // next row, is refused, and the 4093 zeros sent behind its header start no frame.
    const QByteArray max = tf::reply(QByteArray(4096 - 6, char(0x00)));
    QTest::newRow("declared length 4096 accepted") << max << FrameList{max};
    QByteArray over = tf::bytes({0x53, 0x47}) + tf::u16(4097) + QByteArray(4093, char(0));
    QTest::newRow("declared length 4097 dropped") << over + q << FrameList{q};
    QTest::newRow("declared length 6 accepted") << tf::data(QByteArray()) << FrameList{tf::data(QByteArray())};
    QTest::newRow("declared length 5 dropped") << tf::bytes({0x53, 0x44, 5, 0, 0}) + q << FrameList{q};
    QTest::newRow("declared length 0 dropped") << tf::bytes({0x53, 0x44, 0, 0, 0}) + q << FrameList{q};
}

void ProtocolTest::receiver_rules() {
    QFETCH(QByteArray, stream);
    QFETCH(FrameList, expected);
    FrameReceiver rx;
    QCOMPARE(receive(rx, stream), expected);
}

// A stream of 600 distinct data frames of mixed sizes, as a device sends them.
static FrameList sixHundredFrames() {
    // Each frame holds a quaternion, two in three also item 5 and one in five item 6, so the sizes
    // are 23, 36 and 49 bytes: frame 3 has 23, frame 1 has 36, frame 5 has 49. The quaternion
    // starts with k, which makes each frame differ from the others and shows a loss or a swap.
    FrameList frames;
    for (int k = 0; k < 600; ++k) {
        const float v = static_cast<float>(k);
        QByteArray payload = tf::item(2, tf::f32({v, -v, 0.5f * v, 1.f}));
        if (k % 3 != 0) payload += tf::item(5, tf::f32({v, 2 * v, 3 * v}));
        if (k % 5 == 0) payload += tf::item(6, tf::f32({1.f, v, 2.f}));
        frames << tf::data(payload);
    }
    return frames;
}

// The true lengths are 23, 36 and 49. So 0x0B and 0x14 are shorter than any frame here but at
// least 6, while 0x53 and 0xFF are longer. 0x0F in the high byte gives at most 3840 + 49 = 3889,
// which is under the limit of 4096 and has to be believed at first; 0x10 gives 4096 + 23 or more
// and is refused.
void ProtocolTest::receiver_corruptLength_losesOnlyThatFrame_data() {
    QTest::addColumn<int>("byte");  // 2: low length byte, 3: high
    QTest::addColumn<int>("value");  // -1: the true value plus one
    QTest::newRow("low byte 0x00 (impossible)") << 2 << 0x00;
    QTest::newRow("low byte 0x05 (impossible)") << 2 << 0x05;
    QTest::newRow("low byte one too many") << 2 << -1;
    QTest::newRow("low byte 0x0B (shorter, possible)") << 2 << 0x0B;
    QTest::newRow("low byte 0x14 (shorter, possible)") << 2 << 0x14;
    QTest::newRow("low byte 0x53 (a start byte)") << 2 << 0x53;
    QTest::newRow("low byte 0xFF") << 2 << 0xFF;
    QTest::newRow("high byte 0x01") << 3 << 0x01;
    QTest::newRow("high byte 0x0F (3840 and more)") << 3 << 0x0F;
    QTest::newRow("high byte 0x10 (over 4096)") << 3 << 0x10;
    QTest::newRow("high byte 0xFF") << 3 << 0xFF;
}

// Whichever frame of the stream has the damaged length byte, every other frame is
// decoded, in order, and exactly one is counted lost.
void ProtocolTest::receiver_corruptLength_losesOnlyThatFrame() {
    QFETCH(int, byte);
    QFETCH(int, value);
    const FrameList frames = sixHundredFrames();
    // Bytes that start no frame, so that a length swallowing the end of the stream
    // is completed as the stream goes on.
    const QByteArray tail(4096, char(0x00));
    for (int damaged = 0; damaged < frames.size(); ++damaged) {
        QByteArray stream;
        FrameList expected;
        for (int k = 0; k < frames.size(); ++k) {
            QByteArray f = frames[k];
            if (k == damaged) {
                f[byte] = char(value < 0 ? static_cast<unsigned char>(f[byte]) + 1 : value);
            } else {
                expected << f;
            }
            stream += f;
        }
        FrameReceiver rx;
        const FrameList got = receive(rx, stream + tail);
        // The order and content of the good frames have to match, and the count has to be exactly
        // one: whatever looks like a start inside the damaged frame must not be counted as a
        // further loss.
        if (got != expected || rx.dropped() != 1u)
            QFAIL(qPrintable(QStringLiteral("frame %1 damaged: %2 of %3 frames decoded, %4 counted lost")
                                 .arg(damaged).arg(got.size()).arg(expected.size()).arg(rx.dropped())));
    }
}

void ProtocolTest::receiver_damagedRun_countsEveryFrame_data() {
    QTest::addColumn<int>("run");
    QTest::newRow("one frame") << 1;
    QTest::newRow("two in a row") << 2;
    QTest::newRow("twenty-five in a row") << 25;
}

// A run of frames each with one payload or checksum byte changed, as a noisy line
// damages them: a false start inside one damaged frame may swallow the start of
// the next, and the next must still be counted. Every good frame is decoded.
void ProtocolTest::receiver_damagedRun_countsEveryFrame() {
    QFETCH(int, run);
    const FrameList frames = sixHundredFrames();
    // A fixed seed gives the same damage on each run, so a failure can be repeated. The generator
    // relies on unsigned arithmetic wrapping at 2 to the 32nd.
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    // The frame sizes repeat every 15 frames and 7 shares no factor with 15, so the runs begin at
    // each place in that pattern without starting from each of the 600 frames.
    for (int first = 0; first + run <= frames.size(); first += 7) {
        QByteArray stream;
        FrameList expected;
        for (int k = 0; k < frames.size(); ++k) {
            QByteArray f = frames[k];
            if (k >= first && k < first + run) {
                // Index 4 is the first payload byte, and the remainder reaches up to the last
                // checksum byte, so start, type and length stay intact. A 23-byte frame is hit
                // somewhere from 4 to 22.
                const int i = 4 + int(next() % std::uint32_t(f.size() - 4));
                // Half of the damage makes a start byte, the likeliest false start.
                const char v = (next() & 1) ? char(0x53) : char(next() & 0xFF);
                // Changes the byte in any case: if it already has the new value, its lowest bit is
                // flipped. One changed payload or checksum byte cannot leave sum and checksum
                // equal, so each frame of the run is really bad and has to be counted.
                f[i] = f[i] == v ? char(f[i] ^ 0x01) : v;
            } else {
                expected << f;
            }
            stream += f;
        }
        FrameReceiver rx;
        const FrameList got = receive(rx, stream + QByteArray(4096, char(0x00)));
        if (got != expected || rx.dropped() != std::uint64_t(run))
            QFAIL(qPrintable(QStringLiteral("run from frame %1: %2 of %3 frames decoded, %4 of %5 counted lost")
                                 .arg(first).arg(got.size()).arg(expected.size()).arg(rx.dropped()).arg(run)));
    }
}

void ProtocolTest::receiver_badChecksum_keepsSwallowedFrames() {
    // A false start inside garbage declares 40 bytes and swallows a whole good frame;
    // its checksum fails, and the good frame inside is still found.
    const QByteArray q = tf::data(tf::item(2, tf::f32({0.f, 0.f, 0.f, 1.f})));
    // The 40 claimed bytes are these 6, the 23 of q, the 9 of g and 2 of the zeros behind. Both
    // good frames are therefore inside the false one, and its checksum is read from the two zeros.
    const QByteArray falseStart = tf::bytes({0x53, 0x44, 40, 0, 7, 7});
    const QByteArray g = tf::reply(tf::item(8, tf::u16(200)));
    FrameReceiver rx;
    QCOMPARE(receive(rx, falseStart + q + g + QByteArray(40, char(0))), (FrameList{q, g}));
    QCOMPARE(rx.dropped(), 1u);
}

namespace {

// Frames fed byte by byte: each delivered frame with the number of bytes fed when
// it came out.
struct Delivery {
    QByteArray frame;
    int at;
};

QList<Delivery> receiveByteByByte(FrameReceiver& rx, const QByteArray& stream) {
    QList<Delivery> out;
    for (int i = 0; i < stream.size(); ++i) {
        // Feeding one byte at a time shows the earliest point at which each frame is released; i +
        // 1 is the number of bytes given so far, the current one included.
        rx.feed(reinterpret_cast<const std::uint8_t*>(stream.constData()) + i, 1, [&](const std::uint8_t* f, int n) {
            out << Delivery{QByteArray(reinterpret_cast<const char*>(f), n), i + 1};
            return true;
        });
    }
    return out;
}

FrameList framesOf(const QList<Delivery>& d) {
    FrameList out;
    for (const Delivery& x : d) out << x.frame;
    return out;
}

}  // namespace

// Adding 15 to the high byte adds 15 * 256 = 3840, adding 1 adds 256. In the last row the damaged
// frame has 36 bytes, so the low byte becomes 236 and does not overflow.
void ProtocolTest::receiver_falseLength_framesBehindDeliveredByTheNext_data() {
    QTest::addColumn<int>("byte");   // the length byte damaged: 2 low, 3 high
    QTest::addColumn<int>("delta");  // added to it
    QTest::addColumn<int>("first");  // the damaged frame of sixHundredFrames()
    QTest::newRow("3840 bytes too long") << 3 << 15 << 0;
    QTest::newRow("3840 bytes too long, later in the stream") << 3 << 15 << 301;
    QTest::newRow("256 bytes too long") << 3 << 1 << 17;
    QTest::newRow("200 bytes too long") << 2 << 200 << 42;
}

// The frames a false length swallowed come out as soon as a second one has
// arrived behind them, long before the bytes it claims.
void ProtocolTest::receiver_falseLength_framesBehindDeliveredByTheNext() {
    QFETCH(int, byte);
    QFETCH(int, delta);
    QFETCH(int, first);
    // A slice of 40 frames has at most 40 * 49 = 1960 bytes. A length 3840 too long therefore
    // never finds its end in this stream, and the frames behind it have to come out without it.
    const FrameList frames = sixHundredFrames().mid(first, 40);
    QByteArray stream;
    FrameList expected;
    QList<int> ends;  // where each frame of the stream ends
    for (int k = 0; k < frames.size(); ++k) {
        QByteArray f = frames[k];
        if (k == 1)
            f[byte] = char(static_cast<unsigned char>(f[byte]) + delta);
        else
            expected << f;
        stream += f;
        ends << int(stream.size());
    }
    FrameReceiver rx;
    const QList<Delivery> got = receiveByteByByte(rx, stream);
    QCOMPARE(framesOf(got), expected);  // without waiting for the claimed end
    QCOMPARE(rx.dropped(), 1u);
    QCOMPARE(rx.state(), FrameReceiver::Hunting);
    // Frame k (k >= 2 in the stream) is out once frame k + 1 has ended.
    for (int i = 1; i < got.size(); ++i) {
        // The damaged frame is absent from got, so from there on the positions differ by one:
        // got[1] is stream frame 2 and has to be out by ends[3]. The last frame has no successor
        // to wait for and is left out of the check.
        const int k = i + 1;
        if (k + 1 < ends.size())
            QVERIFY2(got[i].at <= ends[k + 1],
                     qPrintable(QStringLiteral("frame %1 out at byte %2, the next ended at %3").arg(k).arg(got[i].at).arg(ends[k + 1])));
    }
}

// The first three payloads carry whole valid frames. In the third a false start claims 60 bytes
// around q, which end within the payload of 67, so the receiver meets a false length inside a
// genuine one.
void ProtocolTest::receiver_genuineFrame_framesInsideNeverDelivered_data() {
    QTest::addColumn<QByteArray>("payload");
    const QByteArray q = tf::data(tf::item(2, tf::f32({0.f, 0.f, 0.f, 1.f})));
    const QByteArray g = tf::reply(tf::item(8, tf::u16(200)));
    QTest::newRow("one frame inside") << tf::item(22, QByteArray(36, char(1))) + q + tf::item(3, tf::f32({1.f}));
    QTest::newRow("two frames inside, a byte apart") << q + tf::bytes({0x7F}) + g;
    QTest::newRow("a frame inside a false start inside") << tf::bytes({0x53, 0x44, 60, 0}) + q + QByteArray(40, char(9));
    // 240 items, 4086 bytes, with start bytes and types in the values.
    QByteArray many;
    for (int i = 0; i < 240; ++i) many += tf::item(2, tf::f32({float(i), 3.3e11f, -7.5e-12f, 1.f})) ;
    // Replaces the bytes of 1.0f by 53 44 06 00, the header of an empty data frame, so each item
    // now holds something that looks like a start. Both patterns have four bytes, so the item
    // layout and the total size stay the same.
    many.replace(QByteArray::fromHex("0000803f"), QByteArray::fromHex("53440600"));
    QTest::newRow("240 quaternion items") << many;
}

// A genuine frame with frames inside its payload is one frame: what is inside it
// is never delivered, at no point while its bytes come in.
void ProtocolTest::receiver_genuineFrame_framesInsideNeverDelivered() {
    QFETCH(QByteArray, payload);
    const QByteArray outer = tf::data(payload);
    QVERIFY(outer.size() <= 4096);
    const QByteArray after = tf::reply(tf::item(9, tf::u16(0x64)));
    FrameReceiver rx;
    const QList<Delivery> got = receiveByteByByte(rx, outer + after);
    QCOMPARE(framesOf(got), (FrameList{outer, after}));
    QCOMPARE(got[0].at, int(outer.size()));
    QCOMPARE(rx.dropped(), 0u);
    QVERIFY(!rx.holding());
}

// Setting the high length byte to 15 makes a 23-byte frame claim 3863 bytes, which the receiver
// has to wait for. One frame behind it is not enough to release anything, so b is held until the
// line falls quiet. holding() is about such complete frames: with a good frame and then a cut one
// it is false, though the cut one is still counted as lost.
void ProtocolTest::receiver_lineQuiet_deliversWhatIsHeld_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<FrameList>("beforeQuiet");
    QTest::addColumn<FrameList>("atQuiet");
    QTest::addColumn<bool>("holding");
    QTest::addColumn<int>("dropped");
    const QByteArray a = tf::data(tf::item(2, tf::f32({1.f, 0.f, 0.f, 0.f})));
    const QByteArray b = tf::data(tf::item(2, tf::f32({0.f, 1.f, 0.f, 0.f})));
    QByteArray falseA = a;
    falseA[3] = char(15);
    QTest::newRow("one frame behind a false one") << falseA + b << FrameList{} << FrameList{b} << true << 1;
    // The part is a frame cut short too.
    QTest::newRow("a frame and a part behind a false one")
        << falseA + b + a.left(9) << FrameList{} << FrameList{b} << true << 2;
    QTest::newRow("a frame cut short") << a + b.left(12) << FrameList{a} << FrameList{} << false << 1;
    QTest::newRow("nothing pending") << a + b << FrameList{a, b} << FrameList{} << false << 0;
}

void ProtocolTest::receiver_lineQuiet_deliversWhatIsHeld() {
    QFETCH(QByteArray, stream);
    QFETCH(FrameList, beforeQuiet);
    QFETCH(FrameList, atQuiet);
    QFETCH(bool, holding);
    QFETCH(int, dropped);
    FrameReceiver rx;
    QCOMPARE(receive(rx, stream), beforeQuiet);
    QCOMPARE(rx.holding(), holding);
    FrameList out;
    // Stands for a pause on the line: the receiver stops waiting for the claimed bytes, hands out
    // the complete frames it holds and counts the rest as lost.
    rx.lineQuiet([&](const std::uint8_t* f, int n) {
        out << QByteArray(reinterpret_cast<const char*>(f), n);
        return true;
    });
    QCOMPARE(out, atQuiet);
    QCOMPARE(rx.dropped(), std::uint64_t(dropped));
    QCOMPARE(rx.state(), FrameReceiver::Hunting);
    // The line goes on as if nothing had happened.
    const QByteArray next = tf::reply(tf::item(8, tf::u16(7)));
    QCOMPARE(receive(rx, next), FrameList{next});
}

void ProtocolTest::receiver_flush_deliversAndStartsAfresh() {
    const QByteArray a = tf::data(tf::item(2, tf::f32({1.f, 0.f, 0.f, 0.f})));
    const QByteArray b = tf::data(tf::item(2, tf::f32({0.f, 1.f, 0.f, 0.f})));
    QByteArray falseA = a;
    falseA[3] = char(15);
    FrameReceiver rx;
    // Nothing comes out yet, as b has only a cut frame behind it. The cut falls after the first
    // float of the quaternion; the other 14 bytes arrive only after the flush.
    QCOMPARE(receive(rx, falseA + b + a.left(9)), FrameList{});
    FrameList out;
    rx.flush([&](const std::uint8_t* f, int n) {
        out << QByteArray(reinterpret_cast<const char*>(f), n);
        return true;
    });
    QCOMPARE(out, FrameList{b});
    // The part of a cut before the flush does not swallow what comes after it.
    QCOMPARE(receive(rx, a.mid(9) + b), FrameList{b});
}

void ProtocolTest::receiver_resetAbandonsFrame() {
    // What the read chain does when a read fails: the cut frame must not swallow
    // the bytes of the next one.
    const QByteArray q = tf::data(tf::item(2, tf::f32({0.f, 0.f, 0.f, 1.f})));
    FrameReceiver rx;
    // The first five bytes include the length, 23. Without the reset the receiver would take 18
    // bytes of the next frame as the rest of this one.
    QVERIFY(receive(rx, q.left(5)).isEmpty());
    rx.reset();
    QCOMPARE(rx.state(), FrameReceiver::Hunting);
    QCOMPARE(receive(rx, q), FrameList{q});
}

// A row's Expect changes a state observed from an unused cache, so whatever it does not mention
// must come out unchanged, flags included. The three counts are the signals the driver has to emit
// for the quaternion, the field and the raw field.
void ProtocolTest::decode_data() {
    QTest::addColumn<FrameList>("frames");
    QTest::addColumn<Expect>("expect");
    QTest::addColumn<int>("quaternionSignals");
    QTest::addColumn<int>("fieldSignals");
    QTest::addColumn<int>("rawSignals");

    using V = CacheState;
    const QByteArray f3 = tf::f32({1.5f, -2.25f, 3.f});

    QTest::newRow("rates") << FrameList{tf::data(tf::item(0, f3))}
                           << Expect([](V& v) { v.rates = {1.5f, -2.25f, 3.f}; v.flags[0] = true; }) << 0 << 0 << 0;
    QTest::newRow("accelerations") << FrameList{tf::data(tf::item(1, f3))}
                                   << Expect([](V& v) { v.accelerations = {1.5f, -2.25f, 3.f}; v.flags[1] = true; })
                                   << 0 << 0 << 0;
    QTest::newRow("quaternion") << FrameList{tf::data(tf::item(2, tf::f32({0.1f, 0.2f, 0.3f, 0.9f})))}
                                << Expect([](V& v) {
                                       v.quaternion = {0.1f, 0.2f, 0.3f, 0.9f};
                                       v.flags[2] = true;
                                       v.quaternionSeen = true;
                                   })
                                << 1 << 0 << 0;
    QTest::newRow("pressure") << FrameList{tf::data(tf::item(3, tf::f32({1013.25f})))}
                              << Expect([](V& v) { v.pressure = 1013.25f; v.flags[3] = true; }) << 0 << 0 << 0;
    QTest::newRow("covariance") << FrameList{tf::data(tf::item(4, f3))}
                                << Expect([](V& v) { v.covariances = {1.5f, -2.25f, 3.f}; v.flags[4] = true; })
                                << 0 << 0 << 0;
    QTest::newRow("euler") << FrameList{tf::data(tf::item(5, f3))}
                           << Expect([](V& v) { v.eulerAngles = {1.5f, -2.25f, 3.f}; v.flags[5] = true; }) << 0 << 0 << 0;
    QTest::newRow("magnetic field") << FrameList{tf::data(tf::item(6, f3))}
                                    << Expect([](V& v) { v.magneticField = {1.5f, -2.25f, 3.f}; v.flags[6] = true; })
                                    << 0 << 1 << 0;
    QTest::newRow("raw magnetic field") << FrameList{tf::data(tf::item(14, f3))}
                                        << Expect([](V& v) { v.magneticFieldRaw = {1.5f, -2.25f, 3.f}; v.flags[14] = true; })
                                        << 0 << 0 << 1;
    // The skipped value holds bytes that look like identifiers; none may be decoded.
    QTest::newRow("item 22 skipped whole")
        << FrameList{tf::data(tf::item(22, QByteArray(36, char(3))) + tf::item(5, f3))}
        << Expect([](V& v) { v.flags[22] = true; v.eulerAngles = {1.5f, -2.25f, 3.f}; v.flags[5] = true; })
        << 0 << 0 << 0;
    QTest::newRow("all data items in one frame")
        << FrameList{tf::data(tf::item(0, f3) + tf::item(1, f3) + tf::item(2, tf::f32({0, 0, 1, 0})) +
                              tf::item(3, tf::f32({7.f})) + tf::item(4, f3) + tf::item(5, f3) + tf::item(6, f3) +
                              tf::item(14, f3) + tf::item(22, QByteArray(36, char(0))))}
        << Expect([](V& v) {
               v.rates = v.accelerations = v.covariances = v.eulerAngles = v.magneticField =
                   v.magneticFieldRaw = {1.5f, -2.25f, 3.f};
               v.quaternion = {0, 0, 1, 0};
               v.pressure = 7.f;
               v.quaternionSeen = true;
               for (int id : {0, 1, 2, 3, 4, 5, 6, 14, 22}) v.flags[id] = true;
           })
        << 1 << 1 << 1;
    // The driver emits once for each quaternion, hence 2 signals, while the cache keeps one value,
    // the later.
    QTest::newRow("two quaternions in one frame: the second stays")
        << FrameList{tf::data(tf::item(2, tf::f32({1, 0, 0, 0})) + tf::item(2, tf::f32({0, 1, 0, 0})))}
        << Expect([](V& v) { v.quaternion = {0, 1, 0, 0}; v.flags[2] = true; v.quaternionSeen = true; }) << 2 << 0 << 0;
    QTest::newRow("same item over several frames: the last stays")
        << FrameList{tf::data(tf::item(3, tf::f32({1.f}))), tf::data(tf::item(3, tf::f32({2.f}))),
                     tf::data(tf::item(3, tf::f32({3.f})))}
        << Expect([](V& v) { v.pressure = 3.f; v.flags[3] = true; }) << 0 << 0 << 0;

    QTest::newRow("baud rate") << FrameList{tf::reply(tf::item(7, tf::u32(921600)))}
                               << Expect([](V& v) { v.baudRate = 921600; v.flags[7] = true; }) << 0 << 0 << 0;
    QTest::newRow("data rate") << FrameList{tf::reply(tf::item(8, tf::u16(400)))}
                               << Expect([](V& v) { v.dataRate = 400; v.flags[8] = true; }) << 0 << 0 << 0;
    QTest::newRow("outputs") << FrameList{tf::reply(tf::item(9, tf::u16(0x0164)))}
                             << Expect([](V& v) { v.outputs = 0x0164; v.flags[9] = true; }) << 0 << 0 << 0;
    // These are the replies to the reset, save and calibration commands. An item has two bytes,
    // identifier and status; a status other than 1 raises no flag, but the walk goes on behind it,
    // as the third row shows with the data rate.
    for (int id : {10, 11, 18, 19}) {
        // id is captured by value because the function runs later, in decode(), when the loop
        // variable is gone.
        QTest::addRow("status %d = 1", id) << FrameList{tf::reply(tf::bytes({id, 1}))}
                                            << Expect([id](V& v) { v.flags[id] = true; }) << 0 << 0 << 0;
        QTest::addRow("status %d = 0 ignored", id) << FrameList{tf::reply(tf::bytes({id, 0}))}
                                                    << Expect([](V&) {}) << 0 << 0 << 0;
        QTest::addRow("status %d = 2 ignored, next item read", id)
            << FrameList{tf::reply(tf::bytes({id, 2}) + tf::item(8, tf::u16(5)))}
            << Expect([](V& v) { v.dataRate = 5; v.flags[8] = true; }) << 0 << 0 << 0;
    }
    QTest::newRow("magnetometer calibration")
        << FrameList{tf::reply(tf::item(15, floats(12, 1.f)))}
        << Expect([](V& v) {
               v.magCalBias = {1, 2, 3};
               v.magCalMatrix = {4, 5, 6, 7, 8, 9, 10, 11, 12};
               v.flags[15] = true;
           })
        << 0 << 0 << 0;
    QTest::newRow("versions") << FrameList{tf::reply(tf::item(16, tf::u16(0x020A) + tf::u16(0x0103)))}
                              << Expect([](V& v) { v.firmwareVersion = 0x020A; v.hardwareVersion = 0x0103; v.flags[16] = true; })
                              << 0 << 0 << 0;
    QTest::newRow("serial number") << FrameList{tf::reply(tf::item(17, tf::u32(0xDEADBEEF)))}
                                   << Expect([](V& v) { v.serialNumber = 0xDEADBEEF; v.flags[17] = true; }) << 0 << 0 << 0;
    QTest::newRow("data size then zero threshold")
        << FrameList{tf::reply(tf::item(21, tf::u32(4096)) + tf::item(23, tf::f32({0.02f})))}
        << Expect([](V& v) {
               v.calibrationDataSize = 4096;
               v.zeroThreshold = 0.02f;
               v.flags[21] = v.flags[23] = true;
           })
        << 0 << 0 << 0;
    const Expect five = [](V& v) {
        v.baudRate = 460800;
        v.dataRate = 200;
        v.outputs = 0x24;
        v.firmwareVersion = 0x0102;
        v.hardwareVersion = 7;
        v.serialNumber = 42;
        for (int id : {7, 8, 9, 16, 17}) v.flags[id] = true;
    };
    const QByteArray i7 = tf::item(7, tf::u32(460800)), i8 = tf::item(8, tf::u16(200)),
                     i9 = tf::item(9, tf::u16(0x24)), i16 = tf::item(16, tf::u16(0x0102) + tf::u16(7)),
                     i17 = tf::item(17, tf::u32(42));
    QTest::newRow("settings in one frame") << FrameList{tf::reply(i7 + i8 + i9 + i16 + i17)} << five << 0 << 0 << 0;
    QTest::newRow("settings in five frames, any order")
        << FrameList{tf::reply(i17), tf::reply(i9), tf::reply(i7), tf::reply(i16), tf::reply(i8)} << five << 0 << 0 << 0;

    QTest::newRow("unknown identifier costs one byte")
        << FrameList{tf::reply(tf::bytes({0xFF, 24}) + tf::item(8, tf::u16(9)))}
        << Expect([](V& v) { v.dataRate = 9; v.flags[8] = true; }) << 0 << 0 << 0;
    // Data identifiers mean nothing in a reply frame and the other way round.
    QTest::newRow("data identifier in reply frame costs one byte")
        << FrameList{tf::reply(tf::bytes({2}) + tf::item(8, tf::u16(300)))}
        << Expect([](V& v) { v.dataRate = 300; v.flags[8] = true; }) << 0 << 0 << 0;
    QTest::newRow("reply identifier in data frame costs one byte")
        << FrameList{tf::data(tf::bytes({7}) + tf::item(3, tf::f32({5.f})))}
        << Expect([](V& v) { v.pressure = 5.f; v.flags[3] = true; }) << 0 << 0 << 0;

    QTest::newRow("bad checksum changes nothing")
        << FrameList{tf::frame('D', tf::item(2, tf::f32({1, 0, 0, 0})) + tf::item(3, tf::f32({2.f})), 1)}
        << Expect([](V&) {}) << 0 << 0 << 0;
    // Three floats are 12 of the 16 bytes a quaternion needs. It is not stored in part, and in the
    // next row the pressure in front of a cut item still counts.
    QTest::newRow("truncated item changes nothing")
        << FrameList{tf::data(tf::item(2, tf::f32({1, 0, 0})))} << Expect([](V&) {}) << 0 << 0 << 0;
    QTest::newRow("truncated item after a good one")
        << FrameList{tf::data(tf::item(3, tf::f32({4.f})) + tf::item(2, tf::f32({1, 0})))}
        << Expect([](V& v) { v.pressure = 4.f; v.flags[3] = true; }) << 0 << 0 << 0;
    // The payload sums to 8 + 77 + 300 * 255 = 76585, which leaves 11049 after taking off 65536.
    // The decoded data rate shows that sender and decoder reduce the sum in the same way.
    QTest::newRow("checksum is the sum modulo 65536") << [] {
        // 0xFF bytes cost one byte each; the sum wraps past 65535.
        QByteArray p = tf::item(8, tf::u16(77)) + QByteArray(300, char(0xFF));
        return FrameList{tf::reply(p)};
    }() << Expect([](V& v) { v.dataRate = 77; v.flags[8] = true; }) << 0 << 0 << 0;

    const auto samples = [](int n, float first) {
        std::vector<float> s;
        for (int i = 0; i < n; ++i) s.push_back(first + static_cast<float>(i));
        return s;
    };
    // Samples are stored in threes, 12 bytes each: 128 bytes hold ten whole groups, 30 floats, and
    // the last 8 bytes are dropped.
    QTest::newRow("calibration block of 128 bytes stores 30 floats")
        << FrameList{tf::reply(tf::item(20, floats(32, 1.f)))}
        << Expect([samples](V& v) { v.calibrationSamples = samples(30, 1.f); v.flags[20] = true; }) << 0 << 0 << 0;
    // The block carries no length of its own and takes the rest of the frame. The data rate behind
    // it is therefore not decoded: 12 bytes of floats and 3 more give one group.
    QTest::newRow("calibration block ends the walk")
        << FrameList{tf::reply(tf::item(20, floats(3, 1.f)) + tf::item(8, tf::u16(1)))}
        << Expect([samples](V& v) { v.calibrationSamples = samples(3, 1.f); v.flags[20] = true; }) << 0 << 0 << 0;
    QTest::newRow("calibration block replaces the previous one")
        << FrameList{tf::reply(tf::item(20, floats(30, 1.f))), tf::reply(tf::item(20, floats(6, 100.f)))}
        << Expect([samples](V& v) { v.calibrationSamples = samples(6, 100.f); v.flags[20] = true; }) << 0 << 0 << 0;
    // 1026 bytes: 1019 value bytes, 84 groups.
    QTest::newRow("calibration block in a 1026-byte frame")
        << FrameList{tf::reply(tf::item(20, QByteArray(1019, char(0))))}
        << Expect([](V& v) { v.calibrationSamples.assign(252, 0.f); v.flags[20] = true; }) << 0 << 0 << 0;
    // In the second frame 3 bytes of item 8, 1018 of item 20 and 6 around them make 1027, one more
    // than the size that still stores a block. The data rate in front is applied all the same, and
    // the samples of the first frame stay.
    QTest::newRow("calibration block in a 1027-byte frame leaves item 20 untouched")
        << FrameList{tf::reply(tf::item(20, floats(6, 1.f))),
                     tf::reply(tf::item(8, tf::u16(3)) + tf::item(20, QByteArray(1017, char(0))))}
        << Expect([samples](V& v) {
               v.calibrationSamples = samples(6, 1.f);
               v.flags[20] = true;  // from the first frame only
               v.dataRate = 3;
               v.flags[8] = true;
           })
        << 0 << 0 << 0;
}

void ProtocolTest::decode() {
    QFETCH(FrameList, frames);
    QFETCH(Expect, expect);
    QFETCH(int, quaternionSignals);
    QFETCH(int, fieldSignals);
    QFETCH(int, rawSignals);

    // The driver for its signals, a cache of its own for the state: both take
    // every frame the receiver completes.
    auto d = boost::make_shared<imu>();
    QSignalSpy q(d.get(), &imu::quaternionUpdated);
    QSignalSpy m(d.get(), &imu::MagneticFieldUpdated);
    QSignalSpy r(d.get(), &imu::MagneticFieldRawUpdated);
    MeasurementCache cache;
    // Taken before any frame is applied, so nothing is consumed from the cache and want begins as
    // the state of an unused one.
    CacheState want = observe(cache);
    expect(want);

    FrameReceiver rx;
    for (const QByteArray& f : frames) {
        rx.feed(reinterpret_cast<const std::uint8_t*>(f.constData()), static_cast<std::size_t>(f.size()),
                [&](const std::uint8_t* frame, int n) {
                    d->applyFrame(frame, n);
                    // The two colons are needed: inside this class the plain name would mean the
                    // test slot decode().
                    cache.apply(::decode(frame, n));
                    return true;
                });
        QCOMPARE(rx.state(), FrameReceiver::Hunting);  // every frame was taken whole
    }
    const CacheState got = observe(cache);
    QCOMPARE(got.quaternion, want.quaternion);
    QCOMPARE(got.calibrationSamples, want.calibrationSamples);
    QCOMPARE(got.flags, want.flags);
    QVERIFY(got == want);
    QCOMPARE(q.count(), quaternionSignals);
    QCOMPARE(m.count(), fieldSignals);
    QCOMPARE(r.count(), rawSignals);
    if (quaternionSignals > 0) {
        const QList<QVariant> last = q.last();
        for (int i = 0; i < 4; ++i) QCOMPARE(last[i].toFloat(), want.quaternion[static_cast<std::size_t>(i)]);
    }
    if (fieldSignals > 0) QCOMPARE(m.last()[2].toFloat(), want.magneticField[2]);
    if (rawSignals > 0) QCOMPARE(r.last()[0].toFloat(), want.magneticFieldRaw[0]);
}

namespace {
// A sample as the frame tap would see it: which items, and their values.
DecodedFrame sampleOf(std::initializer_list<std::pair<int, std::vector<float>>> items) {
    // Sets one bit per item and copies its floats to the place DecodedFrame assigns to that
    // identifier. Nothing checks the count, so each list must have as many values as the item has.
    DecodedFrame f;
    for (const auto& [id, v] : items) {
        f.items |= 1u << id;
        std::copy(v.begin(), v.end(), f.values + DecodedFrame::offsetOf(id));
    }
    return f;
}
// Compares the item sets first and then only the values of items present, since the places of
// absent items say nothing.
bool sameSample(const DecodedFrame& a, const DecodedFrame& b) {
    if (a.items != b.items) return false;
    for (int id = 0; id < imu::ID_COUNT; ++id)
        if (a.has(id) && !std::equal(a.values + DecodedFrame::offsetOf(id),
                                     a.values + DecodedFrame::offsetOf(id) + DecodedFrame::countOf(id),
                                     b.values + DecodedFrame::offsetOf(id)))
            return false;
    return true;
}
using Samples = std::vector<DecodedFrame>;
}  // namespace
Q_DECLARE_METATYPE(Samples)

void ProtocolTest::repeatedItems_eachSampleOnItsOwn_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<Samples>("samples");
    // Lower-case helpers build the bytes of an item, upper-case ones the same item as expected in
    // a sample; q(1) and Q(1) belong together. The argument is the first value, which tells the
    // repeats apart.
    const auto q = [](float x) { return tf::item(2, tf::f32({x, 0.f, 0.f, 1.f})); };
    const auto e = [](float r) { return tf::item(5, tf::f32({r, 2.f, 3.f})); };
    const auto m = [](float x) { return tf::item(6, tf::f32({x, 0.f, -1.f})); };
    const auto Q = [](float x) { return std::pair<int, std::vector<float>>{2, {x, 0.f, 0.f, 1.f}}; };
    const auto E = [](float r) { return std::pair<int, std::vector<float>>{5, {r, 2.f, 3.f}}; };
    const auto M = [](float x) { return std::pair<int, std::vector<float>>{6, {x, 0.f, -1.f}}; };
    QTest::newRow("two quaternions") << tf::data(q(1) + q(2)) << Samples{sampleOf({Q(1)}), sampleOf({Q(2)})};
    QTest::newRow("two samples of two items")
        << tf::data(q(1) + e(10) + q(2) + e(20)) << Samples{sampleOf({Q(1), E(10)}), sampleOf({Q(2), E(20)})};
    // The n-th occurrence of each item goes to the n-th sample.
    QTest::newRow("an item once among repeats") << tf::data(q(1) + q(2) + e(10))
                                                << Samples{sampleOf({Q(1), E(10)}), sampleOf({Q(2)})};
    // Samples are formed by counting each item on its own, not by position: the quaternion comes
    // after the first field and before the second, and as the first of its kind it joins sample
    // one.
    QTest::newRow("three fields, one quaternion")
        << tf::data(m(1) + q(5) + m(2) + m(3)) << Samples{sampleOf({M(1), Q(5)}), sampleOf({M(2)}), sampleOf({M(3)})};
    QTest::newRow("nothing repeats") << tf::data(q(1) + e(10) + m(4)) << Samples{sampleOf({Q(1), E(10), M(4)})};
}

// Every sample of the frame is tapped and emitted with its own values, in order;
// the cache keeps the last of each item.
void ProtocolTest::repeatedItems_eachSampleOnItsOwn() {
    QFETCH(QByteArray, frame);
    QFETCH(Samples, samples);
    imu d;
    QSignalSpy q(&d, &imu::quaternionUpdated);
    QSignalSpy m(&d, &imu::MagneticFieldUpdated);
    Samples tapped;
    // Set before the frame is applied, as the tap is called while applyFrame() runs. Everything
    // happens in this thread, so the list and the signal spies are complete when it returns.
    d.setRecordingTaps([&tapped](const DecodedFrame& f) { tapped.push_back(f); }, {});
    QVERIFY(d.applyFrame(reinterpret_cast<const unsigned char*>(frame.constData()), int(frame.size())));
    QCOMPARE(tapped.size(), samples.size());
    for (std::size_t k = 0; k < samples.size(); ++k)
        QVERIFY2(sameSample(tapped[k], samples[k]), qPrintable(QStringLiteral("sample %1").arg(k)));

    QList<float> quaternionX, fieldX, lastQuaternion, lastField;
    for (const DecodedFrame& s : samples) {
        if (s.has(2)) quaternionX << s.values[DecodedFrame::offsetOf(2)];
        if (s.has(6)) fieldX << s.values[DecodedFrame::offsetOf(6)];
    }
    QCOMPARE(q.count(), quaternionX.size());
    for (int i = 0; i < q.count(); ++i) QCOMPARE(q[i][0].toFloat(), quaternionX[i]);
    QCOMPARE(m.count(), fieldX.size());
    for (int i = 0; i < m.count(); ++i) QCOMPARE(m[i][0].toFloat(), fieldX[i]);

    // Applied to a cache of its own, the same frame leaves only the last value of an item, while
    // quaternions() counts all of them: two for a frame with two.
    MeasurementCache cache;
    cache.apply(::decode(reinterpret_cast<const std::uint8_t*>(frame.constData()), int(frame.size())));
    float v[4];
    if (!quaternionX.isEmpty()) {
        QVERIFY(cache.take(2, v));
        QCOMPARE(v[0], quaternionX.last());
    }
    if (!fieldX.isEmpty()) {
        QVERIFY(cache.take(6, v));
        QCOMPARE(v[0], fieldX.last());
    }
    QCOMPARE(cache.quaternions(), std::uint64_t(quaternionX.size()));
}

// Shows what the result means: true says the frame was whole and its checksum right, not that it
// held anything of use. An empty payload and a command frame are accepted; extra bytes behind the
// declared length are ignored, one byte too few is refused.
void ProtocolTest::applyFrame_result_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("accepted");
    const QByteArray q = tf::data(tf::item(2, tf::f32({0, 0, 0, 1})));
    QTest::newRow("valid") << q << int(q.size()) << true;
    QTest::newRow("valid, longer buffer") << q + QByteArray(10, 'x') << int(q.size() + 10) << true;
    QTest::newRow("declared length beyond what was handed") << q << int(q.size() - 1) << false;
    QTest::newRow("checksum off by one") << tf::frame('D', tf::item(3, tf::f32({1.f})), 1) << 11 << false;
    QTest::newRow("empty payload") << tf::data(QByteArray()) << 6 << true;
    QTest::newRow("type without items") << tf::frame('C', tf::bytes({2, 0, 0})) << 9 << true;
}

void ProtocolTest::applyFrame_result() {
    QFETCH(QByteArray, frame);
    QFETCH(int, length);
    QFETCH(bool, accepted);
    const auto* bytes = reinterpret_cast<const unsigned char*>(frame.constData());
    imu d;
    QCOMPARE(d.applyFrame(bytes, length), accepted);
    // A frame the driver refuses leaves a cache as it was.
    MeasurementCache cache;
    const CacheState before = observe(cache);
    cache.apply(::decode(bytes, length));
    if (!accepted) QVERIFY(observe(cache) == before);
}

// A Getter returns the values as a vector, and an empty one for nothing fresh, so one test body
// serves getters that signal this in different ways.
void ProtocolTest::getters_reportFreshValueOnce_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<Getter>("getter");
    QTest::addColumn<std::vector<float>>("value");

    const QByteArray f3 = tf::f32({1.f, 2.f, 3.f});
    const std::vector<float> v3{1.f, 2.f, 3.f};
    QTest::newRow("quaternion") << tf::data(tf::item(2, tf::f32({1, 2, 3, 4})))
                                << Getter([](imu& d) { return d.getQuaternion(); }) << std::vector<float>{1, 2, 3, 4};
    QTest::newRow("euler") << tf::data(tf::item(5, f3)) << Getter([](imu& d) { return d.getEuler(); }) << v3;
    QTest::newRow("accelerations") << tf::data(tf::item(1, f3)) << Getter([](imu& d) { return d.getAccelerations(); }) << v3;
    QTest::newRow("rates") << tf::data(tf::item(0, f3)) << Getter([](imu& d) { return d.getRates(); }) << v3;
    QTest::newRow("magnetic field") << tf::data(tf::item(6, f3)) << Getter([](imu& d) { return d.getMagneticField(); }) << v3;
    QTest::newRow("raw magnetic field") << tf::data(tf::item(14, f3))
                                        << Getter([](imu& d) { return d.getMagneticFieldRaw(); }) << v3;
    QTest::newRow("covariances") << tf::data(tf::item(4, f3)) << Getter([](imu& d) { return d.getCovariances(); }) << v3;
    // getAltitude() reports nothing fresh as infinity. The expected 990.5 is the value of the
    // pressure item itself, handed on without conversion.
    QTest::newRow("altitude") << tf::data(tf::item(3, tf::f32({990.5f}))) << Getter([](imu& d) {
        const float a = d.getAltitude();
        return std::isinf(a) ? std::vector<float>{} : std::vector<float>{a};
    }) << std::vector<float>{990.5f};
    // Getters of whole numbers use 0 for nothing fresh, so the rows send values other than 0.
    // 230400 is below 2 to the 24th and therefore exact as a float.
    const auto scalar = [](auto fn) {
        return Getter([fn](imu& d) {
            const auto v = fn(d);
            return v == 0 ? std::vector<float>{} : std::vector<float>{static_cast<float>(v)};
        });
    };
    QTest::newRow("data rate") << tf::reply(tf::item(8, tf::u16(250)))
                               << scalar([](imu& d) { return d.getDataRate(); }) << std::vector<float>{250};
    QTest::newRow("baud rate") << tf::reply(tf::item(7, tf::u32(230400)))
                               << scalar([](imu& d) { return d.getBaudRate(); }) << std::vector<float>{230400};
    QTest::newRow("outputs") << tf::reply(tf::item(9, tf::u16(0x0104)))
                             << scalar([](imu& d) { return d.getOutputs(); }) << std::vector<float>{0x0104};
}

void ProtocolTest::getters_reportFreshValueOnce() {
    QFETCH(QByteArray, frame);
    QFETCH(Getter, getter);
    QFETCH(std::vector<float>, value);
    TestPty pty;
    QVERIFY(pty.ok());
    imu d;
    QVERIFY(d.connect(pty.slavePath(), 115200, 8, 0, 1));
    QVERIFY(getter(d).empty());
    FrameReceiver rx;
    feed(d, rx, frame);
    QCOMPARE(getter(d), value);
    QVERIFY(getter(d).empty());
    // A second arrival of the same value is reported again.
    feed(d, rx, frame);
    QCOMPARE(getter(d), value);
    QVERIFY(d.disconnect());
}

void ProtocolTest::getters_nothingWhileDisconnected() {
    TestPty pty;
    QVERIFY(pty.ok());
    imu d;
    FrameReceiver rx;
    const QByteArray f3 = tf::f32({1.f, 2.f, 3.f});
    // One data frame and one reply frame with everything the getters below can return. The version
    // item is written as one 32-bit number: 0x00030002 goes out as 02 00 03 00, so firmware is 2
    // and hardware 3.
    const QByteArray everything =
        tf::data(tf::item(0, f3) + tf::item(1, f3) + tf::item(2, tf::f32({0, 0, 0, 1})) + tf::item(3, tf::f32({1.f})) +
                 tf::item(4, f3) + tf::item(5, f3) + tf::item(6, f3) + tf::item(14, f3)) +
        tf::reply(tf::item(7, tf::u32(9600)) + tf::item(8, tf::u16(1)) + tf::item(9, tf::u16(1)) +
                  tf::item(16, tf::u32(0x00030002)) + tf::item(17, tf::u32(5)));
    feed(d, rx, everything);
    // Calls the getters for real, so if a disconnected getter cleared its flag, the checks after
    // connecting would find nothing.
    const auto allEmpty = [&d] {
        return d.getQuaternion().empty() && d.getEuler().empty() && d.getAccelerations().empty() &&
               d.getRates().empty() && d.getMagneticField().empty() && d.getMagneticFieldRaw().empty() &&
               d.getCovariances().empty() && std::isinf(d.getAltitude()) && d.getDataRate() == 0 &&
               d.getBaudRate() == 0 && d.getOutputs() == 0 && d.getFirmwareVersion() == 0 &&
               d.getHardwareVersion() == 0 && d.getSerialNumber() == 0;
    };
    QVERIFY(allEmpty());
    // The flags were left alone: everything that arrived is reported once after connecting.
    QVERIFY(d.connect(pty.slavePath(), 115200, 8, 0, 1));
    QCOMPARE(d.getQuaternion(), (std::vector<float>{0, 0, 0, 1}));
    QCOMPARE(d.getEuler(), (std::vector<float>{1, 2, 3}));
    QCOMPARE(d.getMagneticFieldRaw(), (std::vector<float>{1, 2, 3}));
    QCOMPARE(d.getAltitude(), 1.f);
    QCOMPARE(d.getBaudRate(), 115200u);  // connect stored its own rate over the reported one
    QCOMPARE(d.getFirmwareVersion(), (unsigned short)2);
    QCOMPARE(d.getHardwareVersion(), (unsigned short)3);
    QCOMPARE(d.getSerialNumber(), 5u);
    QVERIFY(d.getQuaternion().empty());
    QVERIFY(d.disconnect());
    // The accelerations, rates, field and covariances were not read while connected and are still
    // waiting, so it is the closed connection that hides them now.
    QVERIFY(allEmpty());
}

void ProtocolTest::getters_nothingFresh() {
    TestPty pty;
    QVERIFY(pty.ok());
    imu d;
    QVERIFY(d.connect(pty.slavePath(), 115200, 8, 0, 1));
    QVERIFY(std::isinf(d.getAltitude()) && d.getAltitude() > 0);
    QCOMPARE(d.getDataRate(), (unsigned short)0);
    QCOMPARE(d.getOutputs(), (unsigned short)0);
    QCOMPARE(d.getBaudRate(), 0u);  // connect stores the rate but raises no flag
    QVERIFY(d.getQuaternion().empty());
    unsigned char buf[4];
    QCOMPARE(d.readNBytes(0, buf), 0);
}

// The expected bytes are written out here. Two literals set the checksum apart from the rest: in
// the first row 0C + 07 + 08 + 09 + 10 + 11, in hexadecimal, gives 45.
void ProtocolTest::commandFrames_byteForByte_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("read parameters") << Command([](imu& d) { QVERIFY(d.loadSettings()); })
                                     << hex("53430C000C0708091011" "4500");
    // Values are written as four bytes, low byte first, even where two would do: 200 is C8 00 00
    // 00, and 0D + 08 + C8 gives DD.
    QTest::newRow("write data rate") << Command([](imu& d) { QVERIFY(d.setDataRate(200)); })
                                     << hex("53430C000D08C8000000" "DD00");
    QTest::newRow("write output mask") << Command([](imu& d) { QVERIFY(d.setOutputs(0x0164)); })
                                       << hex("53430C000D0964010000" "7B00");
    QTest::newRow("write baud rate") << Command([](imu& d) { QVERIFY(d.setBaudRate_(921600)); })
                                     << hex("53430C000D0700100E00" "3200");
    // 0.02f is stored as 0x3CA3D70A. The payload sums to 484 = 0x01E4, so this frame also has a
    // high checksum byte other than 0.
    QTest::newRow("write zero threshold") << Command([](imu& d) { QVERIFY(d.setZeroThreshold(0.02f)); })
                                          << hex("53430C000D170AD7A33C" "E401");
    QTest::newRow("write magnetometer calibration") << Command([](imu& d) {
        float bias[3] = {1.f, -2.f, 0.5f};
        float matrix[9] = {1.f, 0.f, 0.f, 0.f, 2.f, 0.f, 0.f, 0.f, 4.f};
        QVERIFY(d.setMagneticFieldCalibrationData(bias, matrix));
    }) << tf::frame('C', tf::bytes({13, 15}) + tf::f32({1.f, -2.f, 0.5f, 1.f, 0.f, 0.f, 0.f, 2.f, 0.f, 0.f, 0.f, 4.f}));
    // Reset and save carry the output mask last reported by the device, here 00 00 as none has
    // come; commandFrames_carryLastReportedMask() shows them with one.
    QTest::newRow("factory reset, no mask reported yet") << Command([](imu& d) { QVERIFY(d.revertToFactorySettings()); })
                                                         << hex("534309000A00000A00");
    QTest::newRow("save settings, no mask reported yet") << Command([](imu& d) { QVERIFY(d.saveSettings()); })
                                                         << hex("534309000B00000B00");
    QTest::newRow("start calibration") << Command([](imu& d) { QVERIFY(d.startCalibration()); }) << hex("53430700121200");
    QTest::newRow("stop calibration") << Command([](imu& d) { QVERIFY(d.stopCalibration()); }) << hex("53430700131300");
    QTest::newRow("calibration data size") << Command([](imu& d) { QCOMPARE(d.getCalibrationDataSize(), 768u); })
                                           << hex("53430700151500");
    // Both arguments go out as four bytes, low byte first: 256 as 00 01 00 00 and 0x0102 as 02 01
    // 00 00. The 18 values are what is kept of the 24 floats from politeAnswer().
    QTest::newRow("calibration data block") << Command([](imu& d) { QCOMPARE(d.getCalibrationData(256, 0x0102).size(), 18u); })
                                            << hex("53430F00140001000002010000" "1800");
}

void ProtocolTest::commandFrames_byteForByte() {
    QFETCH(Command, command);
    QFETCH(QByteArray, expected);
    TestPty pty;
    QVERIFY(pty.ok());
    auto d = boost::make_shared<imu>();
    d->start();
    QVERIFY(d->connect(pty.slavePath(), 115200, 8, 0, 1));
    {
        // Lives in a block of its own so that its thread has ended before the driver stops and
        // disconnects.
        Responder device(pty, politeAnswer);
        command(*d);
        QTRY_VERIFY(!device.frames().isEmpty());  // a write without reply may still be in flight
        QCOMPARE(device.frames(), FrameList{expected});  // one frame, exactly these bytes
    }
    d->stop();
    d->disconnect();
}

void ProtocolTest::commandFrames_carryLastReportedMask() {
    TestPty pty;
    QVERIFY(pty.ok());
    auto d = boost::make_shared<imu>();
    d->start();
    QVERIFY(d->connect(pty.slavePath(), 115200, 8, 0, 1));
    {
        Responder device(pty, politeAnswer);
        QVERIFY(d->loadSettings());  // the device reports mask 0x0164
        QVERIFY(d->saveSettings());
        QVERIFY(d->revertToFactorySettings());
        const FrameList f = device.frames();
        // Checked before indexing. Frame 0 is the read; the others carry 0x0164 as 64 01, which
        // with 0B gives the checksum 70 and with 0A gives 6F.
        QCOMPARE(f.size(), 3);
        QCOMPARE(f[1], hex("534309000B64017000"));
        QCOMPARE(f[2], hex("534309000A64016F00"));
    }
    d->stop();
    d->disconnect();
}

// The count is first rounded down to a multiple of 12, then from each run of eight floats the
// first six are kept. 30 becomes 24, of which positions 6, 7, 14, 15, 22 and 23 are left out,
// giving 18. 12 stays 12 and loses 6 and 7, giving 10; 9 becomes 0.
void ProtocolTest::calibrationData_extraction_data() {
    QTest::addColumn<int>("replyFloats");
    QTest::addColumn<std::vector<float>>("expected");
    QTest::newRow("12 floats give 10") << 12 << std::vector<float>{0, 1, 2, 3, 4, 5, 8, 9, 10, 11};
    QTest::newRow("9 floats give nothing") << 9 << std::vector<float>{};
    QTest::newRow("30 floats: 24 considered, 18 kept")
        << 30 << std::vector<float>{0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21};
    QTest::newRow("no complete group") << 0 << std::vector<float>{};
}

void ProtocolTest::calibrationData_extraction() {
    QFETCH(int, replyFloats);
    QFETCH(std::vector<float>, expected);
    TestPty pty;
    QVERIFY(pty.ok());
    auto d = boost::make_shared<imu>();
    d->start();
    QVERIFY(d->connect(pty.slavePath(), 115200, 8, 0, 1));
    {
        // Answers whatever the host sends with a block of the chosen size. The two bytes of 9
        // behind the floats are too few for another group and must not show up in the result.
        Responder device(pty, [replyFloats](const QByteArray&) {
            return tf::reply(tf::item(20, floats(replyFloats, 0.f) + tf::bytes({9, 9})));
        });
        QCOMPARE(d->getCalibrationData(0, 0), expected);
        QCOMPARE(device.frames().size(), 1);
    }
    d->stop();
    d->disconnect();
}

void ProtocolTest::waitForResponse_flagRules() {
    imu d;
    FrameReceiver rx;
    // A timeout of 0 asks for the flag as it is now, so the test needs neither a connection nor a
    // device.
    QVERIFY(!d.waitForResponse(imu::ID_DATA_RATE, 0));
    feed(d, rx, tf::reply(tf::item(imu::ID_DATA_RATE, tf::u16(100))));
    QVERIFY(d.waitForResponse(imu::ID_DATA_RATE, 0));
    QVERIFY(d.waitForResponse(imu::ID_DATA_RATE, 0));  // the wait leaves the flag set
    // Codes outside the table were never set; they must not be read past it.
    QVERIFY(!d.waitForResponse(imu::ID_COUNT, 0));
    QVERIFY(!d.waitForResponse(1000000u, 0));
}

void ProtocolTest::fuzzCorpus_replays() {
    QDir dir(QStringLiteral(IMU_FUZZ_CORPUS_DIR));
    const QStringList files = dir.entryList(QDir::Files);
    QVERIFY2(!files.isEmpty(), qPrintable(dir.path()));
    // One driver takes all files, so the flags add up for the check at the end. 12 and 13 are not
    // in that list, being the codes of the read and write commands.
    imu d;
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        imuFuzzOneInput(reinterpret_cast<const std::uint8_t*>(b.constData()), static_cast<std::size_t>(b.size()), &d);
    }
    // The seeds hold a valid frame of every item the host decodes.
    for (int id : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23})
        QVERIFY2(d.waitForResponse(static_cast<unsigned>(id), 0), qPrintable(QStringLiteral("no seed sets flag %1").arg(id)));
}

QTEST_GUILESS_MAIN(ProtocolTest)
#include "tst_protocol.moc"
