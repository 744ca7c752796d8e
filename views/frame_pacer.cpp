/*
 * Limits how often a frame callback runs by merging requests into one pending single-shot timer,
 * spaced from the start of the last frame.
 */
#include "frame_pacer.h"

#include <algorithm>
#include <cmath>

FramePacer::FramePacer(std::function<void()> frame, QObject* parent)
    : QObject(parent), frame_(std::move(frame)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        sinceFrame_.start();
        frame_();
    });
}

void FramePacer::request() {
    if (timer_.isActive())
        return;
    // The first request waits 0 ms; at interval 17 with 5 ms elapsed, 12.
    const qint64 since = sinceFrame_.isValid() ? sinceFrame_.elapsed() : intervalMs_;
    timer_.start(int(std::max<qint64>(0, intervalMs_ - since)));
}

int FramePacer::intervalFor(double hz) {
    if (!(hz > 0.0) || hz > 60.0)
        hz = 60.0;
    // Rounded up, so that 60 Hz never becomes 62.5 frames a second.
    return int(std::ceil(1000.0 / hz));
}
