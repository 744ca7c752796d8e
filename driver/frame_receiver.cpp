#include "frame_receiver.h"

FrameReceiver::FrameReceiver()
    : buffer_(new std::uint8_t[BUFFER_SIZE]()),
      sums_(new std::uint32_t[BUFFER_SIZE + 1]()),
      inner_(new Inner[INNER_CAPACITY]()),
      wholeEnds_(new std::uint16_t[WHOLE_CAPACITY]()) {}

void FrameReceiver::reset() {
    state_ = Hunting;
    index_ = 0;
    rescan_.clear();
    skipped_ = false;
    nextFrame_ = UNKNOWN;
}

void FrameReceiver::rescanFalseFrame(bool lengthFits) {
    const bool atFrameEnd = nextFrame_ != UNKNOWN ? frameStart_ == nextFrame_
                                                  : !startRescanned_ && !skippedBeforeStart_;
    if (atFrameEnd) {
        ++dropped_;
        skipped_ = false;
        // A checksum failure had a length that fits: the next frame begins after it.
        nextFrame_ = lengthFits ? frameStart_ + declared_ : UNKNOWN;
    }
    rescan_.insert(rescan_.begin(), buffer_.get() + 1, buffer_.get() + index_);
    index_ = 0;
    state_ = Hunting;
}

void FrameReceiver::startBody() {
    sums_[imuproto::HEADER_SIZE] = 0;
    sum_ = 0;
    innerHead_ = innerCount_ = 0;
    nextInnerEnd_ = 0;
    wholeCount_ = 0;
    state_ = Body;
}

// A start byte three bytes back, now with its header whole: a frame that may end
// inside the pending one is kept in order of its end.
void FrameReceiver::noteInnerStart(int start) {
    const std::uint8_t type = buffer_[start + 1];
    if (type != imuproto::TYPE_DATA && type != imuproto::TYPE_REPLY) return;
    const int length = imuproto::readU16(buffer_.get() + start + 2);
    if (length < imuproto::OVERHEAD || start + length > declared_) return;
    const auto end = static_cast<std::uint16_t>(start + length);
    int at = innerCount_++;
    while (at > innerHead_ && inner_[at - 1].end > end) {
        inner_[at] = inner_[at - 1];
        --at;
    }
    inner_[at] = {static_cast<std::uint16_t>(start), end};
    nextInnerEnd_ = inner_[innerHead_].end;
}

// The inner frames that end here are checked; true when one is whole and begins
// where another whole one ended.
bool FrameReceiver::innerFramesDisprove() {
    while (innerHead_ < innerCount_ && inner_[innerHead_].end == index_) {
        const Inner f = inner_[innerHead_++];
        const std::uint32_t sum = sums_[f.end - 2] - sums_[f.start + imuproto::HEADER_SIZE];
        if (static_cast<std::uint16_t>(sum) != imuproto::readU16(buffer_.get() + f.end - 2)) continue;
        for (int i = 0; i < wholeCount_; ++i)
            if (wholeEnds_[i] == f.start) return true;
        wholeEnds_[wholeCount_++] = f.end;
    }
    nextInnerEnd_ = innerHead_ < innerCount_ ? inner_[innerHead_].end : 0;
    return false;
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
        startBody();
        return Step::More;
    case Body: {
        const int i = index_;
        buffer_[i] = byte;
        // The running sum is kept apart so that no byte waits for the last one's store.
        sum_ += byte;
        sums_[i + 1] = sum_;
        index_ = i + 1;
        if (buffer_[i - 3] == imuproto::START) noteInnerStart(i - 3);
        if (index_ == nextInnerEnd_ && innerFramesDisprove()) return Step::Disproved;
        if (index_ < declared_) return Step::More;
        const std::uint32_t sum = sums_[declared_ - 2];  // the checksum bytes are not in it
        if (static_cast<std::uint16_t>(sum) != imuproto::readU16(buffer_.get() + declared_ - 2)) return Step::False;
        state_ = Hunting;
        skipped_ = false;
        nextFrame_ = frameStart_ + declared_;
        return Step::Complete;
    }
    }
    return Step::More;
}
