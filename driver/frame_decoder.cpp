#include "frame_decoder.h"

namespace {

void readFloats(const std::uint8_t* src, float* dst, int n) {
    for (int i = 0; i < n; ++i) dst[i] = imuproto::readF32(src + 4 * i);
}

enum : int {
    RATES = 0, QUATERNION = 2, BAUD = 7, DATA_RATE = 8, OUTPUTS = 9, MAG_CAL = 15, VERSIONS = 16,
    SERIAL = 17, CAL_DATA = 20, CAL_SIZE = 21, ZERO_THRESHOLD = 23
};

// The sample that takes the next occurrence of an item already in data.
DecodedFrame& repeatSlot(DecodedItems& out, std::uint32_t bit) {
    for (DecodedFrame& f : out.repeats)
        if (!(f.items & bit)) return f;
    out.repeats.emplace_back();
    return out.repeats.back();
}

void walkData(const std::uint8_t* frame, int end, DecodedItems& out) {
    for (int off = imuproto::HEADER_SIZE; off < end;) {
        const int id = frame[off];
        const int size = imuproto::dataValueSize(id);
        if (size < 0) { ++off; continue; }
        if (off + 1 + size > end) break;
        const std::uint8_t* v = frame + off + 1;
        out.items |= 1u << id;
        if (id == QUATERNION) ++out.quaternionItems;
        const int n = DecodedFrame::countOf(id);
        if (n > 0) {
            const std::uint32_t bit = 1u << id;
            DecodedFrame& into = (out.data.items & bit) ? repeatSlot(out, bit) : out.data;
            into.items |= bit;
            readFloats(v, into.values + DecodedFrame::offsetOf(id), n);
        }
        off += 1 + size;
    }
}

void walkReply(const std::uint8_t* frame, int length, int end, DecodedItems& out) {
    for (int off = imuproto::HEADER_SIZE; off < end;) {
        const int id = frame[off];
        const int size = imuproto::replyValueSize(id);
        if (size == imuproto::REST_OF_FRAME) {
            if (length > imuproto::MAX_CALIBRATION_FRAME) break;
            const int groups = (end - (off + 1)) / 12;
            readFloats(frame + off + 1, out.calibration.data(), groups * 3);
            out.calibrationFloats = groups * 3;
            out.items |= 1u << id;
            break;
        }
        if (size < 0) { ++off; continue; }
        if (off + 1 + size > end) break;
        const std::uint8_t* v = frame + off + 1;
        switch (id) {
        case BAUD: out.baudRate = imuproto::readU32(v); break;
        case DATA_RATE: out.dataRate = imuproto::readU16(v); break;
        case OUTPUTS: out.outputs = imuproto::readU16(v); break;
        case MAG_CAL:
            readFloats(v, out.magCalBias.data(), 3);
            readFloats(v + 12, out.magCalMatrix.data(), 9);
            break;
        case VERSIONS:
            out.firmwareVersion = imuproto::readU16(v);
            out.hardwareVersion = imuproto::readU16(v + 2);
            break;
        case SERIAL: out.serialNumber = imuproto::readU32(v); break;
        case CAL_SIZE: out.calibrationDataSize = imuproto::readU32(v); break;
        case ZERO_THRESHOLD: out.zeroThreshold = imuproto::readF32(v); break;
        default: break;  // status items
        }
        if (size != 1 || v[0] == 1) out.items |= 1u << id;
        else if (v[0] == 0) out.refused |= 1u << id;
        off += 1 + size;
    }
}

}  // namespace

DecodedItems decode(const std::uint8_t* frame, int length) {
    DecodedItems out;
    if (length < imuproto::OVERHEAD) return out;
    const int declared = imuproto::readU16(frame + 2);
    if (declared > length || declared < imuproto::OVERHEAD) return out;
    if (!imuproto::checksumMatches(frame, declared)) return out;
    const int end = declared - 2;  // the checksum starts here
    if (frame[1] == imuproto::TYPE_DATA) {
        out.kind = DecodedItems::Kind::Data;
        walkData(frame, end, out);
    } else if (frame[1] == imuproto::TYPE_REPLY) {
        out.kind = DecodedItems::Kind::Reply;
        walkReply(frame, declared, end, out);
    } else {
        out.kind = DecodedItems::Kind::Other;
    }
    return out;
}
