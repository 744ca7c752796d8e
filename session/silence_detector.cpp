/*
 * Decides from a running frame count and a clock when a stream has gone quiet. Each poll either
 * sees the count change, which restarts the wait and ends a silence, or measures the quiet time
 * and emits its start or its next whole second.
 */
#include "silence_detector.h"

#include <QElapsedTimer>

#include <memory>

namespace {

SilenceDetector::Clock monotonicClock() {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    // Copies of this function share one timer and so one starting point.
    return [timer] { return timer->elapsed(); };
}

}  // namespace

SilenceDetector::SilenceDetector(QObject* parent, Clock clk)
    : QObject(parent), clock(clk ? std::move(clk) : monotonicClock()) {
    connect(&pollTimer, &QTimer::timeout, this, [this] {
        if (counter) poll(counter());
    });
}

void SilenceDetector::setStreamingExpected(bool on) {
    if (on == expected) return;
    expected = on;
    // Restarts the wait: switched on at 10000 ms, silence can start at 12000 ms at the earliest.
    lastFrameAt = clock();
    if (!expected) endSilence();
}

void SilenceDetector::poll(std::uint64_t framesSoFar) {
    const qint64 now = clock();
    if (!haveCount || framesSoFar != lastCount) {
        const bool arrived = haveCount;
        haveCount = true;
        lastCount = framesSoFar;
        // The first count is only where counting starts, not a frame.
        if (arrived) {
            lastFrameAt = now;
            endSilence();
            return;
        }
    }
    if (!expected) return;
    const qint64 quietMs = now - lastFrameAt;
    if (quietMs < SILENCE_MS) return;
    // Truncated, so 2000 to 2999 ms all give 2 and repeated polls within a second emit nothing
    // new.
    const int seconds = static_cast<int>(quietMs / 1000);
    if (!silent) {
        silent = true;
        reportedSeconds = seconds;
        emit silenceStarted(seconds);
    } else if (seconds != reportedSeconds) {
        reportedSeconds = seconds;
        emit silenceContinues(seconds);
    }
}

void SilenceDetector::startPolling(FrameCounter frameCounter, int intervalMs) {
    counter = std::move(frameCounter);
    pollTimer.start(intervalMs);
}

void SilenceDetector::stopPolling() {
    pollTimer.stop();
    counter = {};
}

void SilenceDetector::endSilence() {
    if (!silent) return;
    // Cleared before the signal, so a slot asking isSilent() already gets false.
    silent = false;
    reportedSeconds = 0;
    emit silenceEnded();
}
