/*
 * Drives the frame receiver and the decoder with one input, either as a raw stream or as frames
 * built here with a matching length and checksum. The receiver is new on each call, but without a
 * target the driver is a static one, so what it decoded from earlier inputs is still there.
 */
#include "imu_fuzz_entry.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "driver/frame_receiver.h"
#include "driver/imu_driver.h"
#include "driver/imu_protocol.h"

namespace {

void feed(imu& d, FrameReceiver& rx, const std::uint8_t* p, std::size_t n) {
    rx.feed(p, n, [&](const std::uint8_t* frame, int length) {
        d.applyFrame(frame, length);
        return true;
    });
}

}  // namespace

int imuFuzzOneInput(const std::uint8_t* data, std::size_t size, imu* target) {
    static imu shared;
    imu& d = target ? *target : shared;
    if (size == 0) return 0;
    FrameReceiver rx;
    const std::uint8_t* p = data + 1;
    std::size_t n = size - 1;

    if ((data[0] & 1) == 0) {
        feed(d, rx, p, n);
        // The line ends: what the receiver still holds is scanned again.
        rx.flush([&](const std::uint8_t* frame, int length) {
            d.applyFrame(frame, length);
            return true;
        });
        // The decoder on its own, with whatever length the bytes give: it must stay
        // inside the buffer it is handed.
        if (n > 0) {
            // A vector of just this length lets a memory checker notice a decoder read past the
            // end, which the larger input could hide.
            std::vector<std::uint8_t> copy(p, p + std::min<std::size_t>(n, FrameReceiver::BUFFER_SIZE));
            d.applyFrame(copy.data(), static_cast<int>(copy.size()));
        }
        return 0;
    }

    std::vector<std::uint8_t> frame(FrameReceiver::BUFFER_SIZE);
    // Each round uses up at least the three header bytes, so the loop ends; one or two bytes left
    // over are ignored.
    while (n >= 3) {
        const std::uint8_t type = (p[0] & 1) ? imuproto::TYPE_REPLY : imuproto::TYPE_DATA;
        // Length bytes 0x10, 0x01 give 272 before the modulus, which keeps payload plus OVERHEAD
        // within the frame buffer.
        const std::size_t want = static_cast<std::size_t>(p[1] | (p[2] << 8)) %
                                 (FrameReceiver::BUFFER_SIZE - imuproto::OVERHEAD + 1);
        p += 3;
        n -= 3;
        // The last frame may ask for more than is left; it is shortened, and its length field is
        // written from the shortened size.
        const std::size_t len = std::min(want, n);
        const int total = static_cast<int>(len) + imuproto::OVERHEAD;
        frame[0] = imuproto::START;
        frame[1] = type;
        imuproto::writeU16(frame.data() + 2, static_cast<std::uint16_t>(total));
        if (len > 0) std::memcpy(frame.data() + 4, p, len);
        imuproto::writeU16(frame.data() + 4 + len, imuproto::checksum(p, static_cast<int>(len)));
        feed(d, rx, frame.data(), static_cast<std::size_t>(total));
        p += len;
        n -= len;
    }
    return 0;
}
