#pragma once
// The window's log: connections made and lost, settings saved, files written.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(imuAppLog)
