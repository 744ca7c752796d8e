/*
 * Defines the imu.app logging category, enabled from info level upward by default.
 */
#include "app_log.h"

Q_LOGGING_CATEGORY(imuAppLog, "imu.app", QtInfoMsg)
