// Decoding a checked frame into the cache, the signals and the recording tap, and
// the getters.
#include "imu_driver.h"

#include <QDebug>

#include <limits>

#include <boost/thread/locks.hpp>

#include "frame_decoder.h"

namespace {

using Lock = boost::lock_guard<boost::mutex>;

}  // namespace

// ---------------------------------------------------------------- applying decoded frames

bool imu::applyFrame(const unsigned char* frame, int length) {
    const DecodedItems items = decode(frame, length);
    // A rejected frame stops here, before the cache, the signals or the tap see anything of it.
    if (items.kind == DecodedItems::Kind::Rejected) return false;
    apply(items);
    return true;
}

// Each sample of the frame is emitted and tapped with its own values; the cache
// keeps the last.
void imu::apply(const DecodedItems& d) {
    // The cache is filled before the signals go out. deliver() holds dataLock around all of this,
    // and that mutex is not recursive: a directly connected slot or a tap that calls a getter
    // taking dataLock would block on itself.
    cache.apply(d);
    if (d.kind != DecodedItems::Kind::Data) return;
    for (int k = 0; k < d.samples(); ++k) {
        const DecodedFrame& s = d.sample(k);
        // Gives a pointer into the values of this sample, to be used only after has() has
        // confirmed the item.
        const auto at = [&s](int id) { return s.values + DecodedFrame::offsetOf(id); };
        if (s.has(ID_QUATERNION)) {
            const float* q = at(ID_QUATERNION);
            emit quaternionUpdated(q[0], q[1], q[2], q[3]);
        }
        if (s.has(ID_MAGNETIC_FIELD)) {
            const float* m = at(ID_MAGNETIC_FIELD);
            emit MagneticFieldUpdated(m[0], m[1], m[2]);
        }
        if (s.has(ID_MAGNETIC_FIELD_RAW)) {
            const float* m = at(ID_MAGNETIC_FIELD_RAW);
            emit MagneticFieldRawUpdated(m[0], m[1], m[2]);
        }
        // The tap gets every sample, including those that hold none of the three items signalled
        // above.
        if (frameTap) frameTap(s);
    }
}

void imu::setRecordingTaps(FrameTap newFrameTap, ChunkTap newChunkTap) {
    // Both taps are called under dataLock, so once this returns the old ones are no longer
    // running. For the same reason a tap must not call this itself.
    Lock lock(dataLock);
    frameTap = std::move(newFrameTap);
    chunkTap = std::move(newChunkTap);
}

std::uint64_t imu::quaternionsDecoded() { return cache.quaternions(); }

// Does not take dataLock, and a caller must not hold it either: deliver() needs it to bring in the
// frame being waited for.
bool imu::waitForNewFrame(std::uint64_t* seen, int timeoutMs) { return cache.waitForNewFrame(seen, timeoutMs); }

// ---------------------------------------------------------------- getters

bool imu::takeFresh(int id, float* dst) {
    Lock lock(dataLock);
    // The connection is tested first, so while disconnected the cache is not asked and dst stays
    // as it was.
    return connected && cache.take(id, dst);
}

bool imu::takeFreshParameters(int id, MeasurementCache::Parameters* dst) {
    Lock lock(dataLock);
    return connected && cache.takeParameters(id, dst);
}

// N must match the number of floats the getter writes, since it gets a bare pointer to v and
// cannot check the room. An empty vector means there was no value to take.
template <int N>
std::vector<float> imu::freshVector(bool (imu::*getter)(float*)) {
    float v[N];
    if (!(this->*getter)(v)) return {};
    return std::vector<float>(v, v + N);
}

bool imu::getQuaternion_(float* dst) { return takeFresh(ID_QUATERNION, dst); }
std::vector<float> imu::getQuaternion() { return freshVector<4>(&imu::getQuaternion_); }
bool imu::getEuler_(float* dst) { return takeFresh(ID_EULER_ANGLES, dst); }
std::vector<float> imu::getEuler() { return freshVector<3>(&imu::getEuler_); }
bool imu::getAccelerations_(float* dst) { return takeFresh(ID_LINEAR_ACCELERATIONS, dst); }
std::vector<float> imu::getAccelerations() { return freshVector<3>(&imu::getAccelerations_); }
bool imu::getRates_(float* dst) { return takeFresh(ID_ANGULAR_RATES, dst); }
std::vector<float> imu::getRates() { return freshVector<3>(&imu::getRates_); }
bool imu::getMagneticField_(float* dst) { return takeFresh(ID_MAGNETIC_FIELD, dst); }
std::vector<float> imu::getMagneticField() { return freshVector<3>(&imu::getMagneticField_); }
bool imu::getMagneticFieldRaw_(float* dst) { return takeFresh(ID_MAGNETIC_FIELD_RAW, dst); }
std::vector<float> imu::getMagneticFieldRaw() {
    std::vector<float> v = freshVector<3>(&imu::getMagneticFieldRaw_);
    // The vector is empty when nothing was taken, so v[0] may be read only after this test.
    if (!v.empty()) qDebug() << "mag raw" << v[0];
    return v;
}
bool imu::getCovariances_(float* dst) { return takeFresh(ID_COVARIANCE, dst); }
std::vector<float> imu::getCovariances() { return freshVector<3>(&imu::getCovariances_); }

bool imu::getAltitude_(float* dst) { return takeFresh(ID_PRESSURE, dst); }

// Infinity marks a missing reading, which leaves 0 free as a real value. v starts unset and is
// read only when the getter returned true.
float imu::getAltitude() {
    float v;
    return getAltitude_(&v) ? v : std::numeric_limits<float>::infinity();
}

bool imu::getDataRate_(unsigned short* dst) {
    MeasurementCache::Parameters p;
    if (!takeFreshParameters(ID_DATA_RATE, &p)) return false;
    *dst = p.dataRate;
    return true;
}

unsigned short imu::getDataRate() {
    // isConnected() releases dataLock before getDataRate_() takes it again. The link may drop in
    // between, but takeFreshParameters() tests it once more and the result is then 0.
    if (!isConnected()) return 0;
    unsigned short v = 0;
    return getDataRate_(&v) ? v : 0;
}

bool imu::getBaudRate_(unsigned int* dst) {
    MeasurementCache::Parameters p;
    if (!takeFreshParameters(ID_BAUD_RATE, &p)) return false;
    *dst = p.baudRate;
    return true;
}

// setBaudRate() takes a nonzero result as its success. This is the rate held in the cache's
// parameters, while getLineBaudRate() gives the speed the port was opened at.
unsigned int imu::getBaudRate() {
    if (!isConnected()) return 0;
    unsigned int v = 0;
    return getBaudRate_(&v) ? v : 0;
}

bool imu::getOutputs_(unsigned short* dst) {
    MeasurementCache::Parameters p;
    if (!takeFreshParameters(ID_OUTPUTS, &p)) return false;
    *dst = p.outputs;
    return true;
}

// 0 is ambiguous here: it may be a mask without any bit set, a closed link or no value to take.
// getOutputs_() tells the first from the others.
unsigned short imu::getOutputs() {
    if (!isConnected()) return 0;
    unsigned short v = 0;
    return getOutputs_(&v) ? v : 0;
}

unsigned short imu::getFirmwareVersion() {
    Lock lock(dataLock);
    // Read straight from the cached parameters rather than through takeFreshParameters(), so
    // repeated calls can return the same value; 0 when disconnected. The next two getters work
    // alike.
    return connected ? cache.parameters().firmwareVersion : 0;
}

unsigned short imu::getHardwareVersion() {
    Lock lock(dataLock);
    return connected ? cache.parameters().hardwareVersion : 0;
}

unsigned int imu::getSerialNumber() {
    Lock lock(dataLock);
    return connected ? cache.parameters().serialNumber : 0;
}
