#pragma once
// The one reader of the device's stream. Every decoded sample enters here once,
// from whatever produces it (the driver's I/O thread, a replay, a remote topic),
// and every consumer reads it from here; no consumer can take another's values.
//
// Two ways to read:
//  - a sink runs on the producer's thread for every sample (and every chunk of
//    raw bytes), under the feed's lock: it must only copy what it needs into a
//    buffer of its own (recorders, the ROS 2 publisher);
//  - a reader keeps a cursor and drains every sample since its last drain,
//    typically on `samplesReady` (labels, plot, pose view, calibration).
// `samplesReady` is coalesced: at most one is queued at a time, so a burst of
// samples costs the receiving thread one event.
//
// Threads: producers and sinks on any thread; readers may drain from any thread;
// `samplesReady` is emitted on the feed's thread.

#include <QObject>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "driver/decoded_frame.h"

struct LiveSample {
    // Host steady clock at receipt in ns (a replay: the recording's own time).
    std::int64_t timeNs = 0;
    // System clock at receipt in ns since the epoch, never decreasing (ROS stamps).
    std::int64_t stampNs = 0;
    DecodedFrame frame;
};

struct LiveCounts {
    std::uint64_t bytes = 0;    // raw bytes that reached the feed
    std::uint64_t samples = 0;  // samples pushed
    std::uint64_t dropped = 0;  // frames the source lost (bad checksum, impossible length)
    unsigned lineBaud = 0;      // the source's line speed; 0 while it has no line open
};

class LiveFeed : public QObject {
    Q_OBJECT
public:
    // Samples kept for a reader that has not drained; beyond it the oldest are
    // lost to that reader and counted. A minute at 1000 Hz.
    static constexpr std::size_t READER_CAPACITY = std::size_t(1) << 16;

    explicit LiveFeed(QObject* parent = nullptr);
    ~LiveFeed() override;

    // Producer side, any thread.
    void push(const DecodedFrame& frame);  // stamped now on both clocks
    void pushSample(const LiveSample& sample);
    void pushBytes(const unsigned char* bytes, std::size_t n);
    // Where `counts().dropped` comes from (the driver's receiver); empty: 0.
    void setDroppedSource(std::function<std::uint64_t()> source);
    // Where `counts().lineBaud` comes from; empty: 0. It may take a lock of the
    // source's: counts() calls both sources outside the feed's lock.
    void setLineBaudSource(std::function<unsigned()> source);
    // A new source or connection: the newest values and the counters start again.
    // Readers keep their cursors; samples not yet drained stay drainable.
    void restart();

    // The newest value of every item seen since the last restart; `items` tells
    // which ones arrived at least once.
    DecodedFrame newest() const;
    // Samples pushed since construction; a reader can tell from it whether
    // anything came without draining.
    std::uint64_t sequence() const { return pushed.load(std::memory_order_acquire); }
    // Not from a sink: the sources may take the lock the producer holds.
    LiveCounts counts() const;

    using ReaderId = int;
    // The reader starts at the next sample pushed.
    ReaderId addReader();
    void removeReader(ReaderId id);
    // Appends every sample since this reader's last drain to `out`; returns how
    // many it lost because it fell more than READER_CAPACITY behind.
    std::uint64_t drain(ReaderId id, std::vector<LiveSample>& out);

    using SampleSink = std::function<void(const LiveSample&)>;
    using ByteSink = std::function<void(std::int64_t timeNs, const unsigned char* bytes, std::size_t n)>;
    using SinkId = int;
    // Either may be empty. Removing waits for a call that is running.
    SinkId addSink(SampleSink onSample, ByteSink onBytes = {});
    void removeSink(SinkId id);

    static std::int64_t steadyNowNs();
    static std::int64_t systemNowNs();

signals:
    void samplesReady();

private:
    struct Sink {
        SampleSink onSample;
        ByteSink onBytes;
    };
    void trimLocked();
    void notify();

    mutable std::mutex lock;
    std::deque<LiveSample> kept;        // samples from keptFrom on; under lock
    std::uint64_t keptFrom = 0;         // sequence number of kept.front(); under lock
    std::map<ReaderId, std::uint64_t> readers;  // next sequence number each reader drains; under lock
    std::map<SinkId, Sink> sinks;       // under lock
    int nextId = 1;                     // under lock
    DecodedFrame latest;                // under lock
    std::int64_t lastStampNs = 0;       // under lock
    std::uint64_t bytesIn = 0;          // under lock
    std::uint64_t samplesIn = 0;        // under lock; since restart
    std::function<std::uint64_t()> droppedSource;  // under lock
    std::function<unsigned()> lineBaudSource;      // under lock
    std::atomic<std::uint64_t> pushed{0};
    std::atomic<bool> notifyQueued{false};
};
