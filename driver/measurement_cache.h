#pragma once
// The newest values the device reported: data items, the device's parameters and
// the calibration samples, each item with a flag that says it arrived and has not
// been taken since. Takes decoded frames; knows no port and no command.
//
// Threads: every member may be called from any thread; one lock of its own, held
// only for the copy. waitForNewFrame blocks on it.

#include <array>
#include <cstdint>
#include <vector>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include "decoded_frame.h"
#include "frame_decoder.h"
#include "imu_protocol.h"

class MeasurementCache {
public:
    static constexpr int ID_COUNT = imuproto::ITEM_COUNT;

    // What the device reported in replies.
    struct Parameters {
        std::uint32_t baudRate = 0;
        std::uint16_t dataRate = 0;
        std::uint16_t outputs = 0;
        std::uint16_t firmwareVersion = 0;
        std::uint16_t hardwareVersion = 0;
        std::uint32_t serialNumber = 0;
        std::uint32_t calibrationDataSize = 0;
        float zeroThreshold = 0.f;
        std::array<float, 3> magCalBias{};
        std::array<float, 9> magCalMatrix{};
    };

    MeasurementCache();

    // One checked frame: its values replace the cached ones (of an item repeated in
    // the frame the last stays) and raise their flags. A data frame with items
    // counts as an arrival and wakes waitForNewFrame.
    void apply(const DecodedItems& items);

    // A data item's values (DecodedFrame::countOf(id) floats into dst) when they
    // arrived since they were last taken; the flag is cleared either way.
    bool take(int id, float* dst);
    // The same for a reply item: the parameters as they stand when its flag was set.
    bool takeParameters(int id, Parameters* dst);

    bool flag(int id);  // false for an identifier outside the table
    // Whether status item id came with 0 since it was last asked or cleared; cleared
    // by asking, with the flags by clearFlag(s) and clearReplyFlags.
    bool takeRefusal(int id);
    void clearFlag(int id);
    void clearFlags(const int* ids, int n);
    bool allFlags(const int* ids, int n);
    // Clears the flags of every item that is not a data item, so that an answer to a
    // command given up earlier is never taken for the answer to a later one.
    void clearReplyFlags();

    Parameters parameters();
    // The baud rate in force, without a flag: the speed the host connected at.
    void setBaudRate(std::uint32_t baud);
    // The floats of the last calibration block (whole 3-float groups).
    std::vector<float> calibrationSamples();

    // Whether a quaternion arrived since forgetQuaternion().
    bool quaternionSeen();
    void forgetQuaternion();
    // Quaternion items since construction (several can come between two takes).
    std::uint64_t quaternions();

    // Blocks until a data frame has arrived after the one numbered *seen, or until
    // timeoutMs passes; updates *seen and returns true when a frame came.
    bool waitForNewFrame(std::uint64_t* seen, int timeoutMs);

private:
    boost::mutex lock_;
    boost::condition_variable frameArrived_;
    DecodedFrame values_;  // every kept data item's newest values
    Parameters parameters_;
    std::vector<float> calibration_;
    std::array<bool, ID_COUNT> flags_{};
    std::array<bool, ID_COUNT> refusals_{};
    bool quaternionSeen_ = false;
    std::uint64_t quaternions_ = 0;
    std::uint64_t frames_ = 0;
};
