#pragma once
// Tells when a device that should stream has gone quiet, and for how long.
//
// Fed a count that grows while the device sends (the window gives it the bytes
// that reached the live feed), either by poll() or by its own timer
// (startPolling). Silence starts once the count has not grown for SILENCE_MS
// while streaming is expected; it ends when it grows again, or when streaming is
// no longer expected (outputs switched off, disconnected). One thread: the one
// the detector lives in.

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

class SilenceDetector : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;  // milliseconds, monotonic
    using FrameCounter = std::function<std::uint64_t()>;

    static constexpr int SILENCE_MS = 2000;
    static constexpr int POLL_INTERVAL_MS = 100;

    // clock: a monotonic millisecond clock; the default is QElapsedTimer's.
    explicit SilenceDetector(QObject* parent = nullptr, Clock clock = {});

    // Whether the device should be sending now (connected, outputs not 0). Becoming
    // expected starts the wait afresh.
    void setStreamingExpected(bool expected);

    // framesSoFar: the driver's running count of decoded data frames.
    void poll(std::uint64_t framesSoFar);

    void startPolling(FrameCounter counter, int intervalMs = POLL_INTERVAL_MS);
    void stopPolling();

    bool isSilent() const { return silent; }
    // Whole seconds without a frame while silent; 0 otherwise.
    int silentSeconds() const { return silent ? reportedSeconds : 0; }

signals:
    void silenceStarted(int seconds);
    // Once per further whole second of silence.
    void silenceContinues(int seconds);
    void silenceEnded();

private:
    void endSilence();

    Clock clock;
    QTimer pollTimer;
    FrameCounter counter;
    bool expected = false;
    bool haveCount = false;
    std::uint64_t lastCount = 0;
    qint64 lastFrameAt = 0;
    bool silent = false;
    int reportedSeconds = 0;
};
