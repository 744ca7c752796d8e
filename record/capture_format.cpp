/*
 * Serialises the raw capture's header and records byte by byte, independent of the host's byte
 * order.
 */
#include "capture_format.h"

namespace {

void putLE(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::string CaptureFormat::header(std::uint32_t lineBaud) {
    // Length 8 leaves out the terminating zero.
    std::string h(MAGIC, 8);
    putLE(h, lineBaud, 4);
    putLE(h, 0, 4);
    return h;
}

void CaptureFormat::appendChunk(std::string& out, std::int64_t micros, const unsigned char* bytes,
                                std::size_t n) {
    // A negative time becomes 0, since the field is unsigned.
    putLE(out, static_cast<std::uint64_t>(micros < 0 ? 0 : micros), 8);
    putLE(out, n, 4);
    out.append(reinterpret_cast<const char*>(bytes), n);
}
