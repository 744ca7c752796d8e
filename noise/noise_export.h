#pragma once
// A noise report as text for other programs: the JSON object imu-noise --json
// prints, and Kalibr's imu.yaml (each sensor's value the largest of its axes).

#include <string>

#include "noise/noise_analysis.h"

namespace noise {

std::string reportJson(const NoiseReport& report);
std::string kalibrYaml(const NoiseReport& report, const std::string& rostopic = "/imu0");
// The shortest decimal text that reads back as the same double.
std::string shortest(double v);

}  // namespace noise
