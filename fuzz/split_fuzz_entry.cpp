/*
 * Checks that where reads end makes no difference to what the receiver finds. Each comparison
 * feeds the stream to two new receivers, collects the frames and the drop count of each, and
 * compares them. An input is tried with pieces drawn from its seed and then byte by byte, and a
 * mismatch aborts so that the fuzzer records it.
 */
#include "split_fuzz_entry.h"

#include <cstdlib>
#include <random>

#include "driver/frame_receiver.h"

namespace {

struct Found {
    std::vector<std::vector<std::uint8_t>> frames;
    std::uint64_t dropped = 0;
    bool operator==(const Found& o) const { return frames == o.frames && dropped == o.dropped; }
};

Found feedInPieces(const std::uint8_t* data, std::size_t size, const std::vector<std::size_t>& pieces) {
    FrameReceiver rx;
    Found out;
    const auto keep = [&out](const std::uint8_t* frame, int length) {
        out.frames.emplace_back(frame, frame + length);
        return true;
    };
    std::size_t at = 0;
    for (std::size_t piece : pieces) {
        if (at >= size) break;
        // The last piece is cut to what remains: pieces 8 and 8 over 10 bytes feed 8, then 2.
        const std::size_t n = piece < size - at ? piece : size - at;
        rx.feed(data + at, n, keep);
        at += n;
    }
    // Pieces that cover too little leave a tail; feeding it in one go keeps both sides on the same
    // bytes.
    if (at < size) rx.feed(data + at, size - at, keep);
    out.dropped = rx.dropped();
    return out;
}

}  // namespace

std::vector<std::size_t> splitPoints(std::uint32_t seed, std::size_t n) {
    std::mt19937 rng(seed);
    // Mostly short pieces, so that many reads end inside a header or a body.
    std::uniform_int_distribution<std::size_t> shortPiece(1, 8), longPiece(1, 300);
    std::vector<std::size_t> pieces;
    for (std::size_t covered = 0; covered < n;) {
        // About one piece in four comes from the wide range, so some reads can span several short
        // frames.
        const std::size_t piece = (rng() % 4 == 0) ? longPiece(rng) : shortPiece(rng);
        pieces.push_back(piece);
        covered += piece;
    }
    return pieces;
}

bool splitFeedingAgrees(const std::uint8_t* data, std::size_t size, const std::vector<std::size_t>& pieces) {
    return feedInPieces(data, size, {size}) == feedInPieces(data, size, pieces);
}

int imuSplitFuzzOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint32_t seed = data[0] | (std::uint32_t(data[1]) << 8);
    const std::uint8_t* stream = data + 2;
    const std::size_t n = size - 2;
    if (!splitFeedingAgrees(stream, n, splitPoints(seed, n))) std::abort();
    // Single bytes end a read at every position, whatever the seed chose.
    if (!splitFeedingAgrees(stream, n, std::vector<std::size_t>(n, 1))) std::abort();
    return 0;
}
