/*
 * Keeps the newest log lines in memory by way of a Qt message handler. install() puts keep() in
 * place, which formats each message, appends it under the ring's lock, drops the oldest lines
 * beyond CAPACITY and passes the message on. recentLines() copies the ring under the same lock, so
 * other threads may log meanwhile.
 */
#include "log_ring.h"

#include <QDateTime>

#include <deque>
#include <mutex>

namespace logring {
namespace {

// Never destroyed: a message may come while other statics are torn down at exit.
struct Ring {
    std::mutex lock;
    std::deque<QString> lines;
};
Ring& ring() {
    static Ring* r = new Ring;
    return *r;
}
QtMessageHandler previous = nullptr;

const char* levelName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    return "?";
}

void keep(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    QString line = formatLine(type, context, message);
    {
        Ring& r = ring();
        std::lock_guard<std::mutex> guard(r.lock);
        r.lines.push_back(std::move(line));
        while (r.lines.size() > static_cast<std::size_t>(CAPACITY)) r.lines.pop_front();
    }
    // The lock is released by now, so a slow handler does not hold up other threads or
    // recentLines().
    if (previous) previous(type, context, message);
}

}  // namespace

QString formatLine(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const char* category = context.category ? context.category : "default";
    return QStringLiteral("%1 %2 %3: %4")
        .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), QLatin1String(levelName(type)),
             QLatin1String(category), message);
}

void install() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Creates the ring before the handler that uses it is installed.
        ring();
        previous = qInstallMessageHandler(keep);
    });
}

QStringList recentLines() {
    Ring& r = ring();
    std::lock_guard<std::mutex> guard(r.lock);
    return QStringList(r.lines.begin(), r.lines.end());
}

}  // namespace logring
