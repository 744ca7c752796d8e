// Magnetometer calibration commands: recording on the device, the block download
// and writing the correction.
#include "imu_driver.h"

#include <algorithm>
#include <array>
#include <vector>

#include "imu_protocol.h"

namespace {
using Parameters = MeasurementCache::Parameters;
}  // namespace

// ---------------------------------------------------------------- calibration commands

bool imu::startCalibration() {
    if (commandsAborted()) return false;
    const unsigned char p[1] = {ID_CALIBRATION_START};
    // The same id is the payload, the flag that command() clears before sending and the flag that
    // flagOf() polls; the three must agree, or the exchange could end on a stale flag or miss its
    // answer.
    return command(p, 1, ID_CALIBRATION_START, CAL_START_ATTEMPTS, CAL_START_LISTEN_MS, flagOf(ID_CALIBRATION_START));
}

bool imu::stopCalibration() {
    if (commandsAborted()) return false;
    const unsigned char p[1] = {ID_CALIBRATION_STOP};
    return command(p, 1, ID_CALIBRATION_STOP, CAL_STOP_ATTEMPTS, RESEND_SPACING_MS, flagOf(ID_CALIBRATION_STOP));
}

// 0 stands for an aborted command, for no answer and for a reported size of zero, so a caller
// cannot tell these apart.
unsigned int imu::getCalibrationDataSize() {
    if (commandsAborted()) return 0;
    const unsigned char p[1] = {ID_CALIBRATION_DATA_SIZE};
    if (!command(p, 1, ID_CALIBRATION_DATA_SIZE, CAL_SIZE_ATTEMPTS, RESEND_SPACING_MS,
                 flagOf(ID_CALIBRATION_DATA_SIZE)))
        return 0;
    return cache.parameters().calibrationDataSize;
}

std::vector<float> imu::getCalibrationData(unsigned int first, unsigned int second) {
    if (commandsAborted()) return {};
    // One id byte, then the two numbers as 32-bit values at offsets 1 and 5: 1 + 4 + 4 = 9 bytes.
    unsigned char p[9];
    p[0] = ID_CALIBRATION_DATA;
    imuproto::writeU32(p + 1, first);
    imuproto::writeU32(p + 5, second);
    if (!command(p, 9, ID_CALIBRATION_DATA, CAL_BLOCK_ATTEMPTS, RESEND_SPACING_MS, flagOf(ID_CALIBRATION_DATA)))
        return {};
    const std::vector<float> samples = cache.calibrationSamples();
    const int n = static_cast<int>(samples.size()) - static_cast<int>(samples.size()) % 12;
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (i % 8 < 6) out.push_back(samples[static_cast<std::size_t>(i)]);
    }
    return out;
}

// The pointers must reach 3 and 9 floats. The bias fills bytes 0 to 11; the matrix starts at 12
// and its last float sits at 12 + 4 * 8 = 44, which ends the 48 bytes.
bool imu::calibrationWrite(const float* bias, const float* matrix, int maxSends, int listenMs) {
    unsigned char v[48];
    for (int i = 0; i < 3; ++i) imuproto::writeF32(v + 4 * i, bias[i]);
    for (int i = 0; i < 9; ++i) imuproto::writeF32(v + 12 + 4 * i, matrix[i]);
    return parameterWrite(ID_MAG_CALIBRATION, v, 48, maxSends, listenMs, calibrationEcho(bias, matrix));
}

// The wanted values are copied into the closure, so later checks do not depend on the caller's
// arrays.
std::function<imu::Answer()> imu::calibrationEcho(const float* bias, const float* matrix) {
    std::array<float, 12> want;
    std::copy(bias, bias + 3, want.begin());
    std::copy(matrix, matrix + 9, want.begin() + 3);
    return echoOf(ID_MAG_CALIBRATION, [want](const Parameters& p) {
        // Equality is exact, without a tolerance. A NaN equals nothing, itself included, so an
        // echo holding one is turned down as wrong.
        for (int i = 0; i < 3; ++i)
            if (!(p.magCalBias[static_cast<std::size_t>(i)] == want[static_cast<std::size_t>(i)])) return false;
        for (int i = 0; i < 9; ++i)
            if (!(p.magCalMatrix[static_cast<std::size_t>(i)] == want[static_cast<std::size_t>(3 + i)])) return false;
        return true;
    });
}

// Makes a single send and does not look for an abort first, unlike the variant below.
bool imu::setMagneticFieldCalibrationData_(float* bias, float* matrix) {
    return calibrationWrite(bias, matrix, 1, REPLY_LISTEN_MS);
}

bool imu::setMagneticFieldCalibrationData(float* bias, float* matrix) {
    if (commandsAborted()) return false;
    return calibrationWrite(bias, matrix, MAG_CAL_ATTEMPTS, RESEND_SPACING_MS);
}
