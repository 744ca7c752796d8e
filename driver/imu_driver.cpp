// Threads, the read chain and the port: open, close, loss.
#include "imu_driver.h"
#include "driver/driver_log.h"

#include <QDebug>

#include <cerrno>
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
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

#include "imu_protocol.h"
#include "port_errors.h"

namespace {

using Lock = boost::lock_guard<boost::mutex>;

void sleepMs(int ms) { boost::this_thread::sleep_for(boost::chrono::milliseconds(ms)); }

// Names show in top, gdb and /proc/self/task/*/comm (the benchmarks find the I/O thread so).
void nameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace

imu::imu(QObject* parent)
    : QObject(parent),
      port(std::make_shared<boost::asio::serial_port>(ioContext)),
      readBuffer(new unsigned char[RX_BUFFER_SIZE]()),
      retryTimer(ioContext),
      pauseTimer(ioContext),
      quietTimer(ioContext),
      ioWork(boost::asio::make_work_guard(ioContext)) {}

imu::~imu() {
    // A running read chain holds a shared reference, so reaching here means the
    // threads were never started or stop() has ended them.
    boost::system::error_code ignored;
    port->close(ignored);
}

int imu::prepareProtocolPacket(unsigned char* dst, unsigned char type,
                               const unsigned char* payload, unsigned char payloadLength) {
    return imuproto::buildFrame(dst, type, payload, payloadLength);
}

// ---------------------------------------------------------------- threads

void imu::start() {
    workerThread = boost::make_shared<boost::thread>(boost::bind(&imu::loop, this));
}

void imu::loop() {
    nameThisThread("imu-worker");
    boost::shared_ptr<imu> self = shared_from_this();
    {
        boost::lock_guard<boost::mutex> guard(portLock);
        armRead();
    }
    ioThread = boost::thread([self] {
        nameThisThread("imu-io");
        self->ioContext.run();
    });
    try {
        for (;;) boost::this_thread::sleep_for(boost::chrono::milliseconds(100));
    } catch (const boost::thread_interrupted&) {
    }
}

void imu::stop() {
    if (stopped) return;
    stopped = true;
    if (workerThread) {
        workerThread->interrupt();
        if (workerThread->get_id() != boost::this_thread::get_id()) workerThread->join();
    }
    // Let the chain run out: cancel the pending read or pause, and do not re-arm.
    stopping = true;
    boost::asio::post(ioContext, [this] {
        boost::lock_guard<boost::mutex> guard(portLock);
        boost::system::error_code ignored;
        port->cancel(ignored);
        retryTimer.cancel();
        pauseTimer.cancel();
        quietTimer.cancel();
        ioWork.reset();
    });
    if (ioThread.joinable() && ioThread.get_id() != boost::this_thread::get_id()) ioThread.join();
    ioContext.stop();
    // Nothing received is lost: what the receiver held is delivered before the end.
    boost::lock_guard<boost::mutex> rx(receiverLock);
    flushReceiver();
}

void imu::spin() {
    if (workerThread) workerThread->join();
}

// Called with portLock held.
void imu::armRead() {
    readGeneration = portGeneration;
    readArmedAt = std::chrono::steady_clock::now();
    port->async_read_some(boost::asio::buffer(readBuffer.get(), RX_BUFFER_SIZE),
                          boost::bind(&imu::readHandler, shared_from_this(),
                                      boost::asio::placeholders::error,
                                      boost::asio::placeholders::bytes_transferred));
}

void imu::readHandler(const boost::system::error_code& error, std::size_t bytes) {
    readCompletionCount.fetch_add(1, std::memory_order_relaxed);
    bool holding = false;
    if (!error && bytes > 0) {
        {
            Lock lock(dataLock);
            if (chunkTap) chunkTap(readBuffer.get(), bytes);
        }
        boost::lock_guard<boost::mutex> rx(receiverLock);
        receive(bytes);
        holding = receiver.holding();
        linkBytes.fetch_add(bytes, std::memory_order_relaxed);
    } else {
        // The read that failed ends whatever frame was in progress.
        boost::lock_guard<boost::mutex> rx(receiverLock);
        flushReceiver();
    }
    if (stopping) return;
    if (error || bytes == 0) {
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
        auto self = shared_from_this();
        retryTimer.expires_after(std::chrono::milliseconds(10));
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
    if (holding) armQuietTimer();
    continueReading(bytes);
}

// Whatever arrived goes through the byte-wise state machine in order. Bytes read
// on an earlier connection are dropped, never decoded as the new connection's: the
// read's generation is checked once a pass, and holds through it, since every close
// takes receiverLock first and a connect follows a close.
void imu::receive(std::size_t bytes) {
    const std::uint64_t droppedBefore = receiver.dropped();
    const bool current = readIsCurrent();
    receiver.feed(readBuffer.get(), bytes, [this, current](const unsigned char* frame, int length) {
        return current && deliver(frame, length);
    });
    countReceived(droppedBefore);
}

bool imu::readIsCurrent() {
    boost::lock_guard<boost::mutex> guard(portLock);
    return readGeneration == portGeneration;
}

bool imu::deliver(const unsigned char* frame, int length) {
    Lock lock(dataLock);
    applyFrame(frame, length);
    ++framesDelivered;
    return true;
}

void imu::countReceived(std::uint64_t droppedBefore) {
    if (framesDelivered) linkFrames.fetch_add(framesDelivered, std::memory_order_relaxed);
    framesDelivered = 0;
    const std::uint64_t bad = receiver.dropped() - droppedBefore;
    if (bad) linkDropped.fetch_add(bad, std::memory_order_relaxed);
}

void imu::flushReceiver() {
    const std::uint64_t droppedBefore = receiver.dropped();
    const bool current = readIsCurrent();
    receiver.flush([this, current](const unsigned char* frame, int length) { return current && deliver(frame, length); });
    countReceived(droppedBefore);
}

// A pending frame holds whole frames: if the line now stays quiet, it was none,
// and they are delivered without waiting for its claimed end. Each read re-arms it.
void imu::armQuietTimer() {
    auto self = shared_from_this();
    quietTimer.expires_after(std::chrono::milliseconds(LINE_QUIET_MS));
    quietTimer.async_wait([self](const boost::system::error_code& error) {
        if (!error && !self->stopping) self->onQuiet();
    });
}

void imu::onQuiet() {
    boost::lock_guard<boost::mutex> rx(receiverLock);
    if (!receiver.holding()) return;
    {
        // Bytes waiting unread mean this thread was late, not that the line was quiet.
        boost::lock_guard<boost::mutex> guard(portLock);
        if (!port->is_open()) return;
        int queued = 0;
        if (::ioctl(port->native_handle(), FIONREAD, &queued) < 0 || queued > 0) return;
    }
    const std::uint64_t droppedBefore = receiver.dropped();
    const bool current = readIsCurrent();
    receiver.lineQuiet([this, current](const unsigned char* frame, int length) { return current && deliver(frame, length); });
    countReceived(droppedBefore);
}

// A read that was answered within moments of being armed belongs to a dense
// stream: the next frame is a millisecond away. Waiting a few milliseconds lets
// several frames collect, so a 1000 Hz stream wakes this thread a few hundred
// times a second instead of a thousand (each wake-up costs the kernel's poll and
// read more than decoding the frame). The pause gathers at most a few hundred
// bytes at the fastest line speed, so a read that brought more than that means a
// backlog, read again at once, as are a sparse stream and a reply.
void imu::continueReading(std::size_t bytes) {
    constexpr auto kDense = std::chrono::milliseconds(2);
    constexpr auto kPause = std::chrono::milliseconds(4);
    boost::lock_guard<boost::mutex> rx(receiverLock);
    boost::lock_guard<boost::mutex> guard(portLock);
    // A read that completed just before a disconnect can get here after the next
    // connect without any error: the cut frame must still be abandoned.
    if (readGeneration != portGeneration) receiver.reset();
    constexpr std::size_t kBacklog = 1024;
    const bool dense = bytes < kBacklog && std::chrono::steady_clock::now() - readArmedAt < kDense;
    if (!dense) {
        armRead();
        return;
    }
    auto self = shared_from_this();
    pauseTimer.expires_after(kPause);
    pauseTimer.async_wait([self](const boost::system::error_code&) {
        if (self->stopping) return;
        boost::lock_guard<boost::mutex> rx(self->receiverLock);
        boost::lock_guard<boost::mutex> guard(self->portLock);
        // Closed during the pause: connect() arms the next read.
        if (!self->port->is_open()) {
            self->readChainIdle = true;
            return;
        }
        if (self->readGeneration != self->portGeneration) self->receiver.reset();
        self->armRead();
    });
}

// ---------------------------------------------------------------- port

bool imu::connect(std::string portPath, int baud, int /*dataBits*/, int /*parity*/,
                  int /*stopBits*/) {
    Lock lock(dataLock);
    if (connected) return true;
    cache.forgetQuaternion();
    linkBytes.store(0, std::memory_order_relaxed);
    linkFrames.store(0, std::memory_order_relaxed);
    linkDropped.store(0, std::memory_order_relaxed);
    portName = portPath;
    cache.setBaudRate(static_cast<std::uint32_t>(baud));
    boost::lock_guard<boost::mutex> guard(portLock);
    port->open(portPath);  // throws "open: ..."; EBUSY when another holds TIOCEXCL
    try {
        takeExclusive();
        port->set_option(boost::asio::serial_port_base::baud_rate(static_cast<unsigned>(baud)));
    } catch (...) {
        releaseExclusive();
        boost::system::error_code ignored;
        port->close(ignored);
        throw;
    }
    // Bytes queued before this open belong to an earlier connection or speed.
    ::tcflush(port->native_handle(), TCIFLUSH);
    connected = true;
    lineBaud = static_cast<std::uint32_t>(baud);
    qCDebug(imuDriverLog, "opened %s at %d baud", portPath.c_str(), baud);
    // A read armed while the port was closed fails on its own, not on this connection.
    ++portGeneration;
    if (readChainIdle && !stopping) {
        readChainIdle = false;
        armRead();
    }
    return true;
}

// Two programs reading one port split its frames between them: the second is
// refused. flock covers every opener that asks, root included; TIOCEXCL also
// stops those that do not ask. Called with portLock held on a just-opened port.
void imu::takeExclusive() {
    const int fd = port->native_handle();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno == EWOULDBLOCK ? EBUSY : errno;
        throw boost::system::system_error(boost::system::error_code(e, boost::system::system_category()), "open");
    }
    if (::ioctl(fd, TIOCEXCL) != 0)
        throw boost::system::system_error(boost::system::error_code(errno, boost::system::system_category()), "open");
    exclusiveTaken = true;
}

// The exclusive mode belongs to the terminal, not the descriptor: cleared before
// the close, or it outlives the connection while the terminal stays. portLock held.
// Only by the driver that set it: root gets past TIOCEXCL, and a refused opener
// clearing it would open the port to everyone while its holder still has it.
void imu::releaseExclusive() {
    if (exclusiveTaken && port->is_open()) ::ioctl(port->native_handle(), TIOCNXCL);
    exclusiveTaken = false;
}

bool imu::closeLostPort(bool fromRead) {
    // The frames still held are delivered before the port closes.
    boost::lock_guard<boost::mutex> rx(receiverLock);
    flushReceiver();
    Lock lock(dataLock);
    if (!connected) return false;
    boost::lock_guard<boost::mutex> guard(portLock);
    if (fromRead && readGeneration != portGeneration) return false;
    qCInfo(imuDriverLog, "%s went away; the port is closed", portName.c_str());
    connected = false;
    lineBaud = 0;
    ++portGeneration;
    releaseExclusive();
    boost::system::error_code ignored;
    port->close(ignored);
    if (fromRead) readChainIdle = true;  // the failed read is the last one
    return true;
}

imu::LinkStats imu::linkStats() const {
    LinkStats s;
    s.bytes = linkBytes.load(std::memory_order_relaxed);
    s.frames = linkFrames.load(std::memory_order_relaxed);
    s.dropped = linkDropped.load(std::memory_order_relaxed);
    return s;
}

bool imu::disconnect() {
    // The frames still held are delivered before the port closes.
    boost::lock_guard<boost::mutex> rx(receiverLock);
    flushReceiver();
    Lock lock(dataLock);
    if (!connected) return true;
    connected = false;
    lineBaud = 0;
    boost::lock_guard<boost::mutex> guard(portLock);
    ++portGeneration;
    releaseExclusive();
    qCDebug(imuDriverLog, "closing %s", portName.c_str());
    port->close();  // releases the descriptor even when it throws "close: ..."
    return true;
}

int imu::readNBytes(int n, unsigned char* buffer) {
    Lock lock(dataLock);
    if (!connected || n == 0) return 0;
    boost::lock_guard<boost::mutex> guard(portLock);
    return static_cast<int>(port->read_some(boost::asio::buffer(buffer, static_cast<std::size_t>(n))));
}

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
