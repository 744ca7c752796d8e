#!/usr/bin/env python3
"""Writes the seed corpus: valid frames of every item the host decodes.

File layout is that of imu_fuzz_entry.h: a mode byte, then the bytes.
Run from anywhere; writes into fuzz/corpus beside this script.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus")


def frame(kind, payload):
    return (b"S" + kind + struct.pack("<H", len(payload) + 6) + payload
            + struct.pack("<H", sum(payload) & 0xFFFF))


def f32(*values):
    return struct.pack("<%df" % len(values), *values)


def item(ident, value):
    return bytes([ident]) + value


v3 = f32(0.5, -1.25, 9.81)
data_items = {
    "rates": item(0, v3),
    "accelerations": item(1, v3),
    "quaternion": item(2, f32(0.0, 0.0, 0.70710677, 0.70710677)),
    "pressure": item(3, f32(1013.25)),
    "covariance": item(4, v3),
    "euler": item(5, f32(10.0, -20.0, 170.0)),
    "magnetic_field": item(6, v3),
    "magnetic_field_raw": item(14, f32(120.0, -45.0, 30.0)),
    "skipped_item": item(22, bytes(range(36))),
}
reply_items = {
    "baud_rate": item(7, struct.pack("<I", 921600)),
    "data_rate": item(8, struct.pack("<H", 100)),
    "outputs": item(9, struct.pack("<H", 0x0164)),
    "factory_reset": bytes([10, 1]),
    "save_settings": bytes([11, 1]),
    "mag_calibration": item(15, f32(*range(12))),
    "versions": item(16, struct.pack("<HH", 0x020A, 0x0103)),
    "serial_number": item(17, struct.pack("<I", 0xBEEF12)),
    "calibration_start": bytes([18, 1]),
    "calibration_stop": bytes([19, 1]),
    "calibration_data": item(20, f32(*[float(i) for i in range(24)])),
    "calibration_data_size": item(21, struct.pack("<I", 768)),
    "zero_threshold": item(23, f32(0.02)),
}


def write(name, content):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(content)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, payload in data_items.items():
        write("data_" + name, b"\x00" + frame(b"D", payload))
    for name, payload in reply_items.items():
        write("reply_" + name, b"\x00" + frame(b"G", payload))
    write("data_all_items", b"\x00" + frame(b"D", b"".join(data_items.values())))
    write("reply_settings", b"\x00" + frame(b"G", b"".join(
        reply_items[k] for k in ("baud_rate", "data_rate", "outputs", "versions", "serial_number"))))
    # Stream with garbage, a cut frame and a 0x53 inside a frame.
    q = frame(b"D", data_items["quaternion"])
    write("stream_mixed", b"\x00" + b"\x01SSD" + q[:9] + b"S" + q + frame(b"G", reply_items["outputs"]))
    # Streams where one frame's length byte is damaged: a false length that swallows
    # the good frames after it (found again by the rescan), one too short, one
    # impossible.
    e = frame(b"D", data_items["quaternion"] + data_items["euler"])
    run = q + e + q + frame(b"G", reply_items["data_rate"]) + e
    for name, pos, value in (("length_high_swallows", 3, 0x0F), ("length_low_short", 2, 0x0B),
                             ("length_impossible", 2, 0x02), ("length_over_max", 3, 0x10)):
        damaged = bytearray(e)
        damaged[pos] = value
        write("stream_" + name, b"\x00" + q + bytes(damaged) + run + bytes(64))
    # Checksum-fixing mode: [type, length, payload] records.
    rec = b""
    for kind, payload in ((0, data_items["quaternion"] + data_items["euler"]),
                          (1, reply_items["calibration_data"]),
                          (1, reply_items["mag_calibration"] + reply_items["zero_threshold"])):
        rec += bytes([kind]) + struct.pack("<H", len(payload)) + payload
    write("fixed_records", b"\x01" + rec)


if __name__ == "__main__":
    main()
