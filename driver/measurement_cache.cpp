/*
 * Keeps the latest values and parameters decoded from the device, with one lock over values, flags
 * and counters. apply() merges a decoded frame and raises a flag for each item in it; the take
 * calls lower that flag as they read, so an arrival is reported once, to whichever caller comes
 * first. Refusals have flags of their own. Data frames also advance a counter that
 * waitForNewFrame() sleeps on, while replies wake nobody.
 */
#include "measurement_cache.h"

#include <algorithm>
#include <cstring>

#include <boost/chrono.hpp>
#include <boost/thread/locks.hpp>

namespace {

using Lock = boost::lock_guard<boost::mutex>;

// The result is undefined for 0, so the loops test bits before calling it.
int lowestBit(std::uint32_t bits) { return __builtin_ctz(bits); }

bool known(int id) { return id >= 0 && id < MeasurementCache::ID_COUNT; }

// Items hold 1, 3 or 4 floats: copies of a fixed size stay inline, where one of a
// size known only at run time is a call.
void copyFloats(float* dst, const float* src, int n) {
    switch (n) {
    case 1: std::memcpy(dst, src, sizeof(float)); break;
    case 3: std::memcpy(dst, src, 3 * sizeof(float)); break;
    case 4: std::memcpy(dst, src, 4 * sizeof(float)); break;
    default: std::memcpy(dst, src, sizeof(float) * static_cast<std::size_t>(n)); break;
    }
}

void copyItem(const DecodedFrame& from, int id, DecodedFrame& to) {
    const int at = DecodedFrame::offsetOf(id);
    copyFloats(to.values + at, from.values + at, DecodedFrame::countOf(id));
}

}  // namespace

MeasurementCache::MeasurementCache() {
    values_.values[DecodedFrame::offsetOf(imuproto::ITEM_QUATERNION) + 3] = 1.f;  // the identity
    // Reserved up front so that storing up to this many samples does not allocate while the lock
    // is held.
    calibration_.reserve(imuproto::CALIBRATION_FLOATS);
}

void MeasurementCache::apply(const DecodedItems& d) {
    {
        Lock lock(lock_);
        // bits &= bits - 1 drops the lowest set bit, so 0b1010 visits items 1 and 3 and then ends.
        for (std::uint32_t bits = d.items; bits != 0; bits &= bits - 1)
            flags_[static_cast<std::size_t>(lowestBit(bits))] = true;
        for (std::uint32_t bits = d.refused; bits != 0; bits &= bits - 1)
            refusals_[static_cast<std::size_t>(lowestBit(bits))] = true;
        if (d.kind == DecodedItems::Kind::Data) {
            // A data frame without items returns before the counter and the notify, so it does not
            // end a wait.
            if (d.items == 0) return;
            // Samples are copied in order, so a repeated item ends at its last value, while
            // quaternions_ still counts each occurrence.
            for (int k = 0; k < d.samples(); ++k) {
                const DecodedFrame& s = d.sample(k);
                for (std::uint32_t bits = s.items; bits != 0; bits &= bits - 1) copyItem(s, lowestBit(bits), values_);
            }
            if (d.quaternionItems > 0) quaternionSeen_ = true;
            quaternions_ += static_cast<std::uint64_t>(d.quaternionItems);
            ++frames_;
        } else {
            // Flags and refusals are already recorded by now, whatever the kind; only a reply may
            // change the parameters.
            if (d.kind != DecodedItems::Kind::Reply) return;
            Parameters& p = parameters_;
            if (d.has(imuproto::ITEM_BAUD_RATE)) p.baudRate = d.baudRate;
            if (d.has(imuproto::ITEM_DATA_RATE)) p.dataRate = d.dataRate;
            if (d.has(imuproto::ITEM_OUTPUTS)) p.outputs = d.outputs;
            if (d.has(imuproto::ITEM_MAG_CALIBRATION)) {
                p.magCalBias = d.magCalBias;
                p.magCalMatrix = d.magCalMatrix;
            }
            if (d.has(imuproto::ITEM_VERSIONS)) {
                p.firmwareVersion = d.firmwareVersion;
                p.hardwareVersion = d.hardwareVersion;
            }
            if (d.has(imuproto::ITEM_SERIAL_NUMBER)) p.serialNumber = d.serialNumber;
            if (d.has(imuproto::ITEM_CALIBRATION_DATA_SIZE)) p.calibrationDataSize = d.calibrationDataSize;
            if (d.has(imuproto::ITEM_ZERO_THRESHOLD)) p.zeroThreshold = d.zeroThreshold;
            // Replaces the previous block rather than appending; the caller must collect each
            // block before the next reply overwrites it.
            if (d.has(imuproto::ITEM_CALIBRATION_DATA))
                calibration_.assign(d.calibration.begin(), d.calibration.begin() + d.calibrationFloats);
            return;
        }
    }
    // Notified after the lock's scope ends, so a woken waiter need not block on it again.
    frameArrived_.notify_all();
}

bool MeasurementCache::take(int id, float* dst) {
    if (!known(id)) return false;
    Lock lock(lock_);
    const bool fresh = flags_[static_cast<std::size_t>(id)];
    flags_[static_cast<std::size_t>(id)] = false;
    // Without a fresh arrival dst is left untouched.
    if (fresh) {
        const int at = DecodedFrame::offsetOf(id);
        if (at >= 0) copyFloats(dst, values_.values + at, DecodedFrame::countOf(id));
    }
    return fresh;
}

bool MeasurementCache::takeParameters(int id, Parameters* dst) {
    if (!known(id)) return false;
    Lock lock(lock_);
    const bool fresh = flags_[static_cast<std::size_t>(id)];
    flags_[static_cast<std::size_t>(id)] = false;
    // Copies the whole set, though only the flag of id is consumed; the other fields may date from
    // earlier replies.
    if (fresh) *dst = parameters_;
    return fresh;
}

bool MeasurementCache::flag(int id) {
    if (!known(id)) return false;
    Lock lock(lock_);
    return flags_[static_cast<std::size_t>(id)];
}

void MeasurementCache::clearFlag(int id) { clearFlags(&id, 1); }

// Clears the refusal with the flag, so an old refusal cannot answer the next command.
void MeasurementCache::clearFlags(const int* ids, int n) {
    Lock lock(lock_);
    for (int i = 0; i < n; ++i)
        if (known(ids[i])) flags_[static_cast<std::size_t>(ids[i])] = refusals_[static_cast<std::size_t>(ids[i])] = false;
}

bool MeasurementCache::takeRefusal(int id) {
    if (!known(id)) return false;
    Lock lock(lock_);
    const bool refused = refusals_[static_cast<std::size_t>(id)];
    refusals_[static_cast<std::size_t>(id)] = false;
    return refused;
}

// Tests all the flags under one lock and consumes none; an unknown id makes the result false.
bool MeasurementCache::allFlags(const int* ids, int n) {
    Lock lock(lock_);
    for (int i = 0; i < n; ++i)
        if (!known(ids[i]) || !flags_[static_cast<std::size_t>(ids[i])]) return false;
    return true;
}

void MeasurementCache::clearReplyFlags() {
    Lock lock(lock_);
    // Identifiers without a data size are the reply and command ones; unread measurements keep
    // their flags.
    for (int id = 0; id < ID_COUNT; ++id)
        if (imuproto::dataValueSize(id) < 0) flags_[static_cast<std::size_t>(id)] = refusals_[static_cast<std::size_t>(id)] = false;
}

MeasurementCache::Parameters MeasurementCache::parameters() {
    Lock lock(lock_);
    return parameters_;
}

// Stores the speed without raising the item's flag, so it is not reported as an answer from the
// device.
void MeasurementCache::setBaudRate(std::uint32_t baud) {
    Lock lock(lock_);
    parameters_.baudRate = baud;
}

std::vector<float> MeasurementCache::calibrationSamples() {
    Lock lock(lock_);
    return calibration_;
}

bool MeasurementCache::quaternionSeen() {
    Lock lock(lock_);
    return quaternionSeen_;
}

// Resets only the seen mark; the running count stays, so readers that measure a rate are not
// disturbed.
void MeasurementCache::forgetQuaternion() {
    Lock lock(lock_);
    quaternionSeen_ = false;
}

std::uint64_t MeasurementCache::quaternions() {
    Lock lock(lock_);
    return quaternions_;
}

bool MeasurementCache::waitForNewFrame(std::uint64_t* seen, int timeoutMs) {
    boost::unique_lock<boost::mutex> lock(lock_);
    // The deadline is fixed before the loop, so spurious wakeups do not lengthen the wait.
    const auto deadline = boost::chrono::steady_clock::now() + boost::chrono::milliseconds(timeoutMs);
    while (frames_ == *seen) {
        if (frameArrived_.wait_until(lock, deadline) == boost::cv_status::timeout) break;
    }
    // Compared again after a timeout, so a frame that came at the last moment still counts.
    // Several frames are reported as one: with *seen 5 and frames_ 8, it returns true and *seen
    // becomes 8.
    const bool fresh = frames_ != *seen;
    *seen = frames_;
    return fresh;
}
