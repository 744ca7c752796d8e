#pragma once
// How many bytes a second a stream of data frames needs, against what a serial
// line carries. Pure arithmetic over the frame layout; no I/O.

#include <cstdint>

namespace linkcap {

// Bytes of one data frame with the items an output mask selects: header and
// checksum, and per item its identifier byte and value. 0 for a mask that streams
// nothing. The sync bit adds no item the host decodes.
int dataFrameBytes(std::uint16_t outputs);
// Bytes a second for that frame at rateHz frames a second.
double neededBytesPerSecond(std::uint16_t outputs, unsigned rateHz);
// One start bit, eight data bits, one stop bit: ten bits a byte.
double carriedBytesPerSecond(unsigned baud);
bool exceedsLine(std::uint16_t outputs, unsigned rateHz, unsigned baud);

}  // namespace linkcap
