/*
 * Encodes frames for the wire and decodes commands from it, all fields little-endian. A
 * FrameBuilder starts with a header whose length is blank, collects the payload, and finish()
 * completes it. A CommandReceiver takes one byte per push() and keeps its place between calls, so
 * a command may arrive in pieces of any size. Both sides share checksum(), which covers the
 * payload but not the header.
 */
#include "sim_wire.h"

#include <cstring>
#include <utility>

namespace imusim::wire {

std::uint16_t checksum(const std::uint8_t* payload, std::size_t n)
{
    // The sum is kept modulo 65536: payload bytes 01 FF give 0x0100, and an empty payload gives 0.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += payload[i];
    return static_cast<std::uint16_t>(sum & 0xFFFFu);
}

FrameBuilder::FrameBuilder(std::uint8_t type) : bytes_{START, type, 0, 0}
{
    bytes_.reserve(128);
}

FrameBuilder& FrameBuilder::u8(std::uint8_t v)
{
    bytes_.push_back(v);
    return *this;
}

FrameBuilder& FrameBuilder::u16(std::uint16_t v)
{
    bytes_.push_back(static_cast<std::uint8_t>(v & 0xFF));
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
    return *this;
}

FrameBuilder& FrameBuilder::u32(std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes_.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
    return *this;
}

FrameBuilder& FrameBuilder::f32(float v)
{
    static_assert(sizeof(float) == 4, "IEEE single precision expected");
    std::uint32_t bits;
    // Copies the bit pattern rather than converting the value: 1.0f is 0x3F800000 and goes out as
    // 00 00 80 3F.
    std::memcpy(&bits, &v, 4);
    return u32(bits);
}

std::vector<std::uint8_t> FrameBuilder::finish()
{
    // Taken before the checksum is appended, since payloadSize() counts everything after the
    // header. The length field covers the whole frame: one f32 gives 4 + 4 + 2 = 10, sent as 0A
    // 00. The buffer is moved out, so a builder makes one frame.
    const std::size_t n = payloadSize();
    const std::uint16_t sum = checksum(bytes_.data() + HEADER_BYTES, n);
    const std::size_t total = n + HEADER_BYTES + CHECKSUM_BYTES;
    bytes_[2] = static_cast<std::uint8_t>(total & 0xFF);
    bytes_[3] = static_cast<std::uint8_t>((total >> 8) & 0xFF);
    u16(sum);
    return std::move(bytes_);
}

void CommandReceiver::reset()
{
    state_ = State::Hunt;
    frame_.clear();
    length_ = 0;
}

bool CommandReceiver::push(std::uint8_t b)
{
    switch (state_) {
    case State::Hunt:
        if (b == START) {
            // Replaces the previous frame, which stayed readable through frame() until this start
            // byte.
            frame_.assign(1, b);
            state_ = State::Type;
        }
        return false;
    case State::Type:
        if (b == TYPE_COMMAND) {
            frame_.push_back(b);
            state_ = State::LenLo;
        } else {
            state_ = State::Hunt;
        }
        return false;
    case State::LenLo:
        frame_.push_back(b);
        length_ = b;
        state_ = State::LenHi;
        return false;
    case State::LenHi:
        frame_.push_back(b);
        length_ |= static_cast<std::size_t>(b) << 8;
        // Accepts 6 to 261 bytes. The lower bound keeps the payload size computed in Body from
        // wrapping below zero; the upper one limits how long a garbage length can swallow input.
        if (length_ < static_cast<std::size_t>(HEADER_BYTES + CHECKSUM_BYTES)
            || length_ > static_cast<std::size_t>(MAX_COMMAND_FRAME)) {
            state_ = State::Hunt;
        } else {
            state_ = State::Body;
        }
        return false;
    case State::Body:
        frame_.push_back(b);
        if (frame_.size() < length_)
            return false;
        // Good or bad, the frame is over, so the next byte is hunted afresh. With length_ 8 the
        // payload is 2 bytes and its checksum starts at offset 6.
        state_ = State::Hunt;
        {
            const std::size_t n = length_ - HEADER_BYTES - CHECKSUM_BYTES;
            const std::uint16_t want = readU16(frame_.data() + length_ - CHECKSUM_BYTES);
            if (checksum(frame_.data() + HEADER_BYTES, n) == want)
                return true;
        }
        return false;
    }
    return false;
}

std::uint16_t readU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t readU32(const std::uint8_t* p)
{
    // Each byte is widened before the shift; as a promoted int, a top byte of 0x80 or more would
    // overflow at << 24.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

float readF32(const std::uint8_t* p)
{
    const std::uint32_t bits = readU32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

namespace {
struct SpeedEntry {
    speed_t speed;
    std::uint32_t baud;
};
// speed_t values are codes that need not equal the bit rate, hence the table. Lookups match
// exactly: 100000 baud finds nothing and yields B0.
constexpr SpeedEntry kSpeeds[] = {
    {B1200, 1200}, {B2400, 2400}, {B4800, 4800}, {B9600, 9600}, {B19200, 19200},
    {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400},
    {B460800, 460800}, {B500000, 500000}, {B576000, 576000}, {B921600, 921600},
    {B1000000, 1000000}, {B1152000, 1152000}, {B1500000, 1500000}, {B2000000, 2000000},
    {B2500000, 2500000}, {B3000000, 3000000}, {B3500000, 3500000}, {B4000000, 4000000},
};
}  // namespace

std::uint32_t speedToBaud(speed_t s)
{
    for (const auto& e : kSpeeds)
        if (e.speed == s)
            return e.baud;
    return 0;
}

speed_t baudToSpeed(std::uint32_t baud)
{
    for (const auto& e : kSpeeds)
        if (e.baud == baud)
            return e.speed;
    return B0;
}

}  // namespace imusim::wire
