#include "log_ring.h"

#include <QDateTime>

#include <deque>
#include <mutex>

namespace logring {
namespace {

std::mutex ringLock;
std::deque<QString> ring;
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
        std::lock_guard<std::mutex> guard(ringLock);
        ring.push_back(std::move(line));
        while (ring.size() > static_cast<std::size_t>(CAPACITY)) ring.pop_front();
    }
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
    std::call_once(once, [] { previous = qInstallMessageHandler(keep); });
}

QStringList recentLines() {
    std::lock_guard<std::mutex> guard(ringLock);
    return QStringList(ring.begin(), ring.end());
}

}  // namespace logring
