/*
 * Plays a recording into a LiveFeed from a thread of its own, at the pace of the sample times
 * divided by the speed. The control methods only leave a wish in the shared state under the lock
 * and wake the thread; run() carries it out. Once the thread runs, the source is used by it alone,
 * and signals are queued to the player object's own thread.
 */
#include "replay_player.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <vector>

#include "replay/recording_source.h"
#include "session/live_feed.h"

namespace {
using Clock = std::chrono::steady_clock;
double seconds(const LiveSample& s) { return double(s.timeNs) * 1e-9; }
}  // namespace

ReplayPlayer::ReplayPlayer(std::unique_ptr<RecordingSource> src, LiveFeed& f, QObject* parent)
    : QObject(parent), source(std::move(src)), feed(f) {
    // These are set before the thread starts, as run() reads them at once.
    start = source->startSeconds();
    end = source->endSeconds();
    pos = start;
    worker = std::thread(&ReplayPlayer::run, this);
}

ReplayPlayer::~ReplayPlayer() {
    {
        // Set under the lock, so the thread cannot miss it between testing quit and starting to
        // wait. The join below must come before the members it uses are destroyed.
        std::lock_guard<std::mutex> guard(lock);
        quit = true;
    }
    wake.notify_all();
    worker.join();
}

void ReplayPlayer::play() {
    {
        std::lock_guard<std::mutex> guard(lock);
        playing = true;
        changed = true;
    }
    wake.notify_all();
}

void ReplayPlayer::pause() {
    {
        std::lock_guard<std::mutex> guard(lock);
        playing = false;
        changed = true;
    }
    wake.notify_all();
}

void ReplayPlayer::setSpeed(double factor) {
    {
        std::lock_guard<std::mutex> guard(lock);
        rate = std::clamp(factor, MIN_SPEED, MAX_SPEED);
        changed = true;
    }
    wake.notify_all();
}

void ReplayPlayer::setLoop(bool on) { looping = on; }

void ReplayPlayer::setHistorySeconds(double s) { history = std::max(0.0, s); }

void ReplayPlayer::seek(double s) {
    {
        // There is one slot for orders: a new one replaces one the thread has not taken yet, so
        // two quick steps may move by one sample.
        std::lock_guard<std::mutex> guard(lock);
        order = Order::Seek;
        orderAt = std::clamp(s, start, end);
    }
    wake.notify_all();
}

void ReplayPlayer::stepForward() {
    {
        std::lock_guard<std::mutex> guard(lock);
        order = Order::StepForward;
    }
    wake.notify_all();
}

void ReplayPlayer::stepBack() {
    {
        std::lock_guard<std::mutex> guard(lock);
        order = Order::StepBack;
    }
    wake.notify_all();
}

void ReplayPlayer::reportProblemOnce() {
    const QString what = source->problem();
    if (what.isEmpty() || problemTold) return;
    problemTold = true;
    // The text goes along as a copy, since the thread may use the source further before the signal
    // is emitted.
    QMetaObject::invokeMethod(this, [this, what] { emit problem(what); }, Qt::QueuedConnection);
}

// Player thread. `next` is the sample to feed when it falls due: at
// anchorWall + (its time - anchorTime) / speed.
void ReplayPlayer::run() {
    LiveSample next;
    bool haveNext = source->next(next);
    if (!haveNext) reportProblemOnce();
    Clock::time_point anchorWall = Clock::now();
    double anchorTime = start;
    // Takes a copy, so the new stamp does not touch the caller's sample; timeNs keeps the
    // recording's time, which pos follows.
    const auto feedNow = [this](LiveSample s) {
        s.stampNs = LiveFeed::systemNowNs();
        feed.pushSample(s);
        pos = seconds(s);
    };
    // Feeds [t - history, t) and the first sample at or after t; `next` follows it.
    const auto jump = [&](double t) {
        QMetaObject::invokeMethod(this, [this, t] { emit jumped(t); }, Qt::QueuedConnection);
        // With t = 10 and a history of 5, the samples from 5 up to 10 are fed at once and without
        // pacing, then the first one at or after 10.
        source->seek(std::max(start, t - history.load()));
        LiveSample s;
        bool have = source->next(s);
        while (have && seconds(s) < t) {
            feedNow(s);
            have = source->next(s);
        }
        if (have) {
            feedNow(s);
            haveNext = source->next(next);
        } else {
            haveNext = false;
        }
        if (!haveNext) reportProblemOnce();
        anchorWall = Clock::now();
        anchorTime = pos;
    };
    // The time of the last sample before t, or t when there is none.
    const auto timeBefore = [&](double t) {
        double found = t;
        // Looks back 1, 8, 64 and more seconds until a sample turns up or the start is reached.
        // With t = 100 and the last earlier sample at 95, the first window finds nothing and the
        // second, from 92, finds it. This moves the source, so a jump() has to follow.
        for (double back = 1.0; back < 1e9; back *= 8) {
            source->seek(std::max(start, t - back));
            LiveSample s;
            while (source->next(s) && seconds(s) < t) found = seconds(s);
            if (found < t || t - back <= start) break;
        }
        return found;
    };

    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        if (quit) return;
        if (order != Order::None) {
            const Order o = order;
            const double at = orderAt;
            // Cleared before the lock is released, so an order that arrives during the work is
            // kept for the next round.
            order = Order::None;
            guard.unlock();
            if (o == Order::Seek) {
                jump(at);
            } else if (o == Order::StepForward) {
                if (haveNext) {
                    feedNow(next);
                    haveNext = source->next(next);
                    if (!haveNext) reportProblemOnce();
                }
            } else {
                const double before = timeBefore(pos);
                jump(before);
            }
            anchorWall = Clock::now();
            anchorTime = pos;
            guard.lock();
            continue;
        }
        if (changed) {
            changed = false;
            // Counts anew from the last sample fed. Without this, a pause of 10 s would leave the
            // next samples overdue and send them in a burst, and a new speed would also apply to
            // time already played.
            anchorWall = Clock::now();
            anchorTime = pos;
        }
        if (!playing) {
            // Any wake leads back to the top, where quit, orders and changes are tested again.
            wake.wait(guard);
            continue;
        }
        if (!haveNext) {
            if (looping) {
                guard.unlock();
                jump(start);
                guard.lock();
                continue;
            }
            // Another play() here only repeats ended() unless looping is on or an order has
            // brought the source back to samples.
            playing = false;
            QMetaObject::invokeMethod(this, [this] { emit ended(); }, Qt::QueuedConnection);
            continue;
        }
        // A sample at 12 s with the anchor at 10 s and speed 2 falls due 1 s after anchorWall.
        const double wait = (seconds(next) - anchorTime) / rate.load();
        const auto due = anchorWall + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait));
        if (Clock::now() < due) {
            wake.wait_until(guard, due);
            continue;
        }
        guard.unlock();
        // Everything that fell due goes at once (a thread woken late loses nothing).
        int fed = 0;
        // The limit brings the thread back to the top after 4096 samples even when it lags behind,
        // so that a pause or an order gets its turn.
        while (haveNext && fed < 4096) {
            const double w = (seconds(next) - anchorTime) / rate.load();
            if (anchorWall + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(w)) >
                Clock::now())
                break;
            feedNow(next);
            haveNext = source->next(next);
            ++fed;
        }
        if (!haveNext) reportProblemOnce();
        guard.lock();
    }
}
