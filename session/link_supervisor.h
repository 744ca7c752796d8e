#pragma once
// Watches the connection the device session made: says when the device went
// away, when its path came back (connect again, at the speed it had), and when a
// device that should stream has gone quiet. The window only shows what it says.
//
// Qt Core; construct and call on the thread of the session (the GUI thread).

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class DeviceSession;
class PortWatcher;
class SilenceDetector;
struct SessionReply;

class LinkSupervisor : public QObject {
    Q_OBJECT
public:
    using FrameCounter = std::function<std::uint64_t()>;

    // frames: a running count of what the device sends (the window counts the
    // bytes that reach the live feed); silence is this count standing still.
    LinkSupervisor(DeviceSession* session, FrameCounter frames, QObject* parent = nullptr);

    // A probe starts; returning: it was started by deviceReturned.
    void probeStarted(bool returning);
    // The probe proved path at baud.
    void connectionUp(const QString& path, int baud);
    // Disconnect, or a probe that failed: nothing is awaited any more.
    void connectionClosed();

    bool isUp() const { return state == State::Up; }
    bool awaitingReturn() const { return state == State::AwaitingReturn; }
    bool isSilent() const;
    int silentSeconds() const;
    // The device's output selection as last read or written; -1 until one says.
    int knownOutputs() const { return outputs; }

signals:
    // Once per loss while connected; the session's requests end on their own.
    void deviceLost();
    // The lost device's path opens again: connect to it at baud.
    void deviceReturned(const QString& path, int baud);
    void silenceStarted(int seconds);
    void silenceContinues(int seconds);
    void silenceEnded();
    void outputsKnown(unsigned short mask);

private:
    enum class State { Idle, Probing, Up, AwaitingReturn };
    void onLost();
    void onPortAppeared(const QString& path);
    void onOutputs(unsigned short mask);
    void onReply(const SessionReply& reply);
    void stopStream();

    DeviceSession* session;
    FrameCounter frames;
    PortWatcher* watcher;
    SilenceDetector* silence;
    State state = State::Idle;
    bool returning = false;  // the probe under way reconnects a lost device
    QString path;
    int baud = 0;
    int outputs = -1;
};
