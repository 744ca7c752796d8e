// Magnetometer calibration commands: recording on the device, the block download
// and writing the correction.
#include "imu_driver.h"

#include <algorithm>
#include <array>
#include <vector>

#include <boost/thread/locks.hpp>

#include "imu_protocol.h"

namespace {

using Lock = boost::lock_guard<boost::mutex>;

}  // namespace

// ---------------------------------------------------------------- calibration commands

bool imu::startCalibration() {
    if (commandsAborted()) return false;
    int length;
    {
        Lock lock(dataLock);
        if (!connected) return false;
        responseFlags[ID_CALIBRATION_START] = false;
        payloadScratch[0] = ID_CALIBRATION_START;
        length = buildCommand(payloadScratch.get(), 1);
    }
    return exchange(CAL_START_ATTEMPTS, CAL_START_LISTEN_MS, length, flagOf(ID_CALIBRATION_START));
}

bool imu::stopCalibration() {
    if (commandsAborted()) return false;
    int length;
    {
        Lock lock(dataLock);
        if (!connected) return false;
        responseFlags[ID_CALIBRATION_STOP] = false;
        payloadScratch[0] = ID_CALIBRATION_STOP;
        length = buildCommand(payloadScratch.get(), 1);
    }
    return exchange(CAL_STOP_ATTEMPTS, RESEND_SPACING_MS, length, flagOf(ID_CALIBRATION_STOP));
}

unsigned int imu::getCalibrationDataSize() {
    if (commandsAborted()) return 0;
    int length;
    {
        Lock lock(dataLock);
        if (!connected) return 0;
        responseFlags[ID_CALIBRATION_DATA_SIZE] = false;
        payloadScratch[0] = ID_CALIBRATION_DATA_SIZE;
        length = buildCommand(payloadScratch.get(), 1);
    }
    if (!exchange(CAL_SIZE_ATTEMPTS, RESEND_SPACING_MS, length, flagOf(ID_CALIBRATION_DATA_SIZE))) return 0;
    Lock lock(dataLock);
    return calibrationDataSize;
}

std::vector<float> imu::getCalibrationData(unsigned int first, unsigned int second) {
    if (commandsAborted()) return {};
    int length;
    {
        Lock lock(dataLock);
        if (!connected) return {};
        responseFlags[ID_CALIBRATION_DATA] = false;
        unsigned char* p = payloadScratch.get();
        p[0] = ID_CALIBRATION_DATA;
        imuproto::writeU32(p + 1, first);
        imuproto::writeU32(p + 5, second);
        length = prepareProtocolPacket(txBuffer.get(), imuproto::TYPE_COMMAND, p, 9);
    }
    if (!exchange(CAL_BLOCK_ATTEMPTS, RESEND_SPACING_MS, length, flagOf(ID_CALIBRATION_DATA))) return {};
    Lock lock(dataLock);
    const int n = calibrationSampleCount - calibrationSampleCount % 12;
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (i % 8 < 6) out.push_back(calibrationSamples[i]);
    }
    return out;
}

int imu::buildCalibrationWrite(const float* bias, const float* matrix) {
    unsigned char v[48];
    for (int i = 0; i < 3; ++i) imuproto::writeF32(v + 4 * i, bias[i]);
    for (int i = 0; i < 9; ++i) imuproto::writeF32(v + 12 + 4 * i, matrix[i]);
    return buildParameterWrite(ID_MAG_CALIBRATION, v, 48);
}

std::function<imu::Answer()> imu::calibrationEcho(const float* bias, const float* matrix) {
    std::array<float, 12> want;
    std::copy(bias, bias + 3, want.begin());
    std::copy(matrix, matrix + 9, want.begin() + 3);
    return echoOf(ID_MAG_CALIBRATION, [this, want] {
        for (int i = 0; i < 3; ++i)
            if (!(magCalBias[i] == want[i])) return false;
        for (int i = 0; i < 9; ++i)
            if (!(magCalMatrix[i] == want[3 + i])) return false;
        return true;
    });
}

bool imu::setMagneticFieldCalibrationData_(float* bias, float* matrix) {
    const int length = buildCalibrationWrite(bias, matrix);
    if (length == 0) return false;
    return exchange(1, REPLY_LISTEN_MS, length, calibrationEcho(bias, matrix));
}

bool imu::setMagneticFieldCalibrationData(float* bias, float* matrix) {
    if (!isConnected() || commandsAborted()) return false;
    const int length = buildCalibrationWrite(bias, matrix);
    if (length == 0) return false;
    return exchange(MAG_CAL_ATTEMPTS, RESEND_SPACING_MS, length, calibrationEcho(bias, matrix));
}
