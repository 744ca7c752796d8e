#pragma once
// Runs a frame callback at most once per display interval, however often a frame
// is asked for: requests between two frames are merged into the next one. GUI
// thread only.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>

class FramePacer : public QObject {
public:
    explicit FramePacer(std::function<void()> frame, QObject* parent = nullptr);

    // Asks for one frame: at once when the last one is an interval old, otherwise
    // when it becomes so.
    void request();
    bool pending() const { return timer_.isActive(); }
    // Forgets a request: the frame it asked for was drawn another way.
    void cancel() { timer_.stop(); }
    // A frame that was drawn outside the pacer (an expose) also counts.
    void frameDrawn() { sinceFrame_.start(); }

    void setRefreshRate(double hz) {
        refreshHz_ = hz;
        intervalMs_ = std::max(intervalFor(refreshHz_), intervalFor(capHz_));
    }
    // Never more frames a second than this, whatever the display does.
    void setCap(double hz) {
        capHz_ = hz;
        setRefreshRate(refreshHz_);
    }
    int intervalMs() const { return intervalMs_; }
    // Milliseconds between frames for a display refreshing at hz, never faster than
    // 60 frames a second; an unknown rate (0 or less) counts as 60.
    static int intervalFor(double hz);

private:
    std::function<void()> frame_;
    QTimer timer_;
    QElapsedTimer sinceFrame_;
    int intervalMs_ = 17;
    double refreshHz_ = 60.0;
    double capHz_ = 60.0;
};
