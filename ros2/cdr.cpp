/*
 * Turns the message structs into CDR bytes and back. Each serialize puts the fields one after
 * another through a Writer on the caller's string; each deserialize gets them in the same order
 * through a Reader and returns its ok flag. CDR carries no field names, so that order is the
 * format: a change on one side alone makes the other misread the bytes.
 */
#include "cdr.h"

#include <cstring>

namespace ros2msg {

namespace {

constexpr std::size_t ENCAPSULATION = 4;

class Writer {
public:
    explicit Writer(std::string& o) : out(o) {
        out.clear();
        out.append("\x00\x01\x00\x00", ENCAPSULATION);  // CDR_LE, no options
    }
    template <typename T>
    void put(T v) {
        align(sizeof(T));
        char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));  // little-endian host
        out.append(b, sizeof(T));
    }
    void put(const std::string& s) {
        // The length counts the closing zero byte, so an empty string is written with length 1.
        put(static_cast<std::uint32_t>(s.size() + 1));
        out.append(s);
        out.push_back('\0');
    }
    void put(const Header& h) {
        put(h.stamp.sec);
        put(h.stamp.nanosec);
        put(h.frameId);
    }
    void put(const Vector3& v) {
        put(v.x);
        put(v.y);
        put(v.z);
    }
    void put(const Quaternion& q) {
        put(q.x);
        put(q.y);
        put(q.z);
        put(q.w);
    }
    // The array has a fixed size, so no length goes before it.
    void put(const Covariance& c) {
        for (double v : c) put(v);
    }

private:
    // Pads with zeros to the next multiple of n, counted after the encapsulation. With frame id
    // "imu_link" a Header takes 4 + 4 + 4 + 9 = 21 bytes, so a double after it gets (8 - 21 % 8) %
    // 8 = 3 more. The outer % n gives 0 when already aligned.
    void align(std::size_t n) {
        const std::size_t at = out.size() - ENCAPSULATION;
        out.append((n - at % n) % n, '\0');
    }
    std::string& out;
};

class Reader {
public:
    Reader(const unsigned char* d, std::size_t n) : data(d), size(n) {
        ok = n >= ENCAPSULATION && d[0] == 0 && d[1] == 1;
        at = ENCAPSULATION;
    }
    // take() has already moved past the value, hence the step back in the copy. On failure v keeps
    // what it had.
    template <typename T>
    void get(T& v) {
        if (!align(sizeof(T)) || !take(sizeof(T))) return;
        std::memcpy(&v, data + at - sizeof(T), sizeof(T));
    }
    void get(std::string& s) {
        std::uint32_t n = 0;
        get(n);
        // A length of 0 would leave out even the closing zero byte and make n - 1 wrap. Once ok is
        // false, the gets that follow read nothing.
        if (!ok || n == 0 || !take(n) || data[at - 1] != '\0') {
            ok = false;
            return;
        }
        s.assign(reinterpret_cast<const char*>(data + at - n), n - 1);
    }
    void get(Header& h) {
        get(h.stamp.sec);
        get(h.stamp.nanosec);
        get(h.frameId);
    }
    void get(Vector3& v) {
        get(v.x);
        get(v.y);
        get(v.z);
    }
    void get(Quaternion& q) {
        get(q.x);
        get(q.y);
        get(q.z);
        get(q.w);
    }
    void get(Covariance& c) {
        for (double& v : c) get(v);
    }
    bool ok = false;

private:
    bool align(std::size_t n) {
        const std::size_t pad = (n - (at - ENCAPSULATION) % n) % n;
        return take(pad);
    }
    bool take(std::size_t n) {
        // ok is tested first because size - at would wrap for a buffer shorter than the
        // encapsulation.
        if (!ok || size - at < n) return ok = false;
        at += n;
        return true;
    }
    const unsigned char* data;
    std::size_t size;
    std::size_t at = 0;
};

}  // namespace

void serialize(const Imu& m, std::string& out) {
    Writer w(out);
    w.put(m.header);
    w.put(m.orientation);
    w.put(m.orientationCovariance);
    w.put(m.angularVelocity);
    w.put(m.angularVelocityCovariance);
    w.put(m.linearAcceleration);
    w.put(m.linearAccelerationCovariance);
}

void serialize(const MagneticField& m, std::string& out) {
    Writer w(out);
    w.put(m.header);
    w.put(m.magneticField);
    w.put(m.magneticFieldCovariance);
}

void serialize(const FluidPressure& m, std::string& out) {
    Writer w(out);
    w.put(m.header);
    w.put(m.fluidPressure);
    w.put(m.variance);
}

// On false, m may already hold the fields read before the failure.
bool deserialize(const unsigned char* data, std::size_t size, Imu& m) {
    Reader r(data, size);
    r.get(m.header);
    r.get(m.orientation);
    r.get(m.orientationCovariance);
    r.get(m.angularVelocity);
    r.get(m.angularVelocityCovariance);
    r.get(m.linearAcceleration);
    r.get(m.linearAccelerationCovariance);
    return r.ok;
}

bool deserialize(const unsigned char* data, std::size_t size, MagneticField& m) {
    Reader r(data, size);
    r.get(m.header);
    r.get(m.magneticField);
    r.get(m.magneticFieldCovariance);
    return r.ok;
}

bool deserialize(const unsigned char* data, std::size_t size, FluidPressure& m) {
    Reader r(data, size);
    r.get(m.header);
    r.get(m.fluidPressure);
    r.get(m.variance);
    return r.ok;
}

}  // namespace ros2msg
