// Properties of the frame receiver over generated streams, built with the
// simulated device's own encoder and a seeded generator (a failure names its
// seed): where the reads end never changes what is found or counted, and every
// frame put between noise is found.

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cstdint>
#include <random>
#include <vector>

#include "driver/frame_receiver.h"
#include "driver/imu_protocol.h"
#include "fuzz/split_fuzz_entry.h"
#include "tools/imu-sim/sim_wire.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace wire = imusim::wire;

constexpr int kDataItems[] = {0, 1, 2, 3, 4, 5, 6, 14, 22};

Bytes dataFrame(std::mt19937& rng) {
    wire::FrameBuilder fb(wire::TYPE_DATA);
    std::uniform_real_distribution<float> value(-1000.f, 1000.f);
    const int items = 1 + int(rng() % 5);
    for (int i = 0; i < items; ++i) {
        const int id = kDataItems[rng() % std::size(kDataItems)];
        fb.u8(std::uint8_t(id));
        for (int f = 0; f < imuproto::dataValueSize(id) / 4; ++f) fb.f32(value(rng));
    }
    return fb.finish();
}

Bytes replyFrame(std::mt19937& rng) {
    wire::FrameBuilder fb(wire::TYPE_REPLY);
    switch (rng() % 3) {
    case 0: fb.u8(8).u16(std::uint16_t(1 + rng() % 1000)); break;
    case 1: fb.u8(9).u16(std::uint16_t(rng())); break;
    default: fb.u8(7).u32(115200).u8(17).u32(std::uint32_t(rng())); break;
    }
    return fb.finish();
}

Bytes goodFrame(std::mt19937& rng) { return rng() % 4 == 0 ? replyFrame(rng) : dataFrame(rng); }

// Noise that can never begin a frame, or noise full of false beginnings: start
// bytes, types, whole false headers with any length.
Bytes noise(std::mt19937& rng, bool falseStarts) {
    Bytes out(rng() % 40);
    for (auto& b : out) {
        do b = std::uint8_t(rng());
        while (!falseStarts && b == wire::START);
    }
    if (falseStarts && rng() % 2 == 0) {
        const std::uint16_t length = std::uint16_t(rng() % 5000);
        const Bytes header{wire::START, rng() % 2 ? wire::TYPE_DATA : wire::TYPE_REPLY, std::uint8_t(length),
                           std::uint8_t(length >> 8)};
        out.insert(out.begin() + std::ptrdiff_t(rng() % (out.size() + 1)), header.begin(), header.end());
    }
    if (falseStarts && rng() % 3 == 0) out.push_back(wire::START);
    return out;
}

// A good frame spoilt in one of the ways a line spoils frames.
Bytes damaged(std::mt19937& rng) {
    Bytes f = goodFrame(rng);
    switch (rng() % 4) {
    case 0: f[4 + rng() % (f.size() - 4)] ^= std::uint8_t(1 + rng() % 255); break;  // payload or checksum
    case 1: f[2 + rng() % 2] ^= std::uint8_t(1 + rng() % 255); break;              // length
    case 2: f.resize(1 + rng() % (f.size() - 1)); break;                           // cut short
    default: f[1] = std::uint8_t(rng()); break;                                    // type
    }
    return f;
}

struct Found {
    std::vector<Bytes> frames;
    std::uint64_t dropped = 0;
};

Found feed(const Bytes& stream, const std::vector<std::size_t>& pieces) {
    FrameReceiver rx;
    Found out;
    std::size_t at = 0;
    for (std::size_t piece : pieces) {
        const std::size_t n = std::min(piece, stream.size() - at);
        rx.feed(stream.data() + at, n, [&out](const std::uint8_t* frame, int length) {
            out.frames.emplace_back(frame, frame + length);
            return true;
        });
        at += n;
    }
    out.dropped = rx.dropped();
    return out;
}

std::vector<std::size_t> whole(const Bytes& s) { return {s.size()}; }
std::vector<std::size_t> byteByByte(const Bytes& s) { return std::vector<std::size_t>(s.size(), 1); }

void append(Bytes& to, const Bytes& what) { to.insert(to.end(), what.begin(), what.end()); }

// A false start (in noise, or inside a damaged frame) may declare a length that
// holds the frames after it until that many bytes have come: noise enough that
// no false frame outlasts the stream.
void endFalseFrames(Bytes& stream) { stream.insert(stream.end(), FrameReceiver::BUFFER_SIZE, 0x11); }

// Every placed frame, in order, among what was found (noise may by chance
// make frames of its own).
bool inOrder(const std::vector<Bytes>& placed, const std::vector<Bytes>& found) {
    std::size_t next = 0;
    for (const Bytes& f : found)
        if (next < placed.size() && f == placed[next]) ++next;
    return next == placed.size();
}

constexpr int kSeeds = 300;

}  // namespace

class ReceiverPropertiesTest : public QObject {
    Q_OBJECT
private slots:
    void anyReadBoundaries_sameFramesAndDrops_data();
    void anyReadBoundaries_sameFramesAndDrops();
    void framesInNoise_allFound_data();
    void framesInNoise_allFound();
    void damagedBetweenGoodFrames_eachCountedOnce();
    void fuzzCorpus_splitFeedingAgrees();
};

void ReceiverPropertiesTest::anyReadBoundaries_sameFramesAndDrops_data() {
    QTest::addColumn<bool>("falseStarts");
    QTest::addColumn<bool>("damage");
    QTest::newRow("good frames in clean noise") << false << false;
    QTest::newRow("good frames among false starts") << true << false;
    QTest::newRow("good and damaged frames among false starts") << true << true;
}

void ReceiverPropertiesTest::anyReadBoundaries_sameFramesAndDrops() {
    QFETCH(bool, falseStarts);
    QFETCH(bool, damage);
    for (std::uint32_t seed = 1; seed <= kSeeds; ++seed) {
        std::mt19937 rng(seed);
        Bytes stream;
        for (int i = 0, n = 1 + int(rng() % 30); i < n; ++i) {
            append(stream, noise(rng, falseStarts));
            append(stream, damage && rng() % 3 == 0 ? damaged(rng) : goodFrame(rng));
        }
        const Found one = feed(stream, whole(stream));
        const Found bytes = feed(stream, byteByByte(stream));
        const Found pieces = feed(stream, splitPoints(seed, stream.size()));
        const QByteArray why = "seed " + QByteArray::number(seed);
        QVERIFY2(one.frames == bytes.frames && one.dropped == bytes.dropped, why + ", byte by byte");
        QVERIFY2(one.frames == pieces.frames && one.dropped == pieces.dropped, why + ", in pieces");
    }
}

void ReceiverPropertiesTest::framesInNoise_allFound_data() {
    QTest::addColumn<bool>("falseStarts");
    QTest::newRow("noise without a start byte") << false;
    QTest::newRow("noise with false starts and headers") << true;
}

void ReceiverPropertiesTest::framesInNoise_allFound() {
    QFETCH(bool, falseStarts);
    for (std::uint32_t seed = 1; seed <= kSeeds; ++seed) {
        std::mt19937 rng(seed);
        Bytes stream;
        std::vector<Bytes> placed;
        for (int i = 0, n = 1 + int(rng() % 30); i < n; ++i) {
            append(stream, noise(rng, falseStarts));
            placed.push_back(goodFrame(rng));
            append(stream, placed.back());
        }
        endFalseFrames(stream);
        const QByteArray why = "seed " + QByteArray::number(seed);
        for (const auto& pieces : {whole(stream), splitPoints(seed, stream.size())}) {
            const Found found = feed(stream, pieces);
            if (falseStarts) {
                QVERIFY2(inOrder(placed, found.frames), why);
            } else {
                // Nothing in the noise can begin a frame: exactly these, none lost.
                QVERIFY2(found.frames == placed, why);
                QVERIFY2(found.dropped == 0, why);
            }
        }
    }
}

// A frame whose checksum fails, between good ones: one loss each, wherever the
// reads end.
void ReceiverPropertiesTest::damagedBetweenGoodFrames_eachCountedOnce() {
    for (std::uint32_t seed = 1; seed <= kSeeds; ++seed) {
        std::mt19937 rng(seed);
        Bytes stream;
        std::vector<Bytes> placed;
        std::uint64_t spoilt = 0;
        for (int i = 0, n = 2 + int(rng() % 20); i < n; ++i) {
            placed.push_back(goodFrame(rng));
            append(stream, placed.back());
            if (rng() % 2 == 0) {
                Bytes bad = goodFrame(rng);
                bad[bad.size() - 1 - rng() % 2] ^= std::uint8_t(1 + rng() % 255);  // the checksum
                append(stream, bad);
                ++spoilt;
            }
        }
        placed.push_back(goodFrame(rng));  // the last loss is known only by what follows it
        append(stream, placed.back());
        endFalseFrames(stream);
        const QByteArray why = "seed " + QByteArray::number(seed);
        for (const auto& pieces : {whole(stream), byteByByte(stream), splitPoints(seed, stream.size())}) {
            const Found found = feed(stream, pieces);
            QVERIFY2(found.frames == placed, why);
            QVERIFY2(found.dropped == spoilt, why + ": " + QByteArray::number(qulonglong(found.dropped)) + " of " +
                                                  QByteArray::number(qulonglong(spoilt)));
        }
    }
}

// The differential fuzz target's check over its own corpus.
void ReceiverPropertiesTest::fuzzCorpus_splitFeedingAgrees() {
    const QDir corpus(QStringLiteral(IMU_FUZZ_CORPUS_DIR));
    const QStringList names = corpus.entryList(QDir::Files);
    QVERIFY(!names.isEmpty());
    for (const QString& name : names) {
        QFile f(corpus.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        const auto* p = reinterpret_cast<const std::uint8_t*>(b.constData());
        const std::size_t n = std::size_t(b.size());
        for (std::uint32_t seed = 1; seed <= 20; ++seed)
            QVERIFY2(splitFeedingAgrees(p, n, splitPoints(seed, n)), qPrintable(name));
        QVERIFY2(splitFeedingAgrees(p, n, std::vector<std::size_t>(n, 1)), qPrintable(name));
    }
}

QTEST_GUILESS_MAIN(ReceiverPropertiesTest)
#include "tst_receiver_properties.moc"
