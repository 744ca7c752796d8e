#pragma once
// Waits for a device path to come back after its device went away.
//
// GUI thread (or any thread with an event loop): a check every 500 ms costs one
// stat() while the path is absent. When the path exists and opens for reading
// and writing, portAppeared is emitted once and the watcher stops; start() again
// to wait for the next return.

#include <QObject>
#include <QString>
#include <QTimer>

class PortWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int CHECK_INTERVAL_MS = 500;

    explicit PortWatcher(QObject* parent = nullptr);

    // Watches path (replacing any path watched before). The first check runs on
    // the next pass of the event loop, so a path already back is reported at once.
    void start(const QString& path);
    void stop();
    bool isWatching() const { return timer.isActive(); }
    QString path() const { return watchedPath; }

    // True when path names something that opens for reading and writing now.
    // Opens without waiting for a modem line and closes again at once.
    static bool canOpen(const QString& path);

signals:
    void portAppeared(const QString& path);

private:
    void check();

    QTimer timer;
    QString watchedPath;
};
