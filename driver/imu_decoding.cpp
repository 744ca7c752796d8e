// Decoding a checked frame into the cache, the recording tap, and the getters.
#include "imu_driver.h"

#include <QDebug>

#include <algorithm>
#include <cstring>
#include <limits>

#include <boost/thread/locks.hpp>

#include "frame_decoder.h"
#include "imu_protocol.h"

namespace {

using Lock = boost::lock_guard<boost::mutex>;

}  // namespace

// ---------------------------------------------------------------- applying decoded frames

bool imu::applyFrame(const unsigned char* frame, int length) {
    const DecodedItems items = decode(frame, length);
    if (items.kind == DecodedItems::Kind::Rejected) return false;
    apply(items);
    return true;
}

void imu::apply(const DecodedItems& d) {
    for (int id = 0; id < ID_COUNT; ++id)
        if (d.has(id)) responseFlags[id] = true;
    if (d.kind == DecodedItems::Kind::Data) {
        if (d.items == 0) return;
        const auto take = [&d](int id, float* dst) {
            if (d.data.has(id))
                std::memcpy(dst, d.data.values + DecodedFrame::offsetOf(id),
                            sizeof(float) * static_cast<std::size_t>(DecodedFrame::countOf(id)));
        };
        take(ID_ANGULAR_RATES, rates);
        take(ID_LINEAR_ACCELERATIONS, accelerations);
        take(ID_QUATERNION, quaternion);
        take(ID_PRESSURE, &pressure);
        take(ID_COVARIANCE, covariances);
        take(ID_EULER_ANGLES, eulerAngles);
        take(ID_MAGNETIC_FIELD, magneticField);
        take(ID_MAGNETIC_FIELD_RAW, magneticFieldRaw);
        if (d.quaternionItems > 0) quaternionSeen = true;
        quaternionCounter += static_cast<std::uint64_t>(d.quaternionItems);
        for (int i = 0; i < d.quaternionItems; ++i)
            emit quaternionUpdated(quaternion[0], quaternion[1], quaternion[2], quaternion[3]);
        if (d.has(ID_MAGNETIC_FIELD))
            emit MagneticFieldUpdated(magneticField[0], magneticField[1], magneticField[2]);
        if (d.has(ID_MAGNETIC_FIELD_RAW))
            emit MagneticFieldRawUpdated(magneticFieldRaw[0], magneticFieldRaw[1], magneticFieldRaw[2]);
        ++frameCounter;
        frameArrived.notify_all();
        if (frameTap && d.data.items != 0) frameTap(d.data);
        return;
    }
    if (d.kind != DecodedItems::Kind::Reply) return;
    if (d.has(ID_BAUD_RATE)) baudRate = d.baudRate;
    if (d.has(ID_DATA_RATE)) dataRate = d.dataRate;
    if (d.has(ID_OUTPUTS)) outputs = d.outputs;
    if (d.has(ID_MAG_CALIBRATION)) {
        std::copy(d.magCalBias.begin(), d.magCalBias.end(), magCalBias);
        std::copy(d.magCalMatrix.begin(), d.magCalMatrix.end(), magCalMatrix);
    }
    if (d.has(ID_VERSIONS)) {
        firmwareVersion = d.firmwareVersion;
        hardwareVersion = d.hardwareVersion;
    }
    if (d.has(ID_SERIAL_NUMBER)) serialNumber = d.serialNumber;
    if (d.has(ID_CALIBRATION_DATA_SIZE)) calibrationDataSize = d.calibrationDataSize;
    if (d.has(ID_ZERO_THRESHOLD)) zeroThreshold = d.zeroThreshold;
    if (d.has(ID_CALIBRATION_DATA)) {
        std::copy(d.calibration.begin(), d.calibration.begin() + d.calibrationFloats, calibrationSamples.get());
        calibrationSampleCount = d.calibrationFloats;
    }
}

void imu::setRecordingTaps(FrameTap newFrameTap, ChunkTap newChunkTap) {
    Lock lock(dataLock);
    frameTap = std::move(newFrameTap);
    chunkTap = std::move(newChunkTap);
}

bool imu::CacheView::operator==(const CacheView& o) const {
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
    Lock lock(dataLock);
    CacheView v;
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
    return quaternionCounter;
}

bool imu::waitForNewFrame(std::uint64_t* seen, int timeoutMs) {
    boost::unique_lock<boost::mutex> lock(dataLock);
    const auto deadline = boost::chrono::steady_clock::now() + boost::chrono::milliseconds(timeoutMs);
    while (frameCounter == *seen) {
        if (frameArrived.wait_until(lock, deadline) == boost::cv_status::timeout) break;
    }
    const bool fresh = frameCounter != *seen;
    *seen = frameCounter;
    return fresh;
}

// ---------------------------------------------------------------- getters

template <int N>
bool imu::copyFresh(int id, const float (&src)[N], float* dst) {
    Lock lock(dataLock);
    if (!connected) return false;
    const bool fresh = responseFlags[id];
    responseFlags[id] = false;
    if (fresh) std::memcpy(dst, src, sizeof(float) * N);
    return fresh;
}

template <typename T>
bool imu::copyFreshValue(int id, const T& src, T* dst) {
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
    return getAltitude_(&v) ? v : std::numeric_limits<float>::infinity();
}

bool imu::getDataRate_(unsigned short* dst) { return copyFreshValue(ID_DATA_RATE, dataRate, dst); }

unsigned short imu::getDataRate() {
    if (!isConnected()) return 0;
    unsigned short v = 0;
    return getDataRate_(&v) ? v : 0;
}

bool imu::getBaudRate_(unsigned int* dst) { return copyFreshValue(ID_BAUD_RATE, baudRate, dst); }

unsigned int imu::getBaudRate() {
    if (!isConnected()) return 0;
    unsigned int v = 0;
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
