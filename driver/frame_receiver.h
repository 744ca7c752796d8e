#pragma once
// Framing state machine for frames coming from the device, fed in order.
// Knows bytes only: no port, no lock, no thread. Not thread-safe; the driver
// feeds it from one thread at a time.
//
// A frame start that proves false (a declared length outside 6..MAX_FRAME, or a
// bad checksum) is abandoned and the bytes after its start byte are scanned
// again, so a frame that the false one swallowed is still found.
//
// A length byte damaged upwards makes a frame claim up to 4 KiB more than it
// holds, and only the checksum at its claimed end would tell; every frame behind
// it would wait for those bytes. So the bytes a pending frame swallows are scanned
// alongside: two whole frames back to back inside it prove it false at once (a
// genuine payload holding two chained frames with good checksums is beyond any
// real odds). A frame found inside is delivered only once its holder is proven
// false; on a line that has gone quiet the driver says so with lineQuiet().

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "imu_protocol.h"

class FrameReceiver {
public:
    enum State { Hunting, Type, LengthLow, LengthHigh, Body };
    static constexpr int BUFFER_SIZE = imuproto::MAX_FRAME;

    FrameReceiver();

    // Consumes bytes in order and calls onFrame(frame, length) for every frame that
    // passes its checksum; the frame is valid during the call only. onFrame returns
    // false to stop: the rest of the bytes is dropped and the receiver reset.
    template <typename OnFrame>
    void feed(const std::uint8_t* bytes, std::size_t n, OnFrame&& onFrame) {
        for (std::size_t i = 0; i < n; ++i) {
            if (!take(bytes[i], onFrame)) {
                reset();
                return;
            }
        }
    }
    // The line has been quiet for longer than any pause inside a frame, so a frame
    // still incomplete is none (false, or cut short): its bytes are scanned again
    // and the frames they hold are delivered, as by feed.
    template <typename OnFrame>
    void lineQuiet(OnFrame&& onFrame) {
        if (!abandonPending(onFrame)) reset();
    }
    // The line ends (closed, lost, stopped): what is held is delivered as by
    // lineQuiet, and the receiver starts afresh.
    template <typename OnFrame>
    void flush(OnFrame&& onFrame) {
        abandonPending(onFrame);
        reset();
    }
    // Abandons a partial frame and anything waiting to be scanned again.
    void reset();

    State state() const { return state_; }
    // A pending frame holds a whole frame that waits for its holder to be proven
    // false (by a second frame chained to it, by lineQuiet, or by its checksum).
    bool holding() const { return state_ == Body && wholeCount_ > 0; }
    // Frames lost. A false start counts when it begins right where the last good or
    // lost frame ended (found fresh or while scanning a false frame again); after a
    // frame whose end is unknown (an impossible length, a frame disproved before its
    // claimed end, a reset), one found fresh right after the last frame counts.
    // Starts inside the remains of a damaged frame or in noise do not.
    std::uint64_t dropped() const { return dropped_; }

private:
    // False: the checksum failed or the length is impossible; Disproved: whole
    // frames chained inside the pending one, whose claimed length is then unknown.
    enum class Step { More, Complete, False, Disproved };
    Step step(std::uint8_t byte, bool rescanned, std::uint64_t position);
    void rescanFalseFrame(bool lengthFits);
    void startBody();
    void noteInnerStart(int start);
    bool innerFramesDisprove();

    template <typename OnFrame>
    bool take(std::uint8_t byte, OnFrame& onFrame) {
        const Step s = step(byte, false, fed_++);
        if (s == Step::More) return true;
        if (s == Step::Complete) return onFrame(buffer_.get(), static_cast<int>(declared_));
        rescanFalseFrame(s == Step::False && state_ == Body);
        return drainRescan(onFrame);
    }

    template <typename OnFrame>
    bool drainRescan(OnFrame& onFrame) {
        while (!rescan_.empty()) {
            const std::uint8_t r = rescan_.front();
            rescan_.pop_front();
            // The queue holds the bytes just before the next fresh one.
            const Step s = step(r, true, fed_ - 1 - rescan_.size());
            if (s == Step::Complete) {
                if (!onFrame(buffer_.get(), static_cast<int>(declared_))) return false;
            } else if (s != Step::More) {
                rescanFalseFrame(s == Step::False && state_ == Body);
            }
        }
        return true;
    }

    template <typename OnFrame>
    bool abandonPending(OnFrame& onFrame) {
        // Each round gives up at least the start byte, so this ends.
        while (state_ != Hunting) {
            rescanFalseFrame(false);
            if (!drainRescan(onFrame)) return false;
        }
        return true;
    }

    std::unique_ptr<std::uint8_t[]> buffer_;
    // sums_[i]: the sum of buffer_[HEADER_SIZE..i), so the checksum of any frame
    // inside the buffer is one subtraction.
    std::unique_ptr<std::uint32_t[]> sums_;
    std::uint32_t sum_ = 0;  // sums_[index_]
    std::deque<std::uint8_t> rescan_;
    State state_ = Hunting;
    std::uint16_t declared_ = 0;
    int index_ = 0;
    bool startRescanned_ = false;
    bool skipped_ = false;  // fresh bytes started nothing since the last frame ended
    bool skippedBeforeStart_ = false;
    std::uint64_t dropped_ = 0;
    static constexpr std::uint64_t UNKNOWN = ~std::uint64_t(0);
    std::uint64_t fed_ = 0;         // fresh bytes taken: the position of the next one
    std::uint64_t frameStart_ = 0;  // position of the start byte in buffer_
    std::uint64_t nextFrame_ = 0;   // where the last good or lost frame ended, or UNKNOWN

    // Frames that may begin inside the pending one (buffer offsets), by end; those
    // from innerHead_ on are still incomplete. Starts lie two bytes apart at least.
    struct Inner {
        std::uint16_t start;
        std::uint16_t end;
    };
    static constexpr int INNER_CAPACITY = BUFFER_SIZE / 2;
    std::unique_ptr<Inner[]> inner_;
    int innerHead_ = 0;
    int innerCount_ = 0;
    int nextInnerEnd_ = 0;  // end of the first incomplete one; 0 when none
    // Ends of the whole frames found inside the pending one (they may overlap).
    static constexpr int WHOLE_CAPACITY = INNER_CAPACITY;
    std::unique_ptr<std::uint16_t[]> wholeEnds_;
    int wholeCount_ = 0;
};
