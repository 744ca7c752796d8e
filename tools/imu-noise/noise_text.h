#pragma once
// A noise report as imu-noise prints it without --json: one line per axis.

#include <iosfwd>
#include <string>

#include "noise/noise_analysis.h"

namespace noisetext {

void print(std::ostream& out, const std::string& path, const noise::NoiseReport& report);

}  // namespace noisetext
