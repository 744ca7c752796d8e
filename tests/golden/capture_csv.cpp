#include "capture_csv.h"

#include <cstdint>
#include <cstring>

#include "driver/frame_decoder.h"
#include "driver/frame_receiver.h"
#include "record/capture_format.h"
#include "record/csv_format.h"

namespace {

std::uint64_t readLE(const char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

}  // namespace

bool captureToCsv(const std::string& bytes, std::string* csv, std::string* why) {
    if (bytes.size() < CaptureFormat::HEADER_BYTES || std::memcmp(bytes.data(), CaptureFormat::MAGIC, 8) != 0) {
        *why = "not a capture (no IMUCAP01 header)";
        return false;
    }
    csv->assign(CsvFormat::header());
    FrameReceiver receiver;
    for (std::size_t at = CaptureFormat::HEADER_BYTES; at + CaptureFormat::RECORD_HEADER_BYTES <= bytes.size();) {
        const std::int64_t micros = static_cast<std::int64_t>(readLE(bytes.data() + at, 8));
        const std::size_t n = readLE(bytes.data() + at + 8, 4);
        at += CaptureFormat::RECORD_HEADER_BYTES;
        if (n > bytes.size() - at) break;
        receiver.feed(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), n,
                      [&](const std::uint8_t* frame, int length) {
                          const DecodedItems items = decode(frame, length);
                          // What the recorder is handed: data frames that carried an item it keeps.
                          if (items.kind == DecodedItems::Kind::Data && items.data.items != 0)
                              CsvFormat::appendLine(*csv, micros, items.data);
                          return true;
                      });
        at += n;
    }
    return true;
}
