#pragma once
// The driver's log: ports opened, closed and lost, frames sent, commands that
// got no answer. Debug lines are off unless QT_LOGGING_RULES turns them on
// ("imu.driver.debug=true"); they are never written per data frame.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(imuDriverLog)
