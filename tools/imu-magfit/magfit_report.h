#pragma once
// The result of a fit as imu-magfit prints it: "key: value" lines, or one JSON object.

#include <iosfwd>

#include "calibration/calibration_result.h"

namespace magfit {

void printText(std::ostream& out, const magcal::CalibrationResult& r);
void printJson(std::ostream& out, const magcal::CalibrationResult& r);

}  // namespace magfit
