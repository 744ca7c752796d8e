/*
 * Converts between a decoded device sample and the ROS message structs. fromSample() decides from
 * the items present which messages to build, and marks the parts of an Imu that were not sent; the
 * toFrame() overloads go the other way and skip parts so marked. Both directions use the same item
 * ids and scales, so a change in one needs its counterpart in the other.
 */
#include "imu_messages.h"

namespace ros2msg {

namespace {

// Item ids: each selects the item's place in the frame's values and its bit in the items mask.
constexpr int RATES = 0, ACCELERATIONS = 1, QUATERNION = 2, PRESSURE = 3, COVARIANCE = 4, FIELD = 6;

const float* valuesOf(const DecodedFrame& f, int id) { return f.values + DecodedFrame::offsetOf(id); }

Vector3 vectorOf(const DecodedFrame& f, int id, double scale = 1.0) {
    const float* v = valuesOf(f, id);
    return {v[0] * scale, v[1] * scale, v[2] * scale};
}

// The list must have as many values as the item holds, as nothing checks its length. Bits are only
// added, so several messages can fill one frame.
void setValues(DecodedFrame& f, int id, std::initializer_list<double> values) {
    float* v = f.values + DecodedFrame::offsetOf(id);
    for (double x : values) *v++ = static_cast<float>(x);
    f.items |= 1u << id;
}

// Element 0 at -1: the message's own way to say a field is not measured.
Covariance notMeasured() {
    Covariance c{};
    c[0] = -1;
    return c;
}

}  // namespace

// Keeps nanosec in 0..999999999 for times before the epoch too: -1 ns divides to 0 s and -1 ns,
// which becomes -1 s and 999999999 ns.
Time timeFromNs(std::int64_t ns) {
    std::int64_t sec = ns / 1000000000;
    std::int64_t rest = ns % 1000000000;
    if (rest < 0) {
        rest += 1000000000;
        --sec;
    }
    return {static_cast<std::int32_t>(sec), static_cast<std::uint32_t>(rest)};
}

// Widened before multiplying, since the product does not fit 32 bits.
std::int64_t nsFromTime(const Time& t) { return std::int64_t(t.sec) * 1000000000 + t.nanosec; }

// As out is reused, a message that is built has each of its fields written again. One whose flag
// is false keeps old contents, so check the flag before reading it.
void fromSample(std::int64_t stampNs, const DecodedFrame& f, const MessageOptions& options, SampleMessages& out) {
    const Time stamp = timeFromNs(stampNs);
    out.hasImu = f.has(RATES) || f.has(ACCELERATIONS) || f.has(QUATERNION);
    out.hasMagneticField = f.has(FIELD);
    out.hasFluidPressure = f.has(PRESSURE);
    if (out.hasImu) {
        Imu& m = out.imu;
        m.header.stamp = stamp;
        m.header.frameId = options.frameId;
        if (f.has(QUATERNION)) {
            const float* q = valuesOf(f, QUATERNION);
            m.orientation = {q[0], q[1], q[2], q[3]};
            m.orientationCovariance = Covariance{};
            if (f.has(COVARIANCE)) {
                const float* c = valuesOf(f, COVARIANCE);
                // The item's three values are the diagonal of the row-major 3x3 matrix.
                m.orientationCovariance[0] = c[0];
                m.orientationCovariance[4] = c[1];
                m.orientationCovariance[8] = c[2];
            }
        } else {
            m.orientation = Quaternion{};
            m.orientationCovariance = notMeasured();
        }
        m.angularVelocity = f.has(RATES) ? vectorOf(f, RATES) : Vector3{};
        m.angularVelocityCovariance = f.has(RATES) ? Covariance{} : notMeasured();
        m.linearAcceleration = f.has(ACCELERATIONS) ? vectorOf(f, ACCELERATIONS) : Vector3{};
        m.linearAccelerationCovariance = f.has(ACCELERATIONS) ? Covariance{} : notMeasured();
    }
    if (out.hasMagneticField) {
        MagneticField& m = out.magneticField;
        m.header.stamp = stamp;
        m.header.frameId = options.frameId;
        m.magneticField = vectorOf(f, FIELD, options.magneticScale);
        m.magneticFieldCovariance = Covariance{};
    }
    if (out.hasFluidPressure) {
        FluidPressure& m = out.fluidPressure;
        m.header.stamp = stamp;
        m.header.frameId = options.frameId;
        // For example, 1013.25 hPa becomes 101325 Pa.
        m.fluidPressure = valuesOf(f, PRESSURE)[0] * PASCAL_PER_DEVICE_UNIT;
        m.variance = 0;
    }
}

void toFrame(const Imu& m, DecodedFrame& f) {
    if (m.orientationCovariance[0] != -1) {
        setValues(f, QUATERNION, {m.orientation.x, m.orientation.y, m.orientation.z, m.orientation.w});
        const Covariance& c = m.orientationCovariance;
        // All zeros means unknown, so the frame gets no covariance item.
        if (c != Covariance{}) setValues(f, COVARIANCE, {c[0], c[4], c[8]});
    }
    if (m.angularVelocityCovariance[0] != -1)
        setValues(f, RATES, {m.angularVelocity.x, m.angularVelocity.y, m.angularVelocity.z});
    if (m.linearAccelerationCovariance[0] != -1)
        setValues(f, ACCELERATIONS, {m.linearAcceleration.x, m.linearAcceleration.y, m.linearAcceleration.z});
}

void toFrame(const MagneticField& m, double magneticScale, DecodedFrame& f) {
    // A scale of 0 would divide by zero; the values then pass through unscaled.
    const double s = magneticScale != 0 ? magneticScale : 1.0;
    setValues(f, FIELD, {m.magneticField.x / s, m.magneticField.y / s, m.magneticField.z / s});
}

void toFrame(const FluidPressure& m, DecodedFrame& f) {
    setValues(f, PRESSURE, {m.fluidPressure / PASCAL_PER_DEVICE_UNIT});
}

}  // namespace ros2msg
