#pragma once
// Framing state machine for frames coming from the device, fed in order.
// Knows bytes only: no port, no lock, no thread. Not thread-safe; the driver
// feeds it from its I/O thread alone.
//
// A frame start that proves false (a declared length outside 6..MAX_FRAME, or a
// bad checksum) is abandoned and the bytes after its start byte are scanned
// again, so a frame that the false one swallowed is still found.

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
    // Abandons a partial frame and anything waiting to be scanned again.
    void reset();

    State state() const { return state_; }
    // Frames lost. A false start counts when it begins right where the last good or
    // lost frame ended (found fresh or while scanning a false frame again); after a
    // frame whose end is unknown (an impossible length, a reset), one found fresh
    // right after the last frame counts. Starts inside the remains of a damaged
    // frame or in noise do not.
    std::uint64_t dropped() const { return dropped_; }

private:
    enum class Step { More, Complete, False };
    Step step(std::uint8_t byte, bool rescanned, std::uint64_t position);
    void rescanFalseFrame();

    template <typename OnFrame>
    bool take(std::uint8_t byte, OnFrame& onFrame) {
        Step s = step(byte, false, fed_++);
        if (s == Step::Complete) return onFrame(buffer_.get(), static_cast<int>(declared_));
        if (s != Step::False) return true;
        rescanFalseFrame();
        while (!rescan_.empty()) {
            const std::uint8_t r = rescan_.front();
            rescan_.pop_front();
            // The queue holds the bytes just before the next fresh one.
            s = step(r, true, fed_ - 1 - rescan_.size());
            if (s == Step::Complete) {
                if (!onFrame(buffer_.get(), static_cast<int>(declared_))) return false;
            } else if (s == Step::False) {
                rescanFalseFrame();
            }
        }
        return true;
    }

    std::unique_ptr<std::uint8_t[]> buffer_;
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
};
