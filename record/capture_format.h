#pragma once
// The raw capture container (documented in docs/FILE_FORMATS.md):
//   header, 16 bytes: "IMUCAP01", u32 line speed in bit/s (0 unknown), u32 0
//   then per read chunk: u64 microseconds since the capture began, u32 n, n bytes
// All integers little-endian. A reader stops at a record that is cut short.

#include <cstddef>
#include <cstdint>
#include <string>

class CaptureFormat {
public:
    static constexpr char MAGIC[9] = "IMUCAP01";
    static constexpr std::size_t HEADER_BYTES = 16;
    static constexpr std::size_t RECORD_HEADER_BYTES = 12;

    static std::string header(std::uint32_t lineBaud);
    static void appendChunk(std::string& out, std::int64_t micros, const unsigned char* bytes,
                            std::size_t n);
};
