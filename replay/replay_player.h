#pragma once
// Plays a recording into a live feed at its own pace (times a speed), so the
// window shows it as it would a device. Play, pause, speed, seek, one step,
// loop; the source is read on the player's own thread, so a slow disk never
// holds the caller.
//
// A seek or a step feeds the samples of `historySeconds` before the new place
// at once (the plot shows the past of the new place), then the sample there;
// each such jump starts with `jumped` so views can forget what they held.
//
// Threads: construct and call from one thread (the GUI thread); signals arrive there.

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class LiveFeed;
class RecordingSource;

class ReplayPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr double MIN_SPEED = 0.25;
    static constexpr double MAX_SPEED = 8.0;

    ReplayPlayer(std::unique_ptr<RecordingSource> source, LiveFeed& feed, QObject* parent = nullptr);
    ~ReplayPlayer() override;  // stops the thread; the feed gets nothing after

    double startSeconds() const { return start; }
    double endSeconds() const { return end; }
    // Time of the sample fed last (the start before any).
    double position() const { return pos.load(); }
    bool isPlaying() const { return playing.load(); }
    double speed() const { return rate.load(); }
    bool loops() const { return looping.load(); }

    void play();
    void pause();
    void setSpeed(double factor);  // clamped to MIN_SPEED..MAX_SPEED
    void setLoop(bool on);
    void setHistorySeconds(double seconds);
    // Feeds the history up to `seconds`, then the sample there; keeps playing or paused.
    void seek(double seconds);
    // While paused: the next sample, or back to the one before.
    void stepForward();
    void stepBack();

signals:
    // Views forget what they held: the feed goes on from another place.
    void jumped(double seconds);
    void ended();                    // played to the end (never while looping)
    void problem(const QString& what);  // the file stopped being readable there

private:
    enum class Order { None, Seek, StepForward, StepBack };
    void run();
    void jumpTo(double seconds, bool feedHistory);
    void reportProblemOnce();

    std::unique_ptr<RecordingSource> source;  // player thread
    LiveFeed& feed;
    double start = 0;
    double end = 0;
    std::atomic<double> pos{0};
    std::atomic<bool> playing{false};
    std::atomic<double> rate{1.0};
    std::atomic<bool> looping{false};
    std::atomic<double> history{10.0};

    std::mutex lock;
    std::condition_variable wake;
    bool quit = false;         // under lock
    Order order = Order::None; // under lock
    double orderAt = 0;        // under lock
    bool changed = false;      // under lock: play/pause/speed changed
    bool problemTold = false;  // player thread
    std::thread worker;
};
