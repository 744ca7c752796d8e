// Magnetometer calibration commands: recording on the device, the block download
// and writing the correction.
#include "ImuDriver.h"

#include <vector>

#include <boost/thread/locks.hpp>

#include "ImuProtocol.h"

namespace {

using Lock = boost::lock_guard<boost::mutex>;

}  // namespace

// ---------------------------------------------------------------- calibration commands

bool imu::sendAndPoll(int replyId, int maxSends, int pollsPerSend, int frameLength) {
    // Sends the frame already in the transmit buffer, then looks for the reply flag every 10 ms. A
    // short write skips the polling but still counts as a send. The caller clears the flag first
    // and must have released dataLock, because flag() takes it.
    for (int send = 1;; ++send) {
        if (writeFrame(frameLength)) {
            for (int poll = 0; poll < pollsPerSend; ++poll) {
                if (flag(replyId)) return true;
                if (!pauseMs(10)) return false;
            }
        }
        if (send >= maxSends || !pauseMs(10)) return false;
    }
}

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
    // About 10 s of polling per send, so a slow start is not asked for twice too soon; twelve
    // sends take about two minutes. A status byte other than 1 leaves the flag down and looks like
    // silence.
    return sendAndPoll(ID_CALIBRATION_START, 12, 999, length);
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
    // The reverse balance to starting: about 100 ms per send, repeated for up to about 100 s.
    return sendAndPoll(ID_CALIBRATION_STOP, 1002, 9, length);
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
    // A result of 0 can mean no reply, an abort or a size of zero reported by the device.
    if (!sendAndPoll(ID_CALIBRATION_DATA_SIZE, 1002, 99, length)) return 0;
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
    if (!sendAndPoll(ID_CALIBRATION_DATA, 102, 9, length)) return {};
    Lock lock(dataLock);
    // Trims to a multiple of twelve floats, then leaves out the last two of every eight. With 27
    // samples n is 24, indexes 6, 7, 14, 15, 22 and 23 are dropped, and 18 values are returned.
    const int n = calibrationSampleCount - calibrationSampleCount % 12;
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (i % 8 < 6) out.push_back(calibrationSamples[i]);
    }
    return out;
}

bool imu::setMagneticFieldCalibrationData_(float* bias, float* matrix) {
    int length;
    {
        Lock lock(dataLock);
        if (!connected) return false;
        unsigned char* p = payloadScratch.get();
        responseFlags[ID_MAG_CALIBRATION] = false;  // see writeParameter
        p[0] = ID_WRITE;
        p[1] = ID_MAG_CALIBRATION;
        // Bias takes payload bytes 2 to 13 and the matrix 14 to 49, which gives the length of 50.
        for (int i = 0; i < 3; ++i) imuproto::writeF32(p + 2 + 4 * i, bias[i]);
        for (int i = 0; i < 9; ++i) imuproto::writeF32(p + 14 + 4 * i, matrix[i]);
        length = buildCommand(p, 50);
    }
    if (!writeFrame(length)) return false;
    if (!waitForResponse(ID_MAG_CALIBRATION, 0)) return false;
    Lock lock(dataLock);
    // The echo must match exactly. A NaN equals nothing, so input holding one uses up the attempts
    // and fails.
    for (int i = 0; i < 3; ++i)
        if (!(magCalBias[i] == bias[i])) return false;
    for (int i = 0; i < 9; ++i)
        if (!(magCalMatrix[i] == matrix[i])) return false;
    return true;
}

bool imu::setMagneticFieldCalibrationData(float* bias, float* matrix) {
    if (!isConnected() || commandsAborted()) return false;
    for (int attempt = 0; attempt < MAG_CAL_ATTEMPTS; ++attempt) {
        if (setMagneticFieldCalibrationData_(bias, matrix)) return true;
        if (!pauseMs(10)) return false;
    }
    return false;
}
