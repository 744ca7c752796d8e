#pragma once
// Simulated IMU on a pseudo-terminal. Plays the device side of the serial protocol
// with its own small encoder, independent of the host driver's code.
//
// Thread-safety: every public member may be called from any thread while the
// device runs; the device itself runs on one thread of its own between start()
// and stop().

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim_types.h"

namespace imusim {

// What the device keeps in flash (survives restart()).
struct DeviceSettings {
    std::uint32_t baudRate = 115200;
    std::uint16_t dataRate = 100;
    std::uint16_t outputs = 0x0064;  // quaternion, Euler angles, calibrated field
    float zeroThreshold = 0.f;
    std::array<float, 3> magBias{{0.f, 0.f, 0.f}};                    // added to the raw field
    std::array<float, 9> magMatrix{{1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f}};  // wire order
};

struct SimConfig {
    DeviceSettings settings;          // initial settings (also the flash contents)
    DeviceSettings factory;           // what a factory reset restores on restart
    std::uint32_t serialNumber = 0x00BEEF12;
    std::uint16_t firmwareVersion = 0x020A;  // high byte major, low byte minor
    std::uint16_t hardwareVersion = 0x0103;
    // Raw field = softIron * (world field rotated into the body) + hardIron + noise.
    Vec3 hardIron{{120.0, -45.0, 30.0}};
    Mat3 softIron{{1.10, 0.05, 0.00, 0.05, 0.95, 0.02, 0.00, 0.02, 1.02}};
    double fieldRadius = 480.0;   // magnitude of the world field before soft iron
    double fieldNoise = 0.0;      // standard deviation per axis, raw units
    NoiseDensity gyroNoise;       // rad/s/sqrt(Hz), rad/s^2/sqrt(Hz)
    NoiseDensity accelNoise;      // m/s^2/sqrt(Hz), m/s^3/sqrt(Hz)
    std::uint32_t seed = 1;
    std::string linkPath;         // when set, a symlink to the slave is made there
};

// Fault knobs. Fractions are 0..1.
struct Faults {
    double dropFraction = 0.0;      // data frames silently not sent
    double corruptFraction = 0.0;   // data frames sent with one byte flipped
    int replyLatencyMs = 0;         // delay before every reply
    bool quaternionMissing = false; // never put the quaternion item into data frames
    int corruptNextFrames = 0;      // this many of the next data frames sent with one byte flipped;
                                    // counts down as they go (faults() shows what is left)
    int replyLatencyMaxMs = 0;      // when above replyLatencyMs: each reply's delay is drawn
                                    // uniformly from replyLatencyMs..replyLatencyMaxMs
    bool oneCommandAtATime = false; // commands heard while a reply waits are ignored
                                    // (received() still lists them)
    double corruptLengthFraction = 0.0;  // data frames sent with a length byte changed
    int longLengthNextFrames = 0;   // this many of the next data frames claim 3,840 bytes more
                                    // than they hold (high length byte + 15), the checksum left
                                    // as it was; counts down as they go
};

class DeviceSim {
public:
    explicit DeviceSim(SimConfig config = {});
    ~DeviceSim();  // stops

    DeviceSim(const DeviceSim&) = delete;
    DeviceSim& operator=(const DeviceSim&) = delete;

    // Opens the pseudo-terminal and starts streaming; false when no pty (or the link)
    // could be made. stop() closes it and removes the link.
    bool start();
    void stop();
    std::string slavePath() const;  // e.g. /dev/pts/7
    std::string linkPath() const;   // config.linkPath, or empty

    // --- live settings (what is in force now, not what is in flash)
    DeviceSettings current() const;
    DeviceSettings flash() const;
    void setBaudRate(std::uint32_t baud);     // the device's own line speed
    void setDataRate(std::uint16_t hz);
    void setOutputs(std::uint16_t mask);
    bool factoryResetPending() const;
    // Power cycle: settings come back from flash (or factory, when a reset is pending;
    // the factory settings are then also written to flash), the device's speed
    // becomes the restored one, and recording and recorded samples are lost.
    void restart();

    // --- orientation: by default a smooth known trajectory (trajectoryPose(t));
    // setPose fixes it until followTrajectory() is called.
    void setPose(Pose pose);
    void followTrajectory();
    static Pose trajectoryPose(double seconds);
    Pose currentPose() const;  // the fixed pose, or the trajectory now
    // Fixed values for the other streamed items (defaults are plausible and known).
    void setPressure(float hpa);
    void setQuaternionOverride(bool on, std::array<float, 4> xyzw = {{0, 0, 0, 1}});

    // --- magnetometer model
    void setHardIron(Vec3 bias);
    void setSoftIron(Mat3 m);
    void setFieldNoise(double sigma);
    // --- gyro and accelerometer noise (added to the rates and the specific force)
    void setImuNoise(NoiseDensity gyro, NoiseDensity accel);

    // The raw field for a pose with the current model and no noise.
    Vec3 rawFieldFor(Pose pose) const;
    // Calibrated output for a raw reading with the correction in force:
    // matrix (wire order, column-major 3x3) * (raw + bias).
    std::array<float, 3> calibratedFieldFor(const Vec3& raw) const;

    // --- device-side recording (start/stop calibration commands); tests may also
    // put samples in directly.
    void setRecordedSamples(std::vector<std::array<float, 3>> samples);
    std::vector<std::array<float, 3>> recordedSamples() const;
    bool recording() const;
    // When non-zero, the size command answers this many bytes instead of the real size.
    void setReportedDataSize(std::uint32_t bytes);
    // The n-th block request (0-based, counted from now) gets no reply.
    void failBlockRequest(int n);

    // --- fault knobs
    void setFaults(Faults f);
    Faults faults() const;
    // Per command code (13 write is further keyed by parameter id, see below):
    void setNoReply(int code, bool on);      // ignore the command (not carried out either)
    void setStatusZero(int code, bool on);   // answer status commands with 0, not carried out
    void setWrongEcho(int code, bool on);    // echo a different value
    // Write commands are keyed by their parameter id: 7 baud, 8 data rate, 9 outputs,
    // 15 magnetometer calibration, 23 zero threshold. Other commands by their code.
    // Wrong echoes: data rate + 1, outputs with bit 15 flipped, zero threshold + 1,
    // calibration with the first bias value one float step higher (the value in
    // force is the one written); 21 reports one block more than recorded.
    void unplug();                    // closes the master: the host sees a hang-up
    void unplugAfterMs(int ms);
    bool unplugged() const;

    // --- observation
    struct Received {
        std::vector<std::uint8_t> frame;  // the whole command frame as received
        double atSeconds;                 // since start()
        std::uint32_t hostBaud;           // line speed the host had set
    };
    std::vector<Received> received() const;  // valid command frames, in order
    void clearReceived();
    int countCommands(int code, int paramId = -1) const;  // paramId for code 13
    std::uint64_t dataFramesSent() const;
    std::uint64_t dataFramesDropped() const;  // withheld by the drop fault
    std::uint64_t dataFramesCorrupted() const;  // sent damaged (a payload, checksum or length byte)
    // Keeps a copy of every data frame queued for the host from now on (until
    // switched off), so a test can compare what arrived with what was sent.
    void keepSentFrames(bool on);
    std::vector<std::vector<std::uint8_t>> sentDataFrames() const;
    std::uint64_t bytesSent() const;
    // The most the line could have carried since start() at 10 bits a byte,
    // counted by the device while its line was up; bytesSent() never exceeds it
    // (except in a flood).
    std::uint64_t lineCapacityBytes() const;
    // Data frames skipped because the line had not yet sent the ones before: the
    // device falls behind its data rate when the line is too slow for it.
    std::uint64_t dataFramesBehind() const;
    std::uint64_t noiseBytesReceived() const;  // bytes that came at a wrong host speed
    std::uint32_t hostBaud() const;   // what the host's side is set to right now
    // Floods the line with data frames as fast as the pty takes them (benchmarks).
    void setFlood(bool on);

    // --- lockstep with a host whose clock steps through its pauses
    // Reply latency counted on this clock (milliseconds) in place of the steady
    // one; empty restores the steady clock. Set it while no reply waits.
    void setReplyClock(std::function<std::int64_t()> nowMs);
    // When the earliest reply held back by the latency is due on that clock; -1
    // when none waits (or no reply clock is set).
    std::int64_t nextReplyDueMs() const;
    // Bytes queued for the host that the line has not sent yet.
    std::size_t bytesUnsent() const;
    // Bytes the host wrote that the device has not read yet.
    std::size_t inputUnread() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Shared with tests: the layout of recorded samples in the block download.
// The size command reports (recorded samples / 6, rounded down) * 128 bytes.
// A block request's first field is a byte offset; block k = offset / 128 carries
// samples 6k .. 6k+5, and its reply item 20 holds exactly 24 floats: three records
// of [x y z x y z pad pad] (pads 0). Samples past the recording read as zeros. The
// second field is not used. The host's extraction (indices i % 8 in 0..5) yields
// the six samples in order.
constexpr int SAMPLES_PER_BLOCK = 6;
constexpr int BLOCK_BYTES = 128;

}  // namespace imusim
