#include "port_watcher.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

PortWatcher::PortWatcher(QObject* parent) : QObject(parent) {
    timer.setInterval(CHECK_INTERVAL_MS);
    connect(&timer, &QTimer::timeout, this, &PortWatcher::check);
}

void PortWatcher::start(const QString& path) {
    watchedPath = path;
    timer.start();
    // Queued, so that a path already back is not reported inside start().
    QMetaObject::invokeMethod(this, &PortWatcher::check, Qt::QueuedConnection);
}

void PortWatcher::stop() { timer.stop(); }

bool PortWatcher::canOpen(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

void PortWatcher::check() {
    if (!timer.isActive()) return;
    // A device node appears before udev has given it its group: exists() alone
    // would report a port that cannot be opened yet.
    if (!QFileInfo::exists(watchedPath) || !canOpen(watchedPath)) return;
    timer.stop();
    emit portAppeared(watchedPath);
}
