/*
 * Finds device frames in a byte stream: step() follows the start byte, type, two length bytes and
 * body, storing them in one fixed buffer. When it answers False the state stays put until
 * rescanFalseFrame() queues the bytes after the false start and returns to hunting, so that call
 * must come before the next step().
 */
#include "FrameReceiver.h"

FrameReceiver::FrameReceiver() : buffer_(new std::uint8_t[BUFFER_SIZE]()) {}

void FrameReceiver::reset() {
    state_ = Hunting;
    index_ = 0;
    rescan_.clear();
    lossSinceGood_ = false;
}

void FrameReceiver::rescanFalseFrame() {
    if (!lossSinceGood_) ++dropped_;
    lossSinceGood_ = true;
    // These bytes go ahead of those already queued to keep arrival order; a real frame may begin
    // inside the false one.
    rescan_.insert(rescan_.begin(), buffer_.get() + 1, buffer_.get() + index_);
    index_ = 0;
    state_ = Hunting;
}

FrameReceiver::Step FrameReceiver::step(std::uint8_t byte) {
    switch (state_) {
    case Hunting:
        if (byte == imuproto::START) {
            buffer_[0] = byte;
            index_ = 1;
            state_ = Type;
        }
        return Step::More;
    case Type:
        if (byte == imuproto::TYPE_DATA || byte == imuproto::TYPE_REPLY) {
            buffer_[index_++] = byte;
            state_ = LengthLow;
        } else {
            state_ = Hunting;
        }
        return Step::More;
    case LengthLow:
        buffer_[index_++] = byte;
        declared_ = byte;
        state_ = LengthHigh;
        return Step::More;
    case LengthHigh:
        buffer_[index_++] = byte;
        declared_ = static_cast<std::uint16_t>(declared_ | (byte << 8));
        // The upper bound keeps the writes in Body inside the buffer.
        if (declared_ < imuproto::OVERHEAD || declared_ > BUFFER_SIZE) return Step::False;
        state_ = Body;
        return Step::More;
    case Body:
        buffer_[index_++] = byte;
        if (index_ < declared_) return Step::More;
        if (!imuproto::checksumMatches(buffer_.get(), declared_)) return Step::False;
        state_ = Hunting;
        lossSinceGood_ = false;
        return Step::Complete;
    }
    return Step::More;
}
