#pragma once
// The device session's log: each request, its steps and how it ended. Debug
// lines (each request started) are off unless QT_LOGGING_RULES turns them on.

#include <QLoggingCategory>

#include "session/device_task.h"

Q_DECLARE_LOGGING_CATEGORY(imuSessionLog)

namespace sessionlog {
// English names for the log; the windows have their own translated texts.
const char* taskName(DeviceTask task);
const char* outcomeName(SessionReply::Outcome outcome);
}  // namespace sessionlog
