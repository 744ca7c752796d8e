#include "FrameReceiver.h"

#include "ImuProtocol.h"

FrameReceiver::FrameReceiver() : buffer_(new std::uint8_t[BUFFER_SIZE]()) {}

bool FrameReceiver::push(std::uint8_t byte) {
    switch (state_) {
    case Hunting:
        if (byte == imuproto::START) {
            buffer_[0] = byte;
            index_ = 1;
            state_ = Type;
        }
        return false;
    case Type:
        if (byte == imuproto::TYPE_DATA || byte == imuproto::TYPE_REPLY) {
            buffer_[index_++] = byte;
            state_ = LengthLow;
        } else {
            state_ = Hunting;
        }
        return false;
    case LengthLow:
        buffer_[index_++] = byte;
        declared_ = byte;
        state_ = LengthHigh;
        return false;
    case LengthHigh:
        buffer_[index_++] = byte;
        declared_ = static_cast<std::uint16_t>(declared_ | (byte << 8));
        state_ = Body;
        return false;
    case Body:
        if (declared_ < imuproto::OVERHEAD || declared_ > BUFFER_SIZE) {
            ++malformed_;
            state_ = Hunting;
            return false;
        }
        buffer_[index_++] = byte;
        if (index_ >= declared_) {
            state_ = Hunting;
            return true;
        }
        return false;
    }
    return false;
}
