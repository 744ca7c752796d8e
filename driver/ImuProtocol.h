#pragma once
// Frame format shared by both directions: "S", type, u16 total length, payload,
// u16 sum of the payload bytes. Pure byte helpers, no I/O.

#include <cstdint>
#include <cstring>

namespace imuproto {

constexpr std::uint8_t START = 0x53;   // 'S'
constexpr std::uint8_t TYPE_COMMAND = 0x43;  // 'C'
constexpr std::uint8_t TYPE_DATA = 0x44;     // 'D'
constexpr std::uint8_t TYPE_REPLY = 0x47;    // 'G'
constexpr int HEADER_SIZE = 4;
constexpr int OVERHEAD = 6;  // header + checksum
constexpr int MAX_FRAME = 4096;

inline std::uint16_t checksum(const std::uint8_t* payload, int n) {
    std::uint32_t sum = 0;
    for (int i = 0; i < n; ++i) sum += payload[i];
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

// Builds one frame into dst (which must hold payloadLength + 6 bytes); returns its length.
int buildFrame(std::uint8_t* dst, std::uint8_t type, const std::uint8_t* payload,
               std::uint8_t payloadLength);

inline std::uint16_t readU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t readU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline float readF32(const std::uint8_t* p) {
    std::uint32_t bits = readU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
// Whether a whole frame of `length` bytes carries the sum of its payload.
inline bool checksumMatches(const std::uint8_t* frame, int length) {
    return checksum(frame + HEADER_SIZE, length - OVERHEAD) == readU16(frame + length - 2);
}

inline void writeU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void writeU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void writeF32(std::uint8_t* p, float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    writeU32(p, bits);
}

}  // namespace imuproto
