#pragma once
// Driver for the IMU on a serial line.
//
// Threads: commands (set*, save*, load*, calibration) are called from one thread
// at a time (the device session's) and block it. Getters may be called from any thread.
// The I/O thread runs the read chain and the decoder and emits the signals while
// holding dataLock: connect them queued (receivers in another thread), never
// directly, or a receiver calling a getter deadlocks. The frames the receiver still
// holds when the line closes are delivered the same way by the thread that closes
// it (disconnect, stop, a command whose write failed). deviceLost comes from the
// I/O thread, or from the thread of the command whose write failed: connect it
// queued as well.
//
// Locks: dataLock guards the connection state and the recording taps; the
// measurement cache and the command bounds have locks of their own. receiverLock
// is held while bytes go through the frame receiver (the I/O thread's reads, and
// the scan of what it holds when the line closes). portLock serialises operations
// on the port object itself (open, close, set_option, write, re-arming the read)
// between the caller's thread and the I/O thread. Order: receiverLock, dataLock,
// the cache's lock, portLock.
//
// The driver is a façade: CommandExchange sends commands and waits for answers,
// MeasurementCache keeps what the device reported, FrameReceiver and decode()
// turn bytes into frames.

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/serial_port.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/chrono.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "command_exchange.h"
#include "decoded_frame.h"
#include "frame_receiver.h"
#include "imu_protocol.h"
#include "measurement_cache.h"
#include "pause_clock.h"

struct DecodedItems;

class imu : public QObject, public boost::enable_shared_from_this<imu> {
    Q_OBJECT
public:
    // Identifier codes: data items, reply items, command codes and parameter ids.
    static constexpr int ID_ANGULAR_RATES = 0;
    static constexpr int ID_LINEAR_ACCELERATIONS = 1;
    static constexpr int ID_QUATERNION = 2;
    static constexpr int ID_PRESSURE = 3;
    static constexpr int ID_COVARIANCE = 4;
    static constexpr int ID_EULER_ANGLES = 5;
    static constexpr int ID_MAGNETIC_FIELD = 6;
    static constexpr int ID_BAUD_RATE = 7;
    static constexpr int ID_DATA_RATE = 8;
    static constexpr int ID_OUTPUTS = 9;
    static constexpr int ID_FACTORY_RESET = 10;
    static constexpr int ID_SAVE_SETTINGS = 11;
    static constexpr int ID_READ = 12;
    static constexpr int ID_WRITE = 13;
    static constexpr int ID_MAGNETIC_FIELD_RAW = 14;
    static constexpr int ID_MAG_CALIBRATION = 15;
    static constexpr int ID_VERSIONS = 16;
    static constexpr int ID_SERIAL_NUMBER = 17;
    static constexpr int ID_CALIBRATION_START = 18;
    static constexpr int ID_CALIBRATION_STOP = 19;
    static constexpr int ID_CALIBRATION_DATA = 20;
    static constexpr int ID_CALIBRATION_DATA_SIZE = 21;
    static constexpr int ID_SKIPPED_ITEM = 22;
    static constexpr int ID_ZERO_THRESHOLD = 23;
    static constexpr int ID_COUNT = 24;

    // Output mask bit numbers.
    static constexpr int OUT_ANGULAR_RATES = 0;
    static constexpr int OUT_LINEAR_ACCELERATIONS = 1;
    static constexpr int OUT_QUATERNION = 2;
    static constexpr int OUT_PRESSURE = 3;
    static constexpr int OUT_COVARIANCE = 4;
    static constexpr int OUT_EULER_ANGLES = 5;
    static constexpr int OUT_MAGNETIC_FIELD = 6;
    static constexpr int OUT_SYNC = 7;
    static constexpr int OUT_MAGNETIC_FIELD_RAW = 8;
    static constexpr int OUT_RESERVED_9 = 9;

    static constexpr int TX_BUFFER_SIZE = imuproto::MAX_FRAME;
    static constexpr int RX_BUFFER_SIZE = imuproto::MAX_FRAME;
    static constexpr int CAL_BUFFER_SIZE = imuproto::CALIBRATION_FLOATS;

    // Sends per command before it gives up.
    static constexpr int DATA_RATE_ATTEMPTS = 101;
    static constexpr int OUTPUTS_ATTEMPTS = 1002;
    static constexpr int ZERO_THRESHOLD_ATTEMPTS = 101;
    static constexpr int SAVE_ATTEMPTS = 21;
    static constexpr int FACTORY_ATTEMPTS = 21;
    static constexpr int LOAD_ATTEMPTS = 101;
    static constexpr int MAG_CAL_ATTEMPTS = 101;
    static constexpr int CAL_START_ATTEMPTS = 12;
    static constexpr int CAL_STOP_ATTEMPTS = 1002;
    static constexpr int CAL_SIZE_ATTEMPTS = 1002;
    static constexpr int CAL_BLOCK_ATTEMPTS = 102;
    static constexpr int BAUD_FALLBACK_REPEATS = 3;

    // Pauses, in milliseconds. A command listens for its reply RESEND_SPACING_MS
    // before it sends again, so a device that answers within 2 s hears it at most
    // twice; a reply to any send counts. Not a divisor of the device session's
    // bounds (3, 5, 10 s), so a send never falls on a deadline. The single-send forms (set*_ and friends)
    // listen REPLY_LISTEN_MS. Starting a calibration may take the device seconds.
    static constexpr int POLL_MS = 10;
    static constexpr int REPLY_LISTEN_MS = 90;
    static constexpr int RESEND_SPACING_MS = 1300;
    static constexpr int CAL_START_LISTEN_MS = 10000;
    // The baud change: pauses while the device comes up at the new speed, the
    // settings read that follows, and how long a speed is listened to when the
    // change is given up and the line must go where the device is.
    static constexpr int BAUD_PAUSE_MS = 100;
    static constexpr int BAUD_FOLLOW_PAUSES = 21;
    static constexpr int BAUD_RETELL_PAUSE_MS = 300;
    static constexpr int BAUD_RETELL_PAUSES = 19;
    static constexpr int BAUD_LOAD_BATCHES = 499;
    static constexpr int BAUD_LOAD_CALLS = 12;
    static constexpr int BAUD_LOAD_PAUSE_MS = 1000;
    // Kept short: a cancelled change must still end within a quarter second.
    static constexpr int SPEED_LISTEN_MS = 60;
    static constexpr int SPEED_CONFIRM_MS = 120;
    // How long the line must be quiet before a frame still pending is taken for
    // none: longer than a USB serial adapter holds bytes back inside a frame (its
    // latency timer, 16 ms by default), shorter than the 20 ms a frame behind a
    // false one may wait.
    static constexpr int LINE_QUIET_MS = 18;

    explicit imu(QObject* parent = nullptr);
    ~imu() override;

    // Builds one frame into dst; returns payloadLength + 6.
    static int prepareProtocolPacket(unsigned char* dst, unsigned char type,
                                     const unsigned char* payload, unsigned char payloadLength);

    // Threads.
    void start();
    void loop();
    // Ends the worker and the I/O thread and joins both; safe to call more than once.
    void stop();
    void spin();

    // Port. connect opens the port for this driver alone: one that another program
    // (or driver) has open throws system_error "open" with EBUSY, and nothing stays
    // open (porterrors::portHolder names the holder).
    bool connect(std::string portPath, int baudRate, int dataBits, int parity, int stopBits);
    bool disconnect();
    void readHandler(const boost::system::error_code& error, std::size_t bytes);
    int readNBytes(int n, unsigned char* buffer);
    void waitForNBytes(int n);
    bool setSyncEnabled(bool enabled);
    bool isSyncEnabled();
    bool isConnected();
    std::string getPortName();
    // Line speed of the open connection (0 when closed); follows setBaudRate.
    unsigned int getLineBaudRate();
    // Completions of the read chain since construction (successful or not); lets
    // tests and benchmarks see that a dead port does not spin the I/O thread.
    std::uint64_t readCompletions() const { return readCompletionCount.load(); }

    // Recording taps, run on the I/O thread with dataLock held (or on the thread
    // that closes the line, for the frames it still held): the frame tap once for
    // each sample of a data frame that carried items (a frame that repeats an item
    // carries one sample per occurrence, in order), the chunk tap with the bytes of
    // every successful read before they are framed. They must be quick and must not
    // call the driver. Empty functions remove them; setting waits for a running tap.
    using FrameTap = std::function<void(const DecodedFrame&)>;
    using ChunkTap = std::function<void(const unsigned char* bytes, std::size_t n)>;
    void setRecordingTaps(FrameTap frameTap, ChunkTap chunkTap);
    // What the line brought since the last connect: bytes read, frames that passed
    // their checksum, and frames lost (a bad checksum, an impossible or false
    // length, a frame cut short by a line gone quiet or closed). Counted with
    // relaxed atomics; any thread may read them.
    struct LinkStats {
        std::uint64_t bytes = 0;
        std::uint64_t frames = 0;
        std::uint64_t dropped = 0;
    };
    LinkStats linkStats() const;

    // Decodes one frame (length: the bytes at frame) and applies it to the cache,
    // the flags and the recording tap, and emits; false when it is not a frame
    // whose checksum matches. The read chain calls it with dataLock held.
    bool applyFrame(const unsigned char* frame, int length);

    // Blocks until a data frame has been decoded after the one numbered *seen, or
    // until timeoutMs passes; updates *seen and returns true when a frame came.
    bool waitForNewFrame(std::uint64_t* seen, int timeoutMs);
    // Quaternion items decoded since construction. Several can arrive between two
    // getter calls; a reader that measures the rate counts them here.
    std::uint64_t quaternionsDecoded();

    // Getters: a value is reported once per arrival.
    bool getQuaternion_(float* dst);
    std::vector<float> getQuaternion();
    bool getEuler_(float* dst);
    std::vector<float> getEuler();
    bool getAccelerations_(float* dst);
    std::vector<float> getAccelerations();
    bool getRates_(float* dst);
    std::vector<float> getRates();
    bool getMagneticField_(float* dst);
    std::vector<float> getMagneticField();
    bool getMagneticFieldRaw_(float* dst);
    std::vector<float> getMagneticFieldRaw();
    bool getCovariances_(float* dst);
    std::vector<float> getCovariances();
    bool getAltitude_(float* dst);
    float getAltitude();
    bool getDataRate_(unsigned short* dst);
    unsigned short getDataRate();
    bool getBaudRate_(unsigned int* dst);
    unsigned int getBaudRate();
    bool getOutputs_(unsigned short* dst);
    unsigned short getOutputs();
    unsigned short getFirmwareVersion();
    unsigned short getHardwareVersion();
    unsigned int getSerialNumber();

    // Configuration commands.
    bool waitForResponse(unsigned int id, int unused);
    bool setDataRate_(int rate);
    bool setDataRate(int rate);
    bool setOutputs_(unsigned short mask);
    bool setOutputs(unsigned short mask);
    bool setBaudRate_(unsigned int baud);
    bool setBaudRate(unsigned int baud);
    bool setZeroThreshold_(float threshold);
    bool setZeroThreshold(float threshold);
    bool saveSettings_();
    bool saveSettings();
    bool revertToFactorySettings_();
    bool revertToFactorySettings();
    bool loadSettings_();
    bool loadSettings();
    void resetSettingsFlags();

    // Bounds for the blocking commands. A command that is cancelled, or whose pauses
    // reach the time limit, gives up at its next pause with its failure result;
    // frames are written whole or not at all. limitCommands also clears a cancel;
    // 0 means no limit. cancelCommands may be called from any thread.
    void limitCommands(int milliseconds);
    // The clock the commands pause on (the steady clock unless replaced); set it
    // while no command runs. Null restores the steady clock.
    void setPauseClock(std::shared_ptr<PauseClock> clock);
    void cancelCommands();
    bool commandsAborted();
    // Clears the reply flags, so that an answer to a command given up earlier is
    // never taken for the answer to a later one. Data items keep theirs.
    void forgetReplies();
    // After a write that failed: whether the device echoed it with other values,
    // and the last such echo. Cleared when the next command starts. Read on the
    // thread that gave the command.
    bool lastWrongEcho(MeasurementCache::Parameters* echo) const;
    // The same for a status command (save, factory reset) the device answered with 0.
    bool lastRefused() const;

    // Magnetometer calibration commands.
    bool startCalibration();
    bool stopCalibration();
    unsigned int getCalibrationDataSize();
    std::vector<float> getCalibrationData(unsigned int first, unsigned int second);
    bool setMagneticFieldCalibrationData_(float* bias, float* matrix);
    bool setMagneticFieldCalibrationData(float* bias, float* matrix);

signals:
    void quaternionUpdated(float x, float y, float z, float w);
    void MagneticFieldUpdated(float mag_x, float mag_y, float mag_z);
    void MagneticFieldRawUpdated(float magRaw_x, float magRaw_y, float magRaw_z);
    // The open port failed in a way that means the device is gone (unplugged): the
    // driver has closed it and isConnected() is false. Once per connection;
    // reason is the system's message. The read chain stays idle until connect().
    void deviceLost(QString reason);

private:
    void apply(const DecodedItems& items);
    void armRead();
    // Arms the next read now, or after a short pause while the stream is dense.
    void continueReading(std::size_t bytes);
    // Feeds what a read brought through the receiver; receiverLock held.
    void receive(std::size_t bytes);
    // Delivers what the receiver holds as the line closes or fails, then resets it;
    // receiverLock held.
    void flushReceiver();
    // Whether the pending read was armed on the connection open now; receiverLock held.
    bool readIsCurrent();
    // Decodes one frame of the current connection and counts it; receiverLock held.
    bool deliver(const unsigned char* frame, int length);
    // Adds the frames delivered and lost since droppedBefore to the link counters.
    void countReceived(std::uint64_t droppedBefore);
    void armQuietTimer();
    void onQuiet();
    void takeExclusive();
    void releaseExclusive();
    // Closes the port of a connection whose device is gone; true when this call
    // did it (the caller then reports the loss). fromRead: only when the failed
    // read was armed on the connection still open.
    bool closeLostPort(bool fromRead);
    bool settleSpeed(const std::string& path, std::uint32_t newBaud, std::uint32_t oldBaud);
    bool linkAnswers(int listenFirstMs);
    // One write of a whole frame; true when every byte went out. A write error
    // means the device is gone: reported, and raised as system_error "write_some".
    bool writeToPort(const unsigned char* frame, int length);
    using Answer = CommandExchange::Answer;
    CommandExchange::Port portAnswering(std::function<Answer()> answer);
    // An echo of `id` whose parameters `matches` accepts; one that does not is
    // rejected (its flag consumed, the echo kept for lastWrongEcho) and the frame is
    // sent again when its listening time is over, as for no answer.
    std::function<Answer()> echoOf(int id, std::function<bool(const MeasurementCache::Parameters&)> matches);
    std::function<Answer()> flagOf(int id);
    std::function<Answer()> allSettingsRead();
    std::function<Answer()> calibrationEcho(const float* bias, const float* matrix);
    // Clears the flag of the answer and sends; false at once when not connected.
    bool command(const unsigned char* payload, int length, int answerId, int maxSends, int listenMs,
                 std::function<Answer()> answer);
    bool parameterWrite(unsigned char id, const unsigned char* value, int valueLength, int maxSends,
                        int listenMs, std::function<Answer()> answer);
    bool statusCommand(int code, int maxSends, int listenMs);
    bool settingsRead(int maxSends, int listenMs);
    bool calibrationWrite(const float* bias, const float* matrix, int maxSends, int listenMs);
    bool takeFresh(int id, float* dst);
    bool takeFreshParameters(int id, MeasurementCache::Parameters* dst);
    template <int N> std::vector<float> freshVector(bool (imu::*getter)(float*));

    bool connected = false;
    boost::asio::io_context ioContext;
    std::shared_ptr<boost::asio::serial_port> port;
    std::string portName;
    boost::shared_ptr<boost::thread> workerThread;
    boost::mutex dataLock;
    bool syncEnabled = false;

    MeasurementCache cache;
    CommandExchange commands;
    // The thread that gives commands only.
    bool wrongEchoSeen = false;
    bool refusalSeen = false;
    MeasurementCache::Parameters wrongEcho;

    boost::mutex receiverLock;
    FrameReceiver receiver;  // under receiverLock
    std::uint64_t framesDelivered = 0;  // by the receiver's current pass; under receiverLock
    std::unique_ptr<unsigned char[]> readBuffer;  // I/O thread only

    boost::mutex portLock;
    boost::asio::steady_timer retryTimer;
    boost::asio::steady_timer pauseTimer;
    boost::asio::steady_timer quietTimer;  // I/O thread only
    bool exclusiveTaken = false;  // this driver set TIOCEXCL on the open port; under portLock
    std::chrono::steady_clock::time_point readArmedAt{};  // under portLock
    boost::thread ioThread;
    std::atomic<bool> stopping{false};
    std::atomic<std::uint64_t> readCompletionCount{0};
    std::uint64_t portGeneration = 0;  // bumped by every open and close; under portLock
    std::atomic<std::uint64_t> linkBytes{0};
    std::atomic<std::uint64_t> linkFrames{0};
    std::atomic<std::uint64_t> linkDropped{0};
    std::uint64_t readGeneration = 0;  // portGeneration when the pending read was armed; under portLock
    // No read pending: the port was closed when the last one failed. connect()
    // arms the next; under portLock.
    bool readChainIdle = false;
    // Keeps ioContext.run() going while the chain is idle; released by stop().
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> ioWork;
    bool stopped = false;
    std::uint32_t lineBaud = 0;  // under dataLock
    FrameTap frameTap;  // under dataLock
    ChunkTap chunkTap;  // under dataLock
};
