#pragma once
// The values one data frame carried, as the decoder read them; handed to a
// recording tap so that a recording sees every frame, not only the newest.

#include <cstdint>

struct DecodedFrame {
    static constexpr int VALUE_COUNT = 23;
    std::uint32_t items = 0;  // bit n set: the frame carried the item with identifier n
    float values[VALUE_COUNT] = {};

    // Where an item's values sit in `values`, and how many it has; count 0 for
    // identifiers that carry none the host keeps.
    static int offsetOf(int id);
    static int countOf(int id);
    bool has(int id) const { return (items >> id) & 1u; }
};

inline int DecodedFrame::offsetOf(int id) {
    switch (id) {
    case 0: return 0;    // angular rates
    case 1: return 3;    // linear accelerations
    case 2: return 6;    // quaternion
    case 3: return 10;   // pressure
    case 4: return 11;   // covariance
    case 5: return 14;   // Euler angles
    case 6: return 17;   // magnetic field
    case 14: return 20;  // raw magnetic field
    default: return -1;
    }
}

inline int DecodedFrame::countOf(int id) {
    switch (id) {
    case 2: return 4;
    case 3: return 1;
    case 0: case 1: case 4: case 5: case 6: case 14: return 3;
    default: return 0;
    }
}
