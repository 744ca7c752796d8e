#pragma once
// Byte-at-a-time framing state machine for frames coming from the device.
// Knows bytes only: no port, no lock, no thread. Not thread-safe; the driver
// feeds it from its I/O thread alone.

#include <cstdint>
#include <memory>

class FrameReceiver {
public:
    enum State { Hunting, Type, LengthLow, LengthHigh, Body };
    static constexpr int BUFFER_SIZE = 4096;  // also the largest accepted declared length

    FrameReceiver();

    // Consumes one byte; returns true when it completed a frame, which then stays
    // readable through frame()/length() until the next push.
    bool push(std::uint8_t byte);
    void reset() { state_ = Hunting; index_ = 0; }

    State state() const { return state_; }
    const std::uint8_t* frame() const { return buffer_.get(); }
    int length() const { return declared_; }
    // Frames abandoned because their declared length was impossible.
    std::uint64_t malformed() const { return malformed_; }

private:
    std::unique_ptr<std::uint8_t[]> buffer_;
    State state_ = Hunting;
    std::uint16_t declared_ = 0;
    int index_ = 0;
    std::uint64_t malformed_ = 0;
};
