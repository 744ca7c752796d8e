// libFuzzer target: arbitrary bytes through the frame receiver and the decoder.
#include "imu_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return imuFuzzOneInput(data, size);
}
