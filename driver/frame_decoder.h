#pragma once
// The items of one frame from the device, read into plain values: no lock, no
// signal, no state. The driver applies the result to its cache.

#include <array>
#include <cstdint>
#include <vector>

#include "decoded_frame.h"
#include "imu_protocol.h"

struct DecodedItems {
    enum class Kind { Rejected, Data, Reply, Other };
    Kind kind = Kind::Rejected;  // Rejected: not a whole frame with a matching checksum
    // Bit n: item n was in the frame. For status items (10, 11, 18, 19) only when
    // the status was 1, the one answer that counts.
    std::uint32_t items = 0;
    // Bit n: status item n came with 0, the device's refusal.
    std::uint32_t refused = 0;
    int quaternionItems = 0;  // a frame may repeat an item; each is an arrival

    // Data items' values. A frame that repeats an item carries several samples:
    // the first of each item is in data, the second in repeats[0], and so on.
    DecodedFrame data;
    std::vector<DecodedFrame> repeats;  // empty unless an item repeats

    std::uint32_t baudRate = 0;
    std::uint16_t dataRate = 0;
    std::uint16_t outputs = 0;
    std::array<float, 3> magCalBias{};
    std::array<float, 9> magCalMatrix{};
    std::uint16_t firmwareVersion = 0;
    std::uint16_t hardwareVersion = 0;
    std::uint32_t serialNumber = 0;
    std::uint32_t calibrationDataSize = 0;
    float zeroThreshold = 0.f;
    int calibrationFloats = 0;  // whole 3-float groups of item 20
    // Only the first calibrationFloats are set: left uninitialised, since clearing
    // a kilobyte per frame was most of the cost of decoding one.
    std::array<float, (imuproto::MAX_CALIBRATION_FRAME - imuproto::OVERHEAD - 1) / 4> calibration;

    bool has(int id) const { return (items >> id) & 1u; }
    // Samples of the kept data items, in order: sample(0) is data.
    int samples() const { return data.items == 0 ? 0 : 1 + static_cast<int>(repeats.size()); }
    const DecodedFrame& sample(int k) const { return k == 0 ? data : repeats[static_cast<std::size_t>(k - 1)]; }
};

// frame holds `length` bytes; the declared length must fit in them.
DecodedItems decode(const std::uint8_t* frame, int length);
