// imu-magfit: the calibration dialog's fit and grade for a file of raw samples.
// Exit status: 0 a valid fit that can be applied, 1 a fit graded Bad, 2 bad input.

#include <csignal>
#include <cstring>
#include <iostream>
#include <string>

#include "calibration_result.h"
#include "magfit_report.h"
#include "sample_file.h"

namespace {

void usage(std::ostream& out) {
    out << "usage: imu-magfit FILE [--json]\n"
           "Fits an ellipsoid to raw magnetometer samples and grades it.\n"
           "FILE: one sample per line, \"x,y,z\" or three numbers separated by spaces;\n"
           "'#' starts a comment; one header line may come first.\n"
           "--json  print one JSON object (bias, matrix, grade, reason, coverage,\n"
           "        spread, samples, rejected)\n"
           "Exit status: 0 Good or Acceptable, 1 Bad (see reason), 2 bad input.\n";
}

}  // namespace

int main(int argc, char** argv) {
    // A file size limit on what it prints then fails that write, not the program.
    std::signal(SIGXFSZ, SIG_IGN);
    bool json = false;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage(std::cout);
            return 0;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::cerr << "imu-magfit: unknown option " << argv[i] << '\n';
            usage(std::cerr);
            return 2;
        } else if (path.empty()) {
            path = argv[i];
        } else {
            std::cerr << "imu-magfit: more than one file given\n";
            return 2;
        }
    }
    if (path.empty()) {
        usage(std::cerr);
        return 2;
    }

    magcal::SampleSet samples;
    magcal::SampleFileError error;
    if (!magcal::readSampleFile(path, samples, error)) {
        std::cerr << "imu-magfit: " << magcal::describe(error, path) << '\n';
        return 2;
    }
    const magcal::CalibrationResult result = magcal::calibrate(samples);
    if (json)
        magfit::printJson(std::cout, result);
    else
        magfit::printText(std::cout, result);
    return result.applicable() ? 0 : 1;
}
