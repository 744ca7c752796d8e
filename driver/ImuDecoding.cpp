// Decoding a checked frame into the cache, the recording tap, and the getters.
#include "ImuDriver.h"

#include <QDebug>

#include <cstring>
#include <limits>

#include <boost/thread/locks.hpp>

#include "ImuProtocol.h"

namespace {

using Lock = boost::lock_guard<boost::mutex>;


// Bytes of a reply item's value, or -1 when the identifier is not defined there.
// Identifier 20 takes the rest of the frame and is handled by the caller.
int replyValueSize(int id) {
    switch (id) {
    case imu::ID_BAUD_RATE: return 4;
    case imu::ID_DATA_RATE: return 2;
    case imu::ID_OUTPUTS: return 2;
    // Size 1 also marks an item as a status: processPacket raises its flag only when the byte is
    // 1. A new one-byte item would fall under the same rule.
    case imu::ID_FACTORY_RESET:
    case imu::ID_SAVE_SETTINGS:
    case imu::ID_CALIBRATION_START:
    case imu::ID_CALIBRATION_STOP: return 1;
    // Three bias floats and nine matrix floats, 12 + 36 bytes.
    case imu::ID_MAG_CALIBRATION: return 48;
    case imu::ID_VERSIONS: return 4;
    case imu::ID_SERIAL_NUMBER: return 4;
    case imu::ID_CALIBRATION_DATA_SIZE: return 4;
    case imu::ID_ZERO_THRESHOLD: return 4;
    default: return -1;
    }
}

int dataValueSize(int id) {
    switch (id) {
    case imu::ID_ANGULAR_RATES:
    case imu::ID_LINEAR_ACCELERATIONS:
    case imu::ID_COVARIANCE:
    case imu::ID_EULER_ANGLES:
    case imu::ID_MAGNETIC_FIELD:
    case imu::ID_MAGNETIC_FIELD_RAW: return 12;
    case imu::ID_QUATERNION: return 16;
    case imu::ID_PRESSURE: return 4;
    // The size is needed just to step over the value; processPacket stores nothing from it.
    case imu::ID_SKIPPED_ITEM: return 36;
    default: return -1;
    }
}

void readFloats(const unsigned char* src, float* dst, int n) {
    for (int i = 0; i < n; ++i) dst[i] = imuproto::readF32(src + 4 * i);
}

}  // namespace

// ---------------------------------------------------------------- decoder

bool imu::processPacket(const unsigned char* frame, int length) {
    // Takes no lock although it writes the fields that the getters read under dataLock, so the
    // caller has to hold that lock. The signals and frameTap then run under it too, and a directly
    // connected slot or a tap that calls a getter would deadlock.
    if (length < imuproto::OVERHEAD) return false;
    const int L = imuproto::readU16(frame + 2);
    if (L > length || L < imuproto::OVERHEAD) return false;
    // The checksum covers the payload without the four header bytes and its own two. A frame with
    // one quaternion has L = 4 + 1 + 16 + 2 = 23: 17 bytes are summed from offset 4 and compared
    // with the value at offset 21.
    if (imuproto::checksum(frame + 4, L - 6) != imuproto::readU16(frame + L - 2)) return false;

    const unsigned char type = frame[1];
    const int end = L - 2;  // the checksum starts here
    int off = 4;
    bool dataDecoded = false;
    DecodedFrame decoded;
    if (type == imuproto::TYPE_DATA) {
        while (off < end) {
            const int id = frame[off];
            const int size = dataValueSize(id);
            // An unknown identifier has no known size, so just that byte is skipped and the search
            // goes on at the next one.
            if (size < 0) { ++off; continue; }
            // An item cut off by the end of the payload stops the decoding. Items before it stay
            // stored, and the frame still returns true.
            if (off + 1 + size > end) break;
            const unsigned char* v = frame + off + 1;
            switch (id) {
            case ID_ANGULAR_RATES: readFloats(v, rates, 3); break;
            case ID_LINEAR_ACCELERATIONS: readFloats(v, accelerations, 3); break;
            case ID_QUATERNION:
                readFloats(v, quaternion, 4);
                // setBaudRate() takes this as its sign that the device is audible at the current
                // speed.
                quaternionSeen = true;
                ++quaternionCounter;
                break;
            case ID_PRESSURE: readFloats(v, &pressure, 1); break;
            case ID_COVARIANCE: readFloats(v, covariances, 3); break;
            case ID_EULER_ANGLES: readFloats(v, eulerAngles, 3); break;
            case ID_MAGNETIC_FIELD: readFloats(v, magneticField, 3); break;
            case ID_MAGNETIC_FIELD_RAW: readFloats(v, magneticFieldRaw, 3); break;
            default: break;  // 22: skipped
            }
            responseFlags[id] = true;
            dataDecoded = true;
            // The count test also keeps offsetOf() from returning -1 here and limits the shift to
            // identifiers up to 14.
            if (frameTap && DecodedFrame::countOf(id) > 0) {
                decoded.items |= 1u << id;
                readFloats(v, decoded.values + DecodedFrame::offsetOf(id), DecodedFrame::countOf(id));
            }
            // Emitted item by item, before the frame counter moves and before the tap sees the
            // frame.
            if (id == ID_QUATERNION)
                emit quaternionUpdated(quaternion[0], quaternion[1], quaternion[2], quaternion[3]);
            else if (id == ID_MAGNETIC_FIELD)
                emit MagneticFieldUpdated(magneticField[0], magneticField[1], magneticField[2]);
            else if (id == ID_MAGNETIC_FIELD_RAW)
                emit MagneticFieldRawUpdated(magneticFieldRaw[0], magneticFieldRaw[1],
                                             magneticFieldRaw[2]);
            off += 1 + size;
        }
    } else if (type == imuproto::TYPE_REPLY) {
        while (off < end) {
            const int id = frame[off];
            if (id == ID_CALIBRATION_DATA) {
                // Bounds what is written to calibrationSamples. At L = 1026 the values run from
                // offset 5 to 1024, which gives 84 groups of 12 bytes, or 252 floats; the 11 bytes
                // left over are ignored.
                if (L > 1026) break;
                const int groups = (end - (off + 1)) / 12;
                readFloats(frame + off + 1, calibrationSamples.get(), groups * 3);
                calibrationSampleCount = groups * 3;
                responseFlags[id] = true;
                // The block takes the rest of the frame, so no further item can follow it.
                break;
            }
            const int size = replyValueSize(id);
            if (size < 0) { ++off; continue; }
            if (off + 1 + size > end) break;
            const unsigned char* v = frame + off + 1;
            switch (id) {
            case ID_BAUD_RATE: baudRate = imuproto::readU32(v); break;
            case ID_DATA_RATE: dataRate = imuproto::readU16(v); break;
            case ID_OUTPUTS: outputs = imuproto::readU16(v); break;
            case ID_MAG_CALIBRATION:
                readFloats(v, magCalBias, 3);
                readFloats(v + 12, magCalMatrix, 9);
                break;
            case ID_VERSIONS:
                firmwareVersion = imuproto::readU16(v);
                hardwareVersion = imuproto::readU16(v + 2);
                break;
            case ID_SERIAL_NUMBER: serialNumber = imuproto::readU32(v); break;
            case ID_CALIBRATION_DATA_SIZE: calibrationDataSize = imuproto::readU32(v); break;
            case ID_ZERO_THRESHOLD: zeroThreshold = imuproto::readF32(v); break;
            default: break;  // status items
            }
            if (size == 1) {
                // Another status value leaves the flag as it was, so a waiting command sees no
                // answer and sends again.
                if (v[0] == 1) responseFlags[id] = true;
            } else {
                responseFlags[id] = true;
            }
            off += 1 + size;
        }
    }
    if (dataDecoded) {
        // Reply frames do not count, nor do data frames without a recognised item, so
        // waitForNewFrame() sleeps through them.
        ++frameCounter;
        frameArrived.notify_all();
        // A frame holding just the skipped item wakes waiters but is not passed on, because it has
        // no values to record.
        if (frameTap && decoded.items != 0) frameTap(decoded);
    }
    return true;
}

void imu::setRecordingTaps(FrameTap newFrameTap, ChunkTap newChunkTap) {
    // With the decoder under the same lock, both taps change between frames and never in the
    // middle of one.
    Lock lock(dataLock);
    frameTap = std::move(newFrameTap);
    chunkTap = std::move(newChunkTap);
}

bool imu::CacheView::operator==(const CacheView& o) const {
    // Floats are compared by value, so a NaN in either view makes them unequal even when the bytes
    // agree.
    return quaternion == o.quaternion && eulerAngles == o.eulerAngles && pressure == o.pressure &&
           accelerations == o.accelerations && rates == o.rates &&
           magneticField == o.magneticField && magneticFieldRaw == o.magneticFieldRaw &&
           covariances == o.covariances && dataRate == o.dataRate && baudRate == o.baudRate &&
           outputs == o.outputs && firmwareVersion == o.firmwareVersion &&
           hardwareVersion == o.hardwareVersion && serialNumber == o.serialNumber &&
           calibrationSamples == o.calibrationSamples &&
           calibrationDataSize == o.calibrationDataSize && zeroThreshold == o.zeroThreshold &&
           magCalBias == o.magCalBias && magCalMatrix == o.magCalMatrix && flags == o.flags &&
           quaternionSeen == o.quaternionSeen;
}

imu::CacheView imu::cacheViewForTests() {
    // One lock over all the copies gives a snapshot from a single moment. Unlike the getters, it
    // leaves the freshness flags up.
    Lock lock(dataLock);
    CacheView v;
    // The destination sets the number of bytes, so an array in the view must not be longer than
    // its source.
    auto copy = [](const float* src, auto& dst) { std::memcpy(dst.data(), src, sizeof(float) * dst.size()); };
    copy(quaternion, v.quaternion);
    copy(eulerAngles, v.eulerAngles);
    v.pressure = pressure;
    copy(accelerations, v.accelerations);
    copy(rates, v.rates);
    copy(magneticField, v.magneticField);
    copy(magneticFieldRaw, v.magneticFieldRaw);
    copy(covariances, v.covariances);
    v.dataRate = dataRate;
    v.baudRate = baudRate;
    v.outputs = outputs;
    v.firmwareVersion = firmwareVersion;
    v.hardwareVersion = hardwareVersion;
    v.serialNumber = serialNumber;
    // Copies the part filled by the last block, not the whole buffer.
    v.calibrationSamples.assign(calibrationSamples.get(),
                                calibrationSamples.get() + calibrationSampleCount);
    v.calibrationDataSize = calibrationDataSize;
    v.zeroThreshold = zeroThreshold;
    copy(magCalBias, v.magCalBias);
    copy(magCalMatrix, v.magCalMatrix);
    v.flags = responseFlags;
    v.quaternionSeen = quaternionSeen;
    return v;
}

std::uint64_t imu::quaternionsDecoded() {
    Lock lock(dataLock);
    // Counts items decoded and is not reset by reading, so the difference between two calls tells
    // how many came in between.
    return quaternionCounter;
}

bool imu::waitForNewFrame(std::uint64_t* seen, int timeoutMs) {
    boost::unique_lock<boost::mutex> lock(dataLock);
    // Fixed before the loop, so early wakeups do not extend the total wait.
    const auto deadline = boost::chrono::steady_clock::now() + boost::chrono::milliseconds(timeoutMs);
    while (frameCounter == *seen) {
        // After a timeout the counter is still compared once more below, so a frame arriving at
        // the last moment counts.
        if (frameArrived.wait_until(lock, deadline) == boost::cv_status::timeout) break;
    }
    // Missed frames merge into one result: with 5 in *seen and the counter at 8, this returns true
    // at once and stores 8.
    const bool fresh = frameCounter != *seen;
    *seen = frameCounter;
    return fresh;
}

// ---------------------------------------------------------------- getters

template <int N>
bool imu::copyFresh(int id, const float (&src)[N], float* dst) {
    // Reading consumes the value: the flag goes down, and a second call fails until the decoder
    // raises it again. Two readers of one item therefore share its updates, and each update goes
    // to whoever asks first. Without a connection the flag stays as it is, and whenever the result
    // is false dst is left untouched.
    Lock lock(dataLock);
    if (!connected) return false;
    const bool fresh = responseFlags[id];
    responseFlags[id] = false;
    if (fresh) std::memcpy(dst, src, sizeof(float) * N);
    return fresh;
}

template <typename T>
bool imu::copyFreshValue(int id, const T& src, T* dst) {
    // The same rule for single values; test and copy share one lock, so the decoder cannot replace
    // the value in between.
    Lock lock(dataLock);
    if (!connected) return false;
    const bool fresh = responseFlags[id];
    responseFlags[id] = false;
    if (fresh) *dst = src;
    return fresh;
}

template <int N>
std::vector<float> imu::freshVector(bool (imu::*getter)(float*)) {
    float v[N];
    // An empty vector means nothing new since the last read, or no connection; v is read only
    // after the getter has filled it.
    if (!(this->*getter)(v)) return {};
    return std::vector<float>(v, v + N);
}

bool imu::getQuaternion_(float* dst) { return copyFresh(ID_QUATERNION, quaternion, dst); }
std::vector<float> imu::getQuaternion() { return freshVector<4>(&imu::getQuaternion_); }
bool imu::getEuler_(float* dst) { return copyFresh(ID_EULER_ANGLES, eulerAngles, dst); }
std::vector<float> imu::getEuler() { return freshVector<3>(&imu::getEuler_); }
bool imu::getAccelerations_(float* dst) { return copyFresh(ID_LINEAR_ACCELERATIONS, accelerations, dst); }
std::vector<float> imu::getAccelerations() { return freshVector<3>(&imu::getAccelerations_); }
bool imu::getRates_(float* dst) { return copyFresh(ID_ANGULAR_RATES, rates, dst); }
std::vector<float> imu::getRates() { return freshVector<3>(&imu::getRates_); }
bool imu::getMagneticField_(float* dst) { return copyFresh(ID_MAGNETIC_FIELD, magneticField, dst); }
std::vector<float> imu::getMagneticField() { return freshVector<3>(&imu::getMagneticField_); }
bool imu::getMagneticFieldRaw_(float* dst) {
    return copyFresh(ID_MAGNETIC_FIELD_RAW, magneticFieldRaw, dst);
}
std::vector<float> imu::getMagneticFieldRaw() {
    std::vector<float> v = freshVector<3>(&imu::getMagneticFieldRaw_);
    if (!v.empty()) qDebug() << "mag raw" << v[0];
    return v;
}
bool imu::getCovariances_(float* dst) { return copyFresh(ID_COVARIANCE, covariances, dst); }
std::vector<float> imu::getCovariances() { return freshVector<3>(&imu::getCovariances_); }

bool imu::getAltitude_(float* dst) { return copyFreshValue(ID_PRESSURE, pressure, dst); }

float imu::getAltitude() {
    float v;
    // Returns the pressure item as received, without converting it. Infinity stands for no fresh
    // value, since 0 could be a reading.
    return getAltitude_(&v) ? v : std::numeric_limits<float>::infinity();
}

bool imu::getDataRate_(unsigned short* dst) { return copyFreshValue(ID_DATA_RATE, dataRate, dst); }

unsigned short imu::getDataRate() {
    if (!isConnected()) return 0;
    unsigned short v = 0;
    // 0 covers no connection and no unread reply alike, so calling twice after one reply gives the
    // rate and then 0.
    return getDataRate_(&v) ? v : 0;
}

bool imu::getBaudRate_(unsigned int* dst) { return copyFreshValue(ID_BAUD_RATE, baudRate, dst); }

unsigned int imu::getBaudRate() {
    if (!isConnected()) return 0;
    unsigned int v = 0;
    // setBaudRate() ends on this value and so depends on nobody else having read the reply first.
    return getBaudRate_(&v) ? v : 0;
}

bool imu::getOutputs_(unsigned short* dst) { return copyFreshValue(ID_OUTPUTS, outputs, dst); }

unsigned short imu::getOutputs() {
    if (!isConnected()) return 0;
    unsigned short v = 0;
    return getOutputs_(&v) ? v : 0;
}

unsigned short imu::getFirmwareVersion() {
    Lock lock(dataLock);
    // Versions and the serial number ignore the freshness flags, so they can be read repeatedly
    // while connected and do not disturb loadSettings(), which waits on those flags.
    return connected ? firmwareVersion : 0;
}

unsigned short imu::getHardwareVersion() {
    Lock lock(dataLock);
    return connected ? hardwareVersion : 0;
}

unsigned int imu::getSerialNumber() {
    Lock lock(dataLock);
    return connected ? serialNumber : 0;
}
