/*
 * Drives an IMU over a serial port: a chain of asynchronous reads feeds a byte-wise receiver,
 * whole frames are decoded into cached values, and commands are framed, written and confirmed
 * through the same cache. One flag per item id links the two sides: the decoder sets it, getters
 * consume it, and command code clears it before sending and then polls it. dataLock guards the
 * cache and connection state, portLock the port; where both are held, dataLock is taken first.
 * portGeneration changes whenever a connection begins or ends, so late reads can be told from
 * current ones. Call start() before commands that wait for answers.
 */
#include "ImuDriver.h"

#include <QDebug>

#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>

#include <boost/asio/buffer.hpp>
#include <boost/asio/placeholders.hpp>
#include <boost/make_shared.hpp>
#include <boost/asio/post.hpp>
#include <boost/bind/bind.hpp>
#include <boost/system/system_error.hpp>
#include <boost/thread/locks.hpp>

#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>

#include "ImuProtocol.h"
#include "port_errors.h"

namespace {

using Lock = boost::lock_guard<boost::mutex>;

// Unlike pauseMs, this wait is not cut short by cancelCommands() or the command deadline.
void sleepMs(int ms) { boost::this_thread::sleep_for(boost::chrono::milliseconds(ms)); }

// Names show in top, gdb and /proc/self/task/*/comm (the benchmarks find the I/O thread so).
void nameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }

// Bytes of a reply item's value, or -1 when the identifier is not defined there.
// Identifier 20 takes the rest of the frame and is handled by the caller.
int replyValueSize(int id) {
    switch (id) {
    case imu::ID_BAUD_RATE: return 4;
    case imu::ID_DATA_RATE: return 2;
    case imu::ID_OUTPUTS: return 2;
    case imu::ID_FACTORY_RESET:
    case imu::ID_SAVE_SETTINGS:
    case imu::ID_CALIBRATION_START:
    case imu::ID_CALIBRATION_STOP: return 1;
    case imu::ID_MAG_CALIBRATION: return 48;
    case imu::ID_VERSIONS: return 4;
    case imu::ID_SERIAL_NUMBER: return 4;
    case imu::ID_CALIBRATION_DATA_SIZE: return 4;
    case imu::ID_ZERO_THRESHOLD: return 4;
    default: return -1;
    }
}

// Bytes of a data item's value, or -1 for an unknown identifier. The sizes must agree with the
// float counts decoded in processPacket: 12 bytes are three floats, 16 are four.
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
    case imu::ID_SKIPPED_ITEM: return 36;
    default: return -1;
    }
}

// Reads 4 * n bytes from src without any check, so the caller must have compared the item's size
// with the end of the frame first.
void readFloats(const unsigned char* src, float* dst, int n) {
    for (int i = 0; i < n; ++i) dst[i] = imuproto::readF32(src + 4 * i);
}

}  // namespace

// Members are initialised in declaration order, so ioContext has to be declared ahead of the port,
// the timer and the work guard built on it. The guard keeps ioContext.run() from returning while
// no read is pending, for example between a disconnect and the next connect.
imu::imu(QObject* parent)
    : QObject(parent),
      port(std::make_shared<boost::asio::serial_port>(ioContext)),
      calibrationSamples(new float[CAL_BUFFER_SIZE]()),
      txBuffer(new unsigned char[TX_BUFFER_SIZE]()),
      payloadScratch(new unsigned char[RX_BUFFER_SIZE]()),
      readBuffer(new unsigned char[RX_BUFFER_SIZE]()),
      retryTimer(ioContext),
      ioWork(boost::asio::make_work_guard(ioContext)) {}

imu::~imu() {
    // A running read chain holds a shared reference, so reaching here means the
    // threads were never started or stop() has ended them.
    boost::system::error_code ignored;
    // The error_code form does not throw, which matters in a destructor.
    port->close(ignored);
}

// Returns the length of the finished frame, which callers hand to writeFrame. The one-byte
// payloadLength caps a payload at 255 bytes.
int imu::prepareProtocolPacket(unsigned char* dst, unsigned char type,
                               const unsigned char* payload, unsigned char payloadLength) {
    return imuproto::buildFrame(dst, type, payload, payloadLength);
}

// ---------------------------------------------------------------- threads

void imu::start() {
    // The object must already be owned by a boost::shared_ptr, because loop() calls
    // shared_from_this().
    workerThread = boost::make_shared<boost::thread>(boost::bind(&imu::loop, this));
}

void imu::loop() {
    nameThisThread("imu-worker");
    // Keeps the object alive until the worker ends; the I/O thread holds a reference of its own
    // through its lambda.
    boost::shared_ptr<imu> self = shared_from_this();
    {
        boost::lock_guard<boost::mutex> guard(portLock);
        // The first link of the read chain. If the port is still closed this read fails,
        // readHandler marks the chain idle, and connect() arms it again.
        armRead();
    }
    ioThread = boost::thread([self] {
        nameThisThread("imu-io");
        self->ioContext.run();
    });
    try {
        // The worker has nothing left to do but wait; sleep_for is an interruption point, so
        // interrupt() from stop() ends the loop by exception.
        for (;;) boost::this_thread::sleep_for(boost::chrono::milliseconds(100));
    } catch (const boost::thread_interrupted&) {
    }
}

void imu::stop() {
    if (stopped) return;
    stopped = true;
    if (workerThread) {
        workerThread->interrupt();
        // Joined before ioThread is touched, because loop() assigns ioThread: once the worker has
        // ended, that assignment is complete. A call from the worker itself skips the join, which
        // would otherwise wait on its own thread.
        if (workerThread->get_id() != boost::this_thread::get_id()) workerThread->join();
    }
    // Let the chain run out: cancel the pending read or pause, and do not re-arm.
    stopping = true;
    // Posted so that the cancelling runs on the I/O thread, between handlers. Dropping the work
    // guard lets run() return once the cancelled read and timer have completed.
    boost::asio::post(ioContext, [this] {
        boost::lock_guard<boost::mutex> guard(portLock);
        boost::system::error_code ignored;
        port->cancel(ignored);
        retryTimer.cancel();
        ioWork.reset();
    });
    if (ioThread.joinable() && ioThread.get_id() != boost::this_thread::get_id()) ioThread.join();
    // Also ends run() when stop() was called on the I/O thread, where the join above is skipped.
    ioContext.stop();
}

void imu::spin() {
    // Blocks until stop() ends the worker; returns at once if start() was never called.
    if (workerThread) workerThread->join();
}

// Called with portLock held.
void imu::armRead() {
    // Stamps the read with the connection it belongs to. readHandler and closeLostPort compare
    // this stamp with portGeneration to spot a completion from an earlier connection.
    readGeneration = portGeneration;
    port->async_read_some(boost::asio::buffer(readBuffer.get(), RX_BUFFER_SIZE),
                          boost::bind(&imu::readHandler, shared_from_this(),
                                      boost::asio::placeholders::error,
                                      boost::asio::placeholders::bytes_transferred));
}

// Runs on the I/O thread for each completed read. Each path either arms one more read, starts the
// retry timer, marks the chain idle or ends it for stop(), so two reads never share readBuffer.
void imu::readHandler(const boost::system::error_code& error, std::size_t bytes) {
    readCompletionCount.fetch_add(1, std::memory_order_relaxed);
    if (!error && bytes > 0) {
        {
            Lock lock(dataLock);
            // The tap gets the raw chunk before its frames are decoded, and runs under dataLock,
            // so it must not call methods that take that lock.
            if (chunkTap) chunkTap(readBuffer.get(), bytes);
        }
        // Whatever arrived goes through the byte-wise state machine in order. Each
        // frame is checked against the port generation under the data lock it is
        // decoded under, so no disconnect/connect can fall between the check and
        // the decoding: bytes read on an earlier connection are dropped, never
        // decoded as the new connection's.
        const std::uint64_t malformedBefore = receiver.malformed();
        std::uint64_t good = 0, bad = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            // push() reports true when a byte completes a frame; a frame split over several reads
            // carries on in the receiver's state.
            if (!receiver.push(readBuffer[i])) continue;
            Lock lock(dataLock);
            bool current;
            {
                boost::lock_guard<boost::mutex> guard(portLock);
                current = readGeneration == portGeneration;
            }
            if (!current) {
                // The rest of the chunk came from the same earlier connection, so it is dropped
                // along with any partial frame.
                receiver.reset();
                break;
            }
            ++(processPacket(receiver.frame(), receiver.length()) ? good : bad);
        }
        bad += receiver.malformed() - malformedBefore;
        linkBytes.fetch_add(bytes, std::memory_order_relaxed);
        if (good) linkFrames.fetch_add(good, std::memory_order_relaxed);
        if (bad) linkDropped.fetch_add(bad, std::memory_order_relaxed);
    } else {
        // After a failed read the next bytes need not continue the old frame, so the partial one
        // is discarded.
        receiver.reset();
    }
    if (stopping) return;
    if (error || bytes == 0) {
        // closeLostPort refuses a read stamped with an earlier generation, so a late error cannot
        // close a newer connection. On success it has marked the chain idle, hence the return
        // without re-arming. The signal is emitted with no lock held, so a slot may call back into
        // the driver.
        if (porterrors::readMeansDeviceGone(error) && closeLostPort(true)) {
            emit deviceLost(QString::fromLocal8Bit(error.message().c_str()));
            return;
        }
        // A closed port waits for connect() to arm the next read; an open one that
        // failed for another reason is tried again after a pause.
        {
            boost::lock_guard<boost::mutex> guard(portLock);
            if (!port->is_open()) {
                readChainIdle = true;
                return;
            }
        }
        // The captured reference keeps the object alive until the timer fires or is cancelled.
        auto self = shared_from_this();
        retryTimer.expires_after(std::chrono::milliseconds(10));
        // The timer's error code can be ignored: stop() is what cancels it, and it sets stopping
        // first.
        retryTimer.async_wait([self](const boost::system::error_code&) {
            if (self->stopping) return;
            boost::lock_guard<boost::mutex> guard(self->portLock);
            if (self->port->is_open())
                self->armRead();
            else
                self->readChainIdle = true;
        });
        return;
    }
    boost::lock_guard<boost::mutex> guard(portLock);
    // A read that completed just before a disconnect can get here after the next
    // connect without any error: the cut frame must still be abandoned.
    if (readGeneration != portGeneration) receiver.reset();
    // Armed only after the whole chunk has been decoded, since the new read writes into the same
    // readBuffer.
    armRead();
}

// ---------------------------------------------------------------- port

bool imu::connect(std::string portPath, int baud, int /*dataBits*/, int /*parity*/,
                  int /*stopBits*/) {
    // Held throughout, so decoding and getters see either no connection or a complete one. An
    // existing connection is kept as it is, and the arguments are then ignored, even with another
    // path or speed.
    Lock lock(dataLock);
    if (connected) return true;
    // setBaudRate relies on this reset: a quaternion seen afterwards proves the device was heard
    // on this connection.
    quaternionSeen = false;
    linkBytes.store(0, std::memory_order_relaxed);
    linkFrames.store(0, std::memory_order_relaxed);
    linkDropped.store(0, std::memory_order_relaxed);
    portName = portPath;
    baudRate = static_cast<std::uint32_t>(baud);
    boost::lock_guard<boost::mutex> guard(portLock);
    // A failed open leaves connected false, so a later call can simply try again.
    port->open(portPath);  // throws "open: ..."
    try {
        port->set_option(boost::asio::serial_port_base::baud_rate(static_cast<unsigned>(baud)));
    } catch (...) {
        boost::system::error_code ignored;
        // Without this close the port would stay open while connected is false, and the next open
        // would fail.
        port->close(ignored);
        throw;
    }
    // Bytes queued before this open belong to an earlier connection or speed.
    ::tcflush(port->native_handle(), TCIFLUSH);
    connected = true;
    lineBaud = static_cast<std::uint32_t>(baud);
    // A read armed while the port was closed fails on its own, not on this connection.
    ++portGeneration;
    // Arms a read only when the chain has stopped. If an older read or the retry timer is still
    // outstanding, its handler finds the port open and continues the chain; arming here too would
    // start a second one.
    if (readChainIdle && !stopping) {
        readChainIdle = false;
        armRead();
    }
    return true;
}

// Ends the connection after an I/O error and tells whether this call did it. When reader and
// writer both notice the loss, one of them gets true, so deviceLost is emitted once per
// connection. Takes both locks, so the caller must hold neither.
bool imu::closeLostPort(bool fromRead) {
    Lock lock(dataLock);
    if (!connected) return false;
    boost::lock_guard<boost::mutex> guard(portLock);
    // The failed read belonged to an earlier connection; the present one is left open.
    if (fromRead && readGeneration != portGeneration) return false;
    connected = false;
    lineBaud = 0;
    ++portGeneration;
    boost::system::error_code ignored;
    port->close(ignored);
    // After a write error the chain is not idle yet: closing the port makes the pending read
    // complete with an error, and readHandler then marks it.
    if (fromRead) readChainIdle = true;  // the failed read is the last one
    return true;
}

imu::LinkStats imu::linkStats() const {
    // The three counters are loaded one by one without a lock, so a snapshot taken during traffic
    // can pair newer bytes with older frames. connect() sets them back to zero.
    LinkStats s;
    s.bytes = linkBytes.load(std::memory_order_relaxed);
    s.frames = linkFrames.load(std::memory_order_relaxed);
    s.dropped = linkDropped.load(std::memory_order_relaxed);
    return s;
}

bool imu::disconnect() {
    Lock lock(dataLock);
    if (!connected) return true;
    // The state is changed before the close, which may throw, so the object counts as disconnected
    // either way.
    connected = false;
    lineBaud = 0;
    boost::lock_guard<boost::mutex> guard(portLock);
    ++portGeneration;
    port->close();  // releases the descriptor even when it throws "close: ..."
    return true;
}

int imu::readNBytes(int n, unsigned char* buffer) {
    Lock lock(dataLock);
    // Zero means not connected or nothing asked for. Otherwise read_some may deliver fewer than n
    // bytes, and it throws on a port error.
    if (!connected || n == 0) return 0;
    boost::lock_guard<boost::mutex> guard(portLock);
    return static_cast<int>(port->read_some(boost::asio::buffer(buffer, static_cast<std::size_t>(n))));
}

// Polls the kernel's input queue every millisecond without taking any bytes from it. It also
// returns when the port is closed or the query fails, so returning does not prove that n bytes are
// there.
void imu::waitForNBytes(int n) {
    for (;;) {
        int queued = 0;
        {
            // The descriptor must not be closed (and its number reused) under the query.
            boost::lock_guard<boost::mutex> guard(portLock);
            if (!port->is_open()) return;
            if (::ioctl(port->native_handle(), FIONREAD, &queued) < 0) return;
        }
        if (queued >= n) return;
        sleepMs(1);
    }
}

bool imu::setSyncEnabled(bool) {
    Lock lock(dataLock);
    return connected;
}

bool imu::isSyncEnabled() {
    Lock lock(dataLock);
    return connected && syncEnabled;
}

bool imu::isConnected() {
    Lock lock(dataLock);
    return connected;
}

std::string imu::getPortName() {
    Lock lock(dataLock);
    return portName;
}

unsigned int imu::getLineBaudRate() {
    Lock lock(dataLock);
    return lineBaud;
}

// ---------------------------------------------------------------- decoder

bool imu::processPacket(const unsigned char* frame, int length) {
    if (length < imuproto::OVERHEAD) return false;
    const int L = imuproto::readU16(frame + 2);
    if (L > length || L < imuproto::OVERHEAD) return false;
    // The checksum covers everything between the four header bytes and the checksum itself. For L
    // = 20 that is 14 bytes, 4 to 17, compared with the value stored at 18 and 19.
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
            // The size of an unknown item is not known, so the walk moves on one byte and tries
            // that as an identifier.
            if (size < 0) { ++off; continue; }
            // An item running past the payload ends the walk; those decoded before it stay valid.
            // A quaternion at offset 4 needs 17 bytes, so end must be at least 21.
            if (off + 1 + size > end) break;
            const unsigned char* v = frame + off + 1;
            switch (id) {
            case ID_ANGULAR_RATES: readFloats(v, rates, 3); break;
            case ID_LINEAR_ACCELERATIONS: readFloats(v, accelerations, 3); break;
            case ID_QUATERNION:
                readFloats(v, quaternion, 4);
                // The flag is reset per connection, while the counter runs on across reconnects.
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
            if (frameTap && DecodedFrame::countOf(id) > 0) {
                // One bit per item present, with the value at that item's own offset, so the tap
                // can tell an absent item from one that reads zero.
                decoded.items |= 1u << id;
                readFloats(v, decoded.values + DecodedFrame::offsetOf(id), DecodedFrame::countOf(id));
            }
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
                // Bounds what is copied into calibrationSamples. With L = 1026 and the item at
                // offset 4, end is 1024 and (1024 - 5) / 12 gives 84 groups, or 252 floats.
                if (L > 1026) break;
                const int groups = (end - (off + 1)) / 12;
                readFloats(frame + off + 1, calibrationSamples.get(), groups * 3);
                calibrationSampleCount = groups * 3;
                responseFlags[id] = true;
                // This item takes the rest of the frame, so nothing can follow it.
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
                // The 48 bytes are three bias floats (12 bytes) followed by nine matrix floats (36
                // bytes).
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
                // A status item counts as an answer only when its value is 1. Any other status
                // leaves the flag clear, so the waiting command sees a refusal as no answer and
                // sends again or gives up.
                if (v[0] == 1) responseFlags[id] = true;
            } else {
                responseFlags[id] = true;
            }
            off += 1 + size;
        }
    }
    if (dataDecoded) {
        // Counted once per data frame however many items it held, and only if at least one was
        // decoded; waitForNewFrame watches this counter.
        ++frameCounter;
        frameArrived.notify_all();
        if (frameTap && decoded.items != 0) frameTap(decoded);
    }
    return true;
}

void imu::setRecordingTaps(FrameTap newFrameTap, ChunkTap newChunkTap) {
    // The taps are called under this lock, so once this returns the previous ones are no longer
    // running and what they refer to may be released. An empty function switches a tap off.
    Lock lock(dataLock);
    frameTap = std::move(newFrameTap);
    chunkTap = std::move(newChunkTap);
}

// Floats are compared with ==, so two snapshots holding NaN in the same place are unequal.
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
    // One lock for the whole copy, so all the values come from the same moment between two frames.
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
    // Copies only the samples of the latest calibration reply, not the whole buffer.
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

// Waits until frameCounter differs from *seen, then stores the current count there. Frames in
// between are not queued: with *seen = 5 and the counter at 8 it returns true at once and sets
// *seen to 8. Keep the variable between calls; on a timeout it returns false.
bool imu::waitForNewFrame(std::uint64_t* seen, int timeoutMs) {
    boost::unique_lock<boost::mutex> lock(dataLock);
    // A fixed deadline, so spurious wake-ups do not lengthen the wait.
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
    // Hands each received value out once: reading clears the flag, and a second call before the
    // next frame returns false and leaves dst untouched. While disconnected the flag is not
    // cleared. Two consumers of one item therefore take values from each other.
    Lock lock(dataLock);
    if (!connected) return false;
    const bool fresh = responseFlags[id];
    responseFlags[id] = false;
    if (fresh) std::memcpy(dst, src, sizeof(float) * N);
    return fresh;
}

// The same read-once rule as copyFresh, for single values.
template <typename T>
bool imu::copyFreshValue(int id, const T& src, T* dst) {
    Lock lock(dataLock);
    if (!connected) return false;
    const bool fresh = responseFlags[id];
    responseFlags[id] = false;
    if (fresh) *dst = src;
    return fresh;
}

// N must match the number of floats the getter writes, as it sizes the local array. An empty
// vector means not connected or nothing new.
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
    // Infinity stands for no new pressure item, since any finite number could be a reading. The
    // cached item is returned without conversion.
    return getAltitude_(&v) ? v : std::numeric_limits<float>::infinity();
}

bool imu::getDataRate_(unsigned short* dst) { return copyFreshValue(ID_DATA_RATE, dataRate, dst); }

unsigned short imu::getDataRate() {
    if (!isConnected()) return 0;
    unsigned short v = 0;
    // Zero stands for nothing new since the last read as well as for not connected.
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
    // Unlike the getters above, the version and serial number getters leave the flags alone, so
    // repeated calls return the same cached value.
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

// ---------------------------------------------------------------- command plumbing

void imu::setFlag(int id, bool value) {
    Lock lock(dataLock);
    responseFlags[id] = value;
}

bool imu::flag(int id) {
    // Reachable with any id through waitForResponse; an unknown one was never set.
    if (id < 0 || id >= ID_COUNT) return false;
    Lock lock(dataLock);
    return responseFlags[id];
}

// Called with dataLock held: frames the payload scratch into the transmit buffer.
int imu::buildCommand(const unsigned char* payload, int payloadLength) {
    // The frame stays in txBuffer after the lock is released, and writeFrame sends it from there.
    // Commands must therefore run one at a time, or a second one would overwrite the first before
    // it is sent.
    return prepareProtocolPacket(txBuffer.get(), imuproto::TYPE_COMMAND, payload,
                                 static_cast<unsigned char>(payloadLength));
}

// Sends the first length bytes of txBuffer with a single write. A short write returns false and a
// port error throws, so callers have three outcomes to deal with. The caller must not hold
// dataLock, which closeLostPort takes.
bool imu::writeFrame(int length) {
    std::size_t written;
    boost::system::error_code error;
    {
        boost::lock_guard<boost::mutex> guard(portLock);
        written = port->write_some(boost::asio::buffer(txBuffer.get(), static_cast<std::size_t>(length)), error);
    }
    if (error) {
        // Any write error on an open serial line means the device is gone.
        if (closeLostPort(false)) emit deviceLost(QString::fromLocal8Bit(error.message().c_str()));
        throw boost::system::system_error(error, "write_some");
    }
    return written == static_cast<std::size_t>(length);
}

// Looks up to nine times, 10 ms apart, so roughly 90 ms in all. It only looks at the flag and
// leaves it set for a getter to consume. Aborted commands end the wait early with false.
bool imu::waitForResponse(unsigned int id, int /*unused*/) {
    for (int poll = 0; poll < 9; ++poll) {
        if (flag(static_cast<int>(id))) return true;
        if (!pauseMs(10)) return false;
    }
    return false;
}

// awaitsEcho: the device answers with item `id`. Its flag is cleared with the frame
// built, so that only an answer to this frame counts: a flag left from an earlier
// exchange would otherwise pass an equal value off as the device's answer.
bool imu::writeParameter(unsigned char id, const unsigned char value[4], bool awaitsEcho) {
    // The payload is six bytes for each parameter: ID_WRITE, the id and four value bytes. Two-byte
    // settings fill the first two and leave the others zero.
    int length;
    {
        Lock lock(dataLock);
        if (!connected) return false;
        // Cleared before the frame goes out; clearing it after the write could wipe out a quick
        // answer.
        if (awaitsEcho) responseFlags[id] = false;
        unsigned char* p = payloadScratch.get();
        p[0] = ID_WRITE;
        p[1] = id;
        std::memcpy(p + 2, value, 4);
        length = buildCommand(p, 6);
    }
    return writeFrame(length);
}

// ---------------------------------------------------------------- configuration commands

bool imu::setDataRate_(int rate) {
    unsigned char v[4] = {0, 0, 0, 0};
    imuproto::writeU16(v, static_cast<std::uint16_t>(rate));
    if (!writeParameter(ID_DATA_RATE, v, true)) return false;
    if (!waitForResponse(ID_DATA_RATE, 0)) return false;
    Lock lock(dataLock);
    // The decoder has stored the device's answer in dataRate, so this checks that the device took
    // the requested rate and not another.
    return dataRate == static_cast<std::uint16_t>(rate);
}

bool imu::setDataRate(int rate) {
    if (!isConnected() || commandsAborted()) return false;
    for (int attempt = 0; attempt < DATA_RATE_ATTEMPTS; ++attempt) {
        unsigned short echoed;
        const bool ok = setDataRate_(rate);
        // getDataRate_ is called to consume the flag, so the echo of this command is not later
        // reported as a new value.
        if (ok && getDataRate_(&echoed)) return true;
        if (!pauseMs(10)) return false;
    }
    return false;
}

bool imu::setOutputs_(unsigned short mask) {
    unsigned char v[4] = {0, 0, 0, 0};
    imuproto::writeU16(v, mask);
    if (!writeParameter(ID_OUTPUTS, v, true)) return false;
    if (!waitForResponse(ID_OUTPUTS, 0)) return false;
    Lock lock(dataLock);
    return outputs == mask;
}

bool imu::setOutputs(unsigned short mask) {
    if (!isConnected() || commandsAborted()) return false;
    for (int attempt = 0; attempt < OUTPUTS_ATTEMPTS; ++attempt) {
        unsigned short echoed;
        const bool ok = setOutputs_(mask);
        // Consumes the echo's flag, as in setDataRate.
        if (ok && getOutputs_(&echoed)) return true;
        if (!pauseMs(1)) return false;
    }
    return false;
}

bool imu::setZeroThreshold_(float threshold) {
    unsigned char v[4];
    imuproto::writeF32(v, threshold);
    if (!writeParameter(ID_ZERO_THRESHOLD, v, true)) return false;
    // Any answer counts as success here; the value the device reports is cached but not compared.
    return waitForResponse(ID_ZERO_THRESHOLD, 0);
}

bool imu::setZeroThreshold(float threshold) {
    if (!isConnected() || commandsAborted()) return false;
    for (int attempt = 0; attempt < ZERO_THRESHOLD_ATTEMPTS; ++attempt) {
        if (setZeroThreshold_(threshold)) return true;
        if (!pauseMs(10)) return false;
    }
    return false;
}

bool imu::setBaudRate_(unsigned int baud) {
    unsigned char v[4];
    imuproto::writeU32(v, baud);
    // No answer is awaited, so true means only that the whole frame was written. setBaudRate finds
    // out whether the device followed by listening at the new speed.
    return writeParameter(ID_BAUD_RATE, v, false);
}

bool imu::saveSettings_() {
    int length;
    {
        Lock lock(dataLock);
        if (!connected) return false;
        unsigned char* p = payloadScratch.get();
        p[0] = ID_SAVE_SETTINGS;
        imuproto::writeU16(p + 1, outputs);
        length = buildCommand(p, 3);
    }
    if (!writeFrame(length)) return false;
    return waitForResponse(ID_SAVE_SETTINGS, 0);
}

bool imu::saveSettings() {
    if (!isConnected() || commandsAborted()) return false;
    // Cleared once before all attempts, not before each, so a late acknowledgement of one attempt
    // still satisfies the next.
    setFlag(ID_SAVE_SETTINGS, false);
    for (int attempt = 0; attempt < SAVE_ATTEMPTS; ++attempt) {
        if (saveSettings_()) return true;
        if (!pauseMs(500)) return false;
    }
    return false;
}

bool imu::revertToFactorySettings_() {
    int length;
    {
        Lock lock(dataLock);
        if (!connected) return false;
        unsigned char* p = payloadScratch.get();
        p[0] = ID_FACTORY_RESET;
        imuproto::writeU16(p + 1, outputs);
        length = buildCommand(p, 3);
    }
    if (!writeFrame(length)) return false;
    return waitForResponse(ID_FACTORY_RESET, 0);
}

bool imu::revertToFactorySettings() {
    if (!isConnected() || commandsAborted()) return false;
    // Cleared once for all attempts, as in saveSettings.
    setFlag(ID_FACTORY_RESET, false);
    for (int attempt = 0; attempt < FACTORY_ATTEMPTS; ++attempt) {
        if (revertToFactorySettings_()) return true;
        if (!pauseMs(500)) return false;
    }
    return false;
}

bool imu::loadSettings_() {
    static const int ids[5] = {ID_BAUD_RATE, ID_DATA_RATE, ID_OUTPUTS, ID_VERSIONS, ID_SERIAL_NUMBER};
    int length;
    {
        Lock lock(dataLock);
        if (!connected) return false;
        unsigned char* p = payloadScratch.get();
        p[0] = ID_READ;
        for (int i = 0; i < 5; ++i) p[1 + i] = static_cast<unsigned char>(ids[i]);
        length = buildCommand(p, 6);
    }
    if (!writeFrame(length)) return false;
    // Ten looks with nine pauses of 10 ms between them. All five answers must be in, in any order
    // and in one frame or several.
    for (int check = 0; check < 10; ++check) {
        bool all = true;
        {
            Lock lock(dataLock);
            for (int id : ids) {
                if (!responseFlags[id]) { all = false; break; }
            }
        }
        if (all) return true;
        if (check < 9 && !pauseMs(10)) return false;
    }
    return false;
}

bool imu::loadSettings() {
    if (!isConnected() || commandsAborted()) return false;
    // Cleared once, so answers add up over the attempts: if the first brings four of the five
    // items, the second needs only the missing one. The getters for data rate, baud rate and
    // outputs consume these flags, so calling them meanwhile undoes that progress.
    resetSettingsFlags();
    for (int attempt = 0; attempt < LOAD_ATTEMPTS; ++attempt) {
        if (loadSettings_()) return true;
        if (!pauseMs(100)) return false;
    }
    return false;
}

void imu::resetSettingsFlags() {
    Lock lock(dataLock);
    for (int id : {ID_BAUD_RATE, ID_DATA_RATE, ID_OUTPUTS, ID_VERSIONS, ID_SERIAL_NUMBER})
        responseFlags[id] = false;
}

// Tells the device the new speed, reopens the port at that speed and waits until a quaternion is
// decoded there. If none comes, the command is repeated at the old speed a limited number of times
// before falling back. The device must be streaming quaternions, as no other item counts as being
// heard. The connects and writes inside may throw.
bool imu::setBaudRate(unsigned int newBaud) {
    if (!isConnected() || commandsAborted()) return false;
    std::uint32_t oldBaud;
    std::uint32_t speedInUse;
    std::string path;
    {
        Lock lock(dataLock);
        // Two speeds are kept because they can differ: baudRate may have been replaced by a value
        // the device reported, while lineBaud is what the open port really uses.
        oldBaud = baudRate;
        speedInUse = lineBaud;
        path = portName;
    }
    auto seen = [this] {
        Lock lock(dataLock);
        return quaternionSeen;
    };
    // Given up before the device was heard at the new speed: back to the speed it
    // talked at, so the caller is never left on a silent line.
    auto giveUp = [&] { return seen() ? false : returnToSpeed(path, speedInUse); };
    std::cout << "set baud rate" << std::endl;
    setBaudRate_(newBaud);
    std::cout << "reconnect" << std::endl;
    disconnect();
    connect(path, static_cast<int>(newBaud), 8, 0, 1);
    // Listens for about 2.1 s, always in full, before looking whether the device was heard.
    if (!pauseRepeatedly(21, 100)) return giveUp();
    int repeats = 0;
    while (!seen()) {
        // The device did not follow: tell it again at the old speed.
        if (repeats++ == BAUD_FALLBACK_REPEATS) return returnToSpeed(path, speedInUse);
        disconnect();
        connect(path, static_cast<int>(oldBaud), 8, 0, 1);
        std::cout << "change to new baud rate" << std::endl;
        setBaudRate_(newBaud);
        disconnect();
        connect(path, static_cast<int>(newBaud), 8, 0, 1);
        // 300 ms plus 19 times 100 ms, about 2.2 s of listening per repeat.
        if (!pauseMs(300) || !pauseRepeatedly(19, 100)) return giveUp();
    }
    if (!pauseMs(100)) return getBaudRate() != 0;
    bool loaded = false;
    // The device is now heard, so the settings are read back at the new speed: up to 499 batches
    // of 12 tries, ended early by success or by an abort.
    for (int batch = 0; batch < 499 && !loaded && !commandsAborted(); ++batch) {
        for (int call = 0; call < 12; ++call) {
            if (loadSettings()) { loaded = true; break; }
            if (call < 11 && !pauseMs(1000)) break;
        }
        if (!loaded) pauseMs(100);
    }
    // getBaudRate gives zero unless a baud rate reply has arrived and not been consumed, so true
    // means the device itself has reported its speed.
    return getBaudRate() != 0;
}

// Returns false in every case, so that setBaudRate can return its result directly. A speed of zero
// means there was no open line at the start, and the port then stays closed.
bool imu::returnToSpeed(const std::string& path, std::uint32_t baud) {
    disconnect();
    if (baud != 0) connect(path, static_cast<int>(baud), 8, 0, 1);
    return false;
}

// ---------------------------------------------------------------- command bounds

void imu::limitCommands(int milliseconds) {
    // Starts a new command period: an earlier cancellation is forgotten and the deadline is
    // replaced. Zero or a negative time means no deadline. The limit covers all commands that
    // follow, not each one separately.
    boost::lock_guard<boost::mutex> lock(abortLock);
    cancelRequested = false;
    deadlineSet = milliseconds > 0;
    if (deadlineSet)
        commandDeadline = boost::chrono::steady_clock::now() + boost::chrono::milliseconds(milliseconds);
}

void imu::cancelCommands() {
    {
        boost::lock_guard<boost::mutex> lock(abortLock);
        // The request stays in force until the next limitCommands(), so later commands are refused
        // too.
        cancelRequested = true;
    }
    abortWake.notify_all();
}

bool imu::commandsAborted() {
    boost::lock_guard<boost::mutex> lock(abortLock);
    return cancelRequested || (deadlineSet && boost::chrono::steady_clock::now() >= commandDeadline);
}

// The pause used between command steps; false tells the caller to give up. It ends at the deadline
// if that comes first: pauseMs(500) with 200 ms left sleeps 200 ms and returns false.
bool imu::pauseMs(int ms) {
    boost::unique_lock<boost::mutex> lock(abortLock);
    auto wakeAt = boost::chrono::steady_clock::now() + boost::chrono::milliseconds(ms);
    if (deadlineSet && commandDeadline < wakeAt) wakeAt = commandDeadline;
    // The loop absorbs spurious wake-ups; cancelCommands() ends it at once through abortWake.
    while (!cancelRequested && boost::chrono::steady_clock::now() < wakeAt)
        abortWake.wait_until(lock, wakeAt);
    return !cancelRequested && !(deadlineSet && boost::chrono::steady_clock::now() >= commandDeadline);
}

bool imu::pauseRepeatedly(int times, int ms) {
    for (int i = 0; i < times; ++i)
        if (!pauseMs(ms)) return false;
    return true;
}

void imu::forgetReplies() {
    // Clears only the flags: the cached values stay, but the getters report nothing new until the
    // device sends the items again.
    Lock lock(dataLock);
    for (int id = ID_BAUD_RATE; id < ID_COUNT; ++id) {
        if (id != ID_MAGNETIC_FIELD_RAW && id != ID_SKIPPED_ITEM) responseFlags[id] = false;
    }
}

// ---------------------------------------------------------------- calibration commands

bool imu::sendAndPoll(int replyId, int maxSends, int pollsPerSend, int frameLength) {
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
    // Up to 12 sends with 999 polls each, so about 10 s pass before a repeat and about two minutes
    // before giving up.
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
    // Here the repeats are quick: nine polls and one pause make about 100 ms per send, or some 100
    // s for all 1002.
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
    // About one second per send. Zero is returned for failure, so the caller cannot tell it from a
    // device that reports a size of zero.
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
        // Nine bytes of payload: the identifier and two 32-bit arguments.
        length = prepareProtocolPacket(txBuffer.get(), imuproto::TYPE_COMMAND, p, 9);
    }
    if (!sendAndPoll(ID_CALIBRATION_DATA, 102, 9, length)) return {};
    Lock lock(dataLock);
    // Rounds down to a multiple of 12 floats: 100 received floats give n = 96, and the last four
    // are left out.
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
        // The flag is cleared under the same lock that builds the frame, so the comparison below
        // uses the answer to this command.
        responseFlags[ID_MAG_CALIBRATION] = false;  // see writeParameter
        p[0] = ID_WRITE;
        p[1] = ID_MAG_CALIBRATION;
        for (int i = 0; i < 3; ++i) imuproto::writeF32(p + 2 + 4 * i, bias[i]);
        // The matrix follows the three bias floats: 2 + 12 = 14, and 14 + 36 gives the payload of
        // 50 bytes.
        for (int i = 0; i < 9; ++i) imuproto::writeF32(p + 14 + 4 * i, matrix[i]);
        length = buildCommand(p, 50);
    }
    if (!writeFrame(length)) return false;
    if (!waitForResponse(ID_MAG_CALIBRATION, 0)) return false;
    Lock lock(dataLock);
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
