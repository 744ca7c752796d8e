#pragma once
// Raw magnetometer samples as text: one sample per line, "x,y,z" or three numbers
// separated by white space; '#' starts a comment; one header line (no numbers in
// it) may come before the first sample. Pure, any thread.

#include <iosfwd>
#include <string>

#include "ellipsoid_fit.h"

namespace magcal {

struct SampleFileError {
    enum Kind { None, CannotOpen, NotThreeNumbers, TooFewSamples } kind = None;
    int line = 0;          // 1-based, for NotThreeNumbers
    std::string text;      // the offending line, or the system's message for CannotOpen
};

constexpr std::size_t MIN_FILE_SAMPLES = 4;

// Reads every sample; on an error returns false and says where.
bool readSamples(std::istream& in, SampleSet& samples, SampleFileError& error);
bool readSampleFile(const std::string& path, SampleSet& samples, SampleFileError& error);

// Writes a comment, a header and one "x,y,z" line per sample, each float exact.
bool writeSamples(std::ostream& out, const SampleSet& samples);
bool writeSampleFile(const std::string& path, const SampleSet& samples, std::string& systemError);

// The error in English, e.g. "line 7: not three numbers: 1.0,2.0".
std::string describe(const SampleFileError& error, const std::string& path);

}  // namespace magcal
