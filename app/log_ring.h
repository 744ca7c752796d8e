#pragma once
// The last few hundred log lines of this run, kept in memory for a bug report
// (Help → Save Diagnostics…). install() puts a message handler in front of the
// one in place, which still gets every message. Any thread.

#include <QString>
#include <QStringList>

#include <QtGlobal>

namespace logring {

constexpr int CAPACITY = 500;

// Once per process; later calls do nothing.
void install();
// Oldest first, each as "time level category: text".
QStringList recentLines();
// The line a message becomes in the ring.
QString formatLine(QtMsgType type, const QMessageLogContext& context, const QString& message);

}  // namespace logring
