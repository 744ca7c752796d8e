#pragma once
// One fuzz input through the frame receiver and the decoder. Shared by the
// libFuzzer target and the corpus replay test.
//
// The first byte selects the mode:
//   even: the rest is a raw byte stream for the receiver, which is then flushed
//         as at a close; it is also handed to the decoder as one frame as it stands.
//   odd:  the rest is a list of frames [type, length low, length high, payload...]
//         that get a correct checksum, so the item walk is reached.

#include <cstddef>
#include <cstdint>

class imu;

// target: the driver to decode into; a shared one when null.
int imuFuzzOneInput(const std::uint8_t* data, std::size_t size, imu* target = nullptr);
