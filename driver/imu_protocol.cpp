/*
 * Lays out one frame in the caller's buffer: header, payload, then checksum; the length field
 * counts the whole frame, so 3 payload bytes give 9.
 */
#include "imu_protocol.h"

namespace imuproto {

int buildFrame(std::uint8_t* dst, std::uint8_t type, const std::uint8_t* payload,
               std::uint8_t payloadLength) {
    const int total = payloadLength + OVERHEAD;
    dst[0] = START;
    dst[1] = type;
    writeU16(dst + 2, static_cast<std::uint16_t>(total));
    if (payloadLength > 0) std::memcpy(dst + HEADER_SIZE, payload, payloadLength);
    writeU16(dst + HEADER_SIZE + payloadLength, checksum(payload, payloadLength));
    return total;
}

}  // namespace imuproto
