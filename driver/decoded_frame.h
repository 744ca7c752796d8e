#pragma once
// The values one data frame carried, as the decoder read them; handed to a
// recording tap so that a recording sees every frame, not only the newest.

#include <cstdint>

#include "imu_protocol.h"

struct DecodedFrame {
    static constexpr int VALUE_COUNT = 23;
    std::uint32_t items = 0;  // bit n set: the frame carried the item with identifier n
    float values[VALUE_COUNT] = {};

    // Where an item's values sit in `values` (the kept data items in identifier
    // order), and how many it has; count 0 for identifiers that carry none the
    // host keeps.
    static constexpr int offsetOf(int id);
    static constexpr int countOf(int id) { return imuproto::dataFloatCount(id); }
    bool has(int id) const { return (items >> id) & 1u; }
};

constexpr int DecodedFrame::offsetOf(int id) {
    if (countOf(id) == 0) return -1;
    int offset = 0;
    for (int i = 0; i < id; ++i) offset += countOf(i);
    return offset;
}

static_assert(DecodedFrame::offsetOf(14) + DecodedFrame::countOf(14) == DecodedFrame::VALUE_COUNT,
              "every kept data value has its place");
