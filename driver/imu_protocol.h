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
// The largest declared length either side accepts; also the size of every frame
// buffer (receive, transmit, payload scratch).
constexpr int MAX_FRAME = 4096;
// A reply carrying calibration samples (item 20) longer than this is ignored.
constexpr int MAX_CALIBRATION_FRAME = 1026;
// Calibration samples the host keeps from one reply, in floats.
constexpr int CALIBRATION_FLOATS = 1024;

// Item identifiers run 0..ITEM_COUNT-1. Value bytes of each, by frame type:
// NOT_AN_ITEM where the identifier is not defined for the type (the walk skips
// the byte), REST_OF_FRAME for the calibration samples.
constexpr int ITEM_COUNT = 24;
constexpr int NOT_AN_ITEM = -1;
constexpr int REST_OF_FRAME = -2;
struct ItemSize {
    int data;
    int reply;
};
constexpr ItemSize ITEM_SIZES[ITEM_COUNT] = {
    {12, NOT_AN_ITEM},            //  0 angular rates
    {12, NOT_AN_ITEM},            //  1 linear accelerations
    {16, NOT_AN_ITEM},            //  2 quaternion
    {4, NOT_AN_ITEM},             //  3 pressure
    {12, NOT_AN_ITEM},            //  4 covariance
    {12, NOT_AN_ITEM},            //  5 Euler angles
    {12, NOT_AN_ITEM},            //  6 magnetic field
    {NOT_AN_ITEM, 4},             //  7 baud rate
    {NOT_AN_ITEM, 2},             //  8 data rate
    {NOT_AN_ITEM, 2},             //  9 output mask
    {NOT_AN_ITEM, 1},             // 10 factory reset status
    {NOT_AN_ITEM, 1},             // 11 save settings status
    {NOT_AN_ITEM, NOT_AN_ITEM},   // 12 read (a command)
    {NOT_AN_ITEM, NOT_AN_ITEM},   // 13 write (a command)
    {12, NOT_AN_ITEM},            // 14 raw magnetic field
    {NOT_AN_ITEM, 48},            // 15 magnetometer calibration
    {NOT_AN_ITEM, 4},             // 16 versions
    {NOT_AN_ITEM, 4},             // 17 serial number
    {NOT_AN_ITEM, 1},             // 18 calibration start status
    {NOT_AN_ITEM, 1},             // 19 calibration stop status
    {NOT_AN_ITEM, REST_OF_FRAME}, // 20 calibration samples
    {NOT_AN_ITEM, 4},             // 21 calibration data size
    {36, NOT_AN_ITEM},            // 22 skipped by the host
    {NOT_AN_ITEM, 4},             // 23 zero threshold
};
constexpr int dataValueSize(int id) { return id >= 0 && id < ITEM_COUNT ? ITEM_SIZES[id].data : NOT_AN_ITEM; }
constexpr int replyValueSize(int id) { return id >= 0 && id < ITEM_COUNT ? ITEM_SIZES[id].reply : NOT_AN_ITEM; }
constexpr int ITEM_QUATERNION = 2;
constexpr int ITEM_MAGNETIC_FIELD = 6;
constexpr int ITEM_BAUD_RATE = 7;
constexpr int ITEM_DATA_RATE = 8;
constexpr int ITEM_OUTPUTS = 9;
constexpr int ITEM_MAGNETIC_FIELD_RAW = 14;
constexpr int ITEM_MAG_CALIBRATION = 15;
constexpr int ITEM_VERSIONS = 16;
constexpr int ITEM_SERIAL_NUMBER = 17;
constexpr int ITEM_CALIBRATION_DATA = 20;
constexpr int ITEM_CALIBRATION_DATA_SIZE = 21;
constexpr int SKIPPED_ITEM = 22;
constexpr int ITEM_ZERO_THRESHOLD = 23;
// Floats a data item carries that the host keeps (0 for the skipped item).
constexpr int dataFloatCount(int id) {
    return id == SKIPPED_ITEM || dataValueSize(id) < 0 ? 0 : dataValueSize(id) / 4;
}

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
