#include "driver_log.h"

Q_LOGGING_CATEGORY(imuDriverLog, "imu.driver", QtInfoMsg)
