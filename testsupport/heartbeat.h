#pragma once
// A 20 ms timer on the GUI thread that records how late it ever fired while
// running: the longest time the event loop was kept from running. Scenarios start
// it once their dialog is up, so that building and first painting a window (not
// device work) is not counted.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

class Heartbeat : public QObject {
public:
    static constexpr int PERIOD_MS = 20;
    explicit Heartbeat(bool running = true) {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, this, [this] { beat(); });
        if (running) start();
    }
    void start() {
        clock.start();
        last = 0;
        timer.start(PERIOD_MS);
    }
    void stop() {
        if (timer.isActive()) beat();
        timer.stop();
    }
    // How much later than its period the longest gap between two beats was, ms.
    qint64 worstLateMs() const { return std::max<qint64>(0, worstGap - PERIOD_MS); }
    int beats = 0;

private:
    void beat() {
        const qint64 now = clock.elapsed();
        if (now - last > worstGap) {
            worstGap = now - last;
            worstAt = now;
        }
        last = now;
        ++beats;
    }
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worstGap = 0;

public:
    qint64 worstAt = 0;  // ms after start() when the longest gap ended
};
