#pragma once
// Names for what a live sample carries and for the bits of the device's output
// selection, so that the feed's readers need no driver header. The numbers are
// the wire protocol's (the driver's feed checks that they agree with its own).

#include "driver/decoded_frame.h"

enum class LiveItem {
    AngularRates = 0,
    LinearAccelerations = 1,
    Quaternion = 2,
    Pressure = 3,
    Covariance = 4,
    EulerAngles = 5,
    MagneticField = 6,
    RawMagneticField = 14,
};

// Values of `item` in the frame (x, y, z[, w]), or null when it did not carry it.
inline const float* itemValues(const DecodedFrame& frame, LiveItem item) {
    const int id = static_cast<int>(item);
    return frame.has(id) ? frame.values + DecodedFrame::offsetOf(id) : nullptr;
}
constexpr int itemValueCount(LiveItem item) { return DecodedFrame::countOf(static_cast<int>(item)); }

// Bit numbers of the output selection.
namespace OutputBit {
constexpr int ANGULAR_RATES = 0;
constexpr int LINEAR_ACCELERATIONS = 1;
constexpr int QUATERNION = 2;
constexpr int PRESSURE = 3;
constexpr int COVARIANCE = 4;
constexpr int EULER_ANGLES = 5;
constexpr int MAGNETIC_FIELD = 6;
constexpr int SYNC = 7;
constexpr int MAGNETIC_FIELD_RAW = 8;
}  // namespace OutputBit
