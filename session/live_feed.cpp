/*
 * Fans each decoded sample out to three places under one mutex: the merged newest values, the
 * sinks on the producer's own thread, and a queue that readers drain through cursors. Sequence
 * numbers tie the queue together: keptFrom + kept.size() is the number of the next sample, and a
 * cursor is the number its reader wants next. Trimming runs after a push with readers, a drain or
 * a reader's removal. The wake-up signal is queued after the lock is released.
 */
#include "live_feed.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>

LiveFeed::LiveFeed(QObject* parent) : QObject(parent) {}

LiveFeed::~LiveFeed() = default;

std::int64_t LiveFeed::steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::int64_t LiveFeed::systemNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch()).count();
}

void LiveFeed::push(const DecodedFrame& frame) {
    // The steady time serves for intervals, the system time for stamps; pushSample may still raise
    // the latter.
    LiveSample sample;
    sample.timeNs = steadyNowNs();
    sample.stampNs = systemNowNs();
    sample.frame = frame;
    pushSample(sample);
}

void LiveFeed::pushSample(const LiveSample& in) {
    {
        std::lock_guard<std::mutex> guard(lock);
        // A copy, because the stamp may be raised: after 1000, a sample stamped 900 goes out as
        // 1000. Sinks and readers both get the adjusted copy.
        LiveSample sample = in;
        // The system clock may be stepped back (NTP, the user); a subscriber's
        // stamps must not follow it.
        if (sample.stampNs < lastStampNs) sample.stampNs = lastStampNs;
        lastStampNs = sample.stampNs;
        // Merges item by item, so an item absent from this frame keeps its earlier value in
        // latest.
        for (int id = 0; id < 32; ++id) {
            if (!sample.frame.has(id)) continue;
            const int offset = DecodedFrame::offsetOf(id);
            const int count = DecodedFrame::countOf(id);
            if (offset < 0) continue;
            std::copy(sample.frame.values + offset, sample.frame.values + offset + count,
                      latest.values + offset);
        }
        latest.items |= sample.frame.items;
        ++samplesIn;
        // Sinks run with the mutex held, and it is not recursive: a sink that calls a locking
        // method of the feed would deadlock.
        for (auto& entry : sinks)
            if (entry.second.onSample) entry.second.onSample(sample);
        if (!readers.empty()) {
            kept.push_back(sample);
            trimLocked();
        } else {
            // With no readers nothing is stored, but this sample still uses up a number: keptFrom
            // 10 with an empty queue becomes 11, where a reader added now would start.
            keptFrom += kept.size() + 1;
            kept.clear();
        }
        pushed.fetch_add(1, std::memory_order_release);
    }
    notify();
}

void LiveFeed::pushBytes(const unsigned char* bytes, std::size_t n) {
    if (n == 0) return;
    std::lock_guard<std::mutex> guard(lock);
    bytesIn += n;
    if (sinks.empty()) return;
    // One time for the whole chunk, so every sink sees the same value.
    const std::int64_t t = steadyNowNs();
    for (auto& entry : sinks)
        if (entry.second.onBytes) entry.second.onBytes(t, bytes, n);
}

void LiveFeed::setDroppedSource(std::function<std::uint64_t()> source) {
    std::lock_guard<std::mutex> guard(lock);
    droppedSource = std::move(source);
}

void LiveFeed::setLineBaudSource(std::function<unsigned()> source) {
    std::lock_guard<std::mutex> guard(lock);
    lineBaudSource = std::move(source);
}

void LiveFeed::restart() {
    std::lock_guard<std::mutex> guard(lock);
    // lastStampNs is left alone, so stamps do not go back across a restart either.
    latest = DecodedFrame{};
    bytesIn = 0;
    samplesIn = 0;
}

DecodedFrame LiveFeed::newest() const {
    std::lock_guard<std::mutex> guard(lock);
    return latest;
}

LiveCounts LiveFeed::counts() const {
    LiveCounts c;
    std::function<std::uint64_t()> dropped;
    std::function<unsigned()> lineBaud;
    {
        std::lock_guard<std::mutex> guard(lock);
        c.bytes = bytesIn;
        c.samples = samplesIn;
        // Copied, so that a source replaced meanwhile stays callable here.
        dropped = droppedSource;
        lineBaud = lineBaudSource;
    }
    // The driver pushes with its own lock held, and its line speed is under that
    // lock: asked under ours, the two would wait for each other.
    if (dropped) c.dropped = dropped();
    if (lineBaud) c.lineBaud = lineBaud();
    return c;
}

LiveFeed::ReaderId LiveFeed::addReader() {
    std::lock_guard<std::mutex> guard(lock);
    // Readers and sinks draw from the same counter, so a reader's id never equals a sink's.
    const ReaderId id = nextId++;
    readers[id] = keptFrom + kept.size();
    return id;
}

void LiveFeed::removeReader(ReaderId id) {
    std::lock_guard<std::mutex> guard(lock);
    readers.erase(id);
    // The removed reader may have been the slowest, holding samples nobody else wants.
    trimLocked();
}

std::uint64_t LiveFeed::drain(ReaderId id, std::vector<LiveSample>& out) {
    std::lock_guard<std::mutex> guard(lock);
    const auto it = readers.find(id);
    if (it == readers.end()) return 0;
    std::uint64_t lost = 0;
    // Trimming has passed this cursor: at 100 with keptFrom 130, 30 samples are lost and reading
    // resumes at 130.
    if (it->second < keptFrom) {
        lost = keptFrom - it->second;
        it->second = keptFrom;
    }
    const std::size_t first = static_cast<std::size_t>(it->second - keptFrom);
    out.insert(out.end(), kept.begin() + static_cast<std::ptrdiff_t>(first), kept.end());
    it->second = keptFrom + kept.size();
    trimLocked();
    return lost;
}

LiveFeed::SinkId LiveFeed::addSink(SampleSink onSample, ByteSink onBytes) {
    std::lock_guard<std::mutex> guard(lock);
    const SinkId id = nextId++;
    sinks[id] = Sink{std::move(onSample), std::move(onBytes)};
    return id;
}

void LiveFeed::removeSink(SinkId id) {
    std::lock_guard<std::mutex> guard(lock);
    sinks.erase(id);
}

// Under lock: drops what every reader has drained, and what the slowest is
// too far behind to keep.
void LiveFeed::trimLocked() {
    // Starts at the end of the queue, so without readers everything is dropped.
    std::uint64_t oldestWanted = keptFrom + kept.size();
    for (const auto& r : readers) oldestWanted = std::min(oldestWanted, r.second);
    while (!kept.empty() && (keptFrom < oldestWanted || kept.size() > READER_CAPACITY)) {
        kept.pop_front();
        ++keptFrom;
    }
}

void LiveFeed::notify() {
    // A previous true means an event is already waiting, and its readers will find this sample
    // too.
    if (notifyQueued.exchange(true, std::memory_order_acq_rel)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so a sample pushed while the readers
            // drain queues the next one.
            notifyQueued.store(false, std::memory_order_release);
            emit samplesReady();
        },
        Qt::QueuedConnection);
}
