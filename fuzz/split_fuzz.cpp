// libFuzzer target: the frame receiver fed whole and in pieces must agree.
#include "split_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return imuSplitFuzzOneInput(data, size);
}
