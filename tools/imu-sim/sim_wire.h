#pragma once
// The device's own side of the frame format: an encoder for "D"/"G" frames and a
// byte-at-a-time receiver for "C" frames. Deliberately separate from the host
// driver's code so that a mistake made on one side shows up on the other.

#include <cstddef>
#include <cstdint>
#include <termios.h>
#include <vector>

namespace imusim::wire {

constexpr std::uint8_t START = 0x53;  // 'S'
constexpr std::uint8_t TYPE_COMMAND = 0x43;  // 'C'
constexpr std::uint8_t TYPE_DATA = 0x44;     // 'D'
constexpr std::uint8_t TYPE_REPLY = 0x47;    // 'G'
constexpr int HEADER_BYTES = 4;
constexpr int CHECKSUM_BYTES = 2;
// The host never sends more than 255 payload bytes; anything longer is garbage.
constexpr int MAX_COMMAND_FRAME = 255 + HEADER_BYTES + CHECKSUM_BYTES;

std::uint16_t checksum(const std::uint8_t* payload, std::size_t n);

// Appends items to one frame; finish() fills in length and checksum.
class FrameBuilder {
public:
    explicit FrameBuilder(std::uint8_t type);
    FrameBuilder& u8(std::uint8_t v);
    FrameBuilder& u16(std::uint16_t v);
    FrameBuilder& u32(std::uint32_t v);
    FrameBuilder& f32(float v);
    std::size_t payloadSize() const { return bytes_.size() - HEADER_BYTES; }
    std::vector<std::uint8_t> finish();

private:
    std::vector<std::uint8_t> bytes_;
};

// Hunts for "S" "C" len16 payload checksum16. push() returns true when a frame
// with a valid checksum is complete; frame() then holds all of its bytes.
class CommandReceiver {
public:
    bool push(std::uint8_t b);
    void reset();
    const std::vector<std::uint8_t>& frame() const { return frame_; }

private:
    enum class State { Hunt, Type, LenLo, LenHi, Body } state_ = State::Hunt;
    std::vector<std::uint8_t> frame_;
    std::size_t length_ = 0;
};

// Little-endian field readers for command arguments; callers check the length.
std::uint16_t readU16(const std::uint8_t* p);
std::uint32_t readU32(const std::uint8_t* p);
float readF32(const std::uint8_t* p);

// Line speed constants <-> bit/s. 0 / B0 for speeds the table does not know.
std::uint32_t speedToBaud(speed_t s);
speed_t baudToSpeed(std::uint32_t baud);

}  // namespace imusim::wire
