/*
 * Weighs the bytes a second that a stream of data frames needs against what a serial line carries.
 */
#include "link_capacity.h"

#include "imu_protocol.h"

namespace linkcap {

namespace {
// Value bytes of the item each output bit enables (bit 7, sync, has none).
constexpr int kValueBytes[16] = {12, 12, 16, 4, 12, 12, 12, 0, 12, 0, 0, 0, 0, 0, 0, 0};
}  // namespace

int dataFrameBytes(std::uint16_t outputs) {
    if (outputs == 0)
        return 0;
    int bytes = imuproto::OVERHEAD;
    for (int bit = 0; bit < 16; ++bit) {
        // A bit without a value adds no identifier byte either; mask 0x0005 gives 6 + 13 + 17 = 36
        // bytes.
        if ((outputs & (1u << bit)) && kValueBytes[bit] > 0)
            bytes += 1 + kValueBytes[bit];
    }
    return bytes;
}

double neededBytesPerSecond(std::uint16_t outputs, unsigned rateHz) {
    return double(dataFrameBytes(outputs)) * double(rateHz);
}

double carriedBytesPerSecond(unsigned baud) { return double(baud) / 10.0; }

bool exceedsLine(std::uint16_t outputs, unsigned rateHz, unsigned baud) {
    // An exactly full line passes: 36 bytes at 320 Hz need 11520, just what 115200 baud carries.
    return neededBytesPerSecond(outputs, rateHz) > carriedBytesPerSecond(baud);
}

}  // namespace linkcap
