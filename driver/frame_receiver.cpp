#include "frame_receiver.h"

FrameReceiver::FrameReceiver() : buffer_(new std::uint8_t[BUFFER_SIZE]()) {}

void FrameReceiver::reset() {
    state_ = Hunting;
    index_ = 0;
    rescan_.clear();
    skipped_ = false;
    nextFrame_ = UNKNOWN;
}

void FrameReceiver::rescanFalseFrame() {
    const bool atFrameEnd = nextFrame_ != UNKNOWN ? frameStart_ == nextFrame_
                                                  : !startRescanned_ && !skippedBeforeStart_;
    if (atFrameEnd) {
        ++dropped_;
        skipped_ = false;
        // A checksum failure had a length that fits: the next frame begins after it.
        nextFrame_ = state_ == Body ? frameStart_ + declared_ : UNKNOWN;
    }
    rescan_.insert(rescan_.begin(), buffer_.get() + 1, buffer_.get() + index_);
    index_ = 0;
    state_ = Hunting;
}

FrameReceiver::Step FrameReceiver::step(std::uint8_t byte, bool rescanned, std::uint64_t position) {
    switch (state_) {
    case Hunting:
        if (byte == imuproto::START) {
            buffer_[0] = byte;
            frameStart_ = position;
            index_ = 1;
            startRescanned_ = rescanned;
            skippedBeforeStart_ = skipped_;
            state_ = Type;
        } else if (!rescanned) {
            skipped_ = true;
        }
        return Step::More;
    case Type:
        if (byte == imuproto::TYPE_DATA || byte == imuproto::TYPE_REPLY) {
            buffer_[index_++] = byte;
            state_ = LengthLow;
        } else if (byte == imuproto::START) {
            // The start before was none, but this byte may begin the next frame.
            if (!rescanned) skipped_ = true;
            frameStart_ = position;
            startRescanned_ = rescanned;
            skippedBeforeStart_ = skipped_;
        } else {
            if (!rescanned) skipped_ = true;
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
        if (declared_ < imuproto::OVERHEAD || declared_ > BUFFER_SIZE) return Step::False;
        state_ = Body;
        return Step::More;
    case Body:
        buffer_[index_++] = byte;
        if (index_ < declared_) return Step::More;
        if (!imuproto::checksumMatches(buffer_.get(), declared_)) return Step::False;
        state_ = Hunting;
        skipped_ = false;
        nextFrame_ = frameStart_ + declared_;
        return Step::Complete;
    }
    return Step::More;
}
