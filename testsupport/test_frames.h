#pragma once
// Frame encoder for tests, written apart from the driver's so that a mistake
// shared by both sides cannot hide.

#include <QByteArray>

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace tf {

inline QByteArray u16(std::uint16_t v) {
    QByteArray b;
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
    return b;
}

inline QByteArray u32(std::uint32_t v) {
    QByteArray b;
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
    return b;
}

inline QByteArray f32(std::initializer_list<float> values) {
    QByteArray b;
    for (float f : values) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        b.append(u32(bits));
    }
    return b;
}

inline QByteArray bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values) b.append(char(v));
    return b;
}

inline QByteArray item(int id, const QByteArray& value) { return bytes({id}) + value; }

inline std::uint32_t byteSum(const QByteArray& payload) {
    std::uint32_t s = 0;
    for (char c : payload) s += static_cast<unsigned char>(c);
    return s;
}

// "S", type, total length, payload, checksum; checksumDelta spoils the checksum.
inline QByteArray frame(char type, const QByteArray& payload, int checksumDelta = 0) {
    QByteArray f = bytes({0x53, type});
    f += u16(static_cast<std::uint16_t>(payload.size() + 6));
    f += payload;
    f += u16(static_cast<std::uint16_t>(byteSum(payload) + static_cast<std::uint32_t>(checksumDelta)));
    return f;
}

inline QByteArray data(const QByteArray& payload) { return frame('D', payload); }
inline QByteArray reply(const QByteArray& payload) { return frame('G', payload); }

}  // namespace tf
