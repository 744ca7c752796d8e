#include "sample_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>
#include <vector>

namespace magcal {

namespace {

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Split on commas when there are any (an empty field stays, and is no number),
// otherwise on white space.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    if (line.find(',') != std::string::npos) {
        std::size_t from = 0;
        for (;;) {
            const std::size_t comma = line.find(',', from);
            out.push_back(trimmed(line.substr(from, comma == std::string::npos ? std::string::npos : comma - from)));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        return out;
    }
    std::istringstream words(line);
    for (std::string w; words >> w;) out.push_back(w);
    return out;
}

// A finite float (out of range is refused), the whole field consumed; from_chars
// ignores the locale (a Turkish desktop writes decimal commas).
bool number(const std::string& text, float& value) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    if (first == last) return false;
    float v = 0.f;
    const auto [end, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || end != last || !std::isfinite(v)) return false;
    value = v;
    return true;
}

}  // namespace

bool readSamples(std::istream& in, SampleSet& samples, SampleFileError& error) {
    samples.clear();
    error = SampleFileError{};
    std::string raw;
    int lineNo = 0;
    bool seenContent = false;
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string line = trimmed(raw.substr(0, raw.find('#')));
        if (line.empty()) continue;
        const std::vector<std::string> f = fields(line);
        Sample s{};
        bool ok = f.size() == 3;
        for (std::size_t k = 0; ok && k < 3; ++k) ok = number(f[k], s[k]);
        if (ok) {
            samples.push_back(s);
            seenContent = true;
            continue;
        }
        bool anyNumber = false;
        for (const std::string& field : f) {
            float v;
            anyNumber = anyNumber || number(field, v);
        }
        if (!seenContent && !anyNumber) {  // the header
            seenContent = true;
            continue;
        }
        error.kind = SampleFileError::NotThreeNumbers;
        error.line = lineNo;
        error.text = trimmed(raw);
        return false;
    }
    if (samples.size() < MIN_FILE_SAMPLES) {
        error.kind = SampleFileError::TooFewSamples;
        return false;
    }
    return true;
}

bool readSampleFile(const std::string& path, SampleSet& samples, SampleFileError& error) {
    std::ifstream in(path);
    if (!in) {
        error = SampleFileError{};
        error.kind = SampleFileError::CannotOpen;
        error.text = std::strerror(errno);
        return false;
    }
    return readSamples(in, samples, error);
}

bool writeSamples(std::ostream& out, const SampleSet& samples) {
    out << "# raw magnetometer samples, one per line\n";
    out << "x,y,z\n";
    char buffer[64];
    for (const Sample& s : samples) {
        // Shortest form that reads back as the same float, in any locale.
        for (int k = 0; k < 3; ++k) {
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, s[k]);
            out.write(buffer, result.ptr - buffer);
            out.put(k < 2 ? ',' : '\n');
        }
    }
    out.flush();
    return static_cast<bool>(out);
}

bool writeSampleFile(const std::string& path, const SampleSet& samples, std::string& systemError) {
    std::ofstream out(path, std::ios::trunc);
    if (!out) {
        systemError = std::strerror(errno);
        return false;
    }
    if (!writeSamples(out, samples)) {
        systemError = std::strerror(errno ? errno : EIO);
        return false;
    }
    out.close();
    if (!out) {
        systemError = std::strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}

std::string describe(const SampleFileError& error, const std::string& path) {
    std::ostringstream s;
    switch (error.kind) {
    case SampleFileError::None: break;
    case SampleFileError::CannotOpen: s << "cannot open " << path << ": " << error.text; break;
    case SampleFileError::NotThreeNumbers:
        s << path << ": line " << error.line << ": not three numbers: " << error.text;
        break;
    case SampleFileError::TooFewSamples:
        s << path << ": fewer than " << MIN_FILE_SAMPLES << " samples";
        break;
    }
    return s.str();
}

}  // namespace magcal
