// imu-magfit: the calibration dialog's fit and grade for a file of raw samples.
// Exit status: 0 a valid fit that can be applied, 1 a fit graded Bad, 2 bad usage
// or a file that cannot be read.

#include <csignal>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "calibration/calibration_result.h"
#include "magfit_report.h"
#include "calibration/sample_file.h"

namespace {

void usage(std::ostream& out) {
    out << "usage: imu-magfit FILE [--json] [--columns A,B,C]\n"
           "       imu-magfit -h|--help | -v|--version\n"
           "Fits an ellipsoid to raw magnetometer samples and grades it.\n"
           "FILE: one sample per line, \"x,y,z\", \"x;y;z\" or three numbers separated by\n"
           "spaces (with semicolons a decimal comma is read as a point);\n"
           "'#' starts a comment; one header line may come first.\n"
           "A CSV recording of imu-config (--record, or Record in the window) is read\n"
           "by its header: the columns mag_raw_x, mag_raw_y, mag_raw_z; rows where they\n"
           "are empty are skipped. Switch the raw field on in Settings before recording.\n"
           "--columns A,B,C  the three columns to fit, by header name (the unit in\n"
           "        brackets may be left off) or by number from 1, in any CSV\n"
           "--json  print one JSON object (bias, matrix, grade, reason,\n"
           "        bias_uncertainty, coverage, spread, samples, rejected, duplicates,\n"
           "        radius, radius_spread, offset_radii)\n"
           "The matrix is the whole correction sent to the device, row by row:\n"
           "corrected = matrix * (raw - bias).\n"
           "bias_uncertainty: the radius about the bias, in the samples' units, that\n"
           "holds the true centre with 95 % confidence (null when not determined).\n"
           "coverage: the share of field directions the samples cover, 0 unless the\n"
           "fit stands (a device lying still covers nothing).\n"
           "Exit status: 0 Good or Acceptable, 1 Bad (see reason), 2 bad usage or a\n"
           "file that cannot be read.\n";
}

// Keeps empty pieces: "A,,C" gives three parts with a blank in the middle, "A,B," ends in a blank
// one, and an empty list gives a single blank part. The caller counts on this to find a missing
// name.
std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = list.find(',', from);
        out.push_back(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) return out;
        from = comma + 1;
    }
}

// Returns the exit status for bad usage, so main() can report and leave in one statement.
int badUsage(const std::string& message) {
    std::cerr << "imu-magfit: " << message << "\nTry 'imu-magfit --help' for more information.\n";
    return 2;
}

}  // namespace

// Arguments are taken from left to right and the first that settles the matter wins: "--help
// --bogus" prints the help, "--bogus --help" is an error. Only after all of them are read is the
// file opened, fitted and printed. Messages go to standard error, so standard output holds nothing
// but the result.
int main(int argc, char** argv) {
    // A file size limit on what it prints then fails that write, not the program.
    std::signal(SIGXFSZ, SIG_IGN);
    bool json = false;
    std::string path;
    magcal::SampleReadOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--json") {
            json = true;
        } else if (arg == "--help" || arg == "-h") {
            usage(std::cout);
            return 0;
        } else if (arg == "--version" || arg == "-v") {
            std::cout << "imu-magfit " << IMU_VERSION << '\n';
            return 0;
        } else if (arg == "--columns" || arg.rfind("--columns=", 0) == 0) {
            std::string list;
            if (arg == "--columns") {
                // Tested before argv[++i] so that the option as the last argument does not read
                // past the list. The next argument is taken whatever it looks like: "--columns
                // --json" makes "--json" the list, which then fails as a single name.
                if (i + 1 == argc) return badUsage("--columns needs three column names: A,B,C");
                list = argv[++i];
            } else {
                list = arg.substr(std::strlen("--columns="));
            }
            // Replaces the list of an earlier --columns, so the last one counts.
            options.columns = split(list);
            bool blank = false;
            for (const std::string& c : options.columns) blank = blank || c.empty();
            if (options.columns.size() != 3 || blank)
                return badUsage("--columns needs three column names: A,B,C, not " + magcal::quoted(list));
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is too short to get here and is taken as the file's name.
            return badUsage("unknown option " + magcal::quoted(arg));
        } else if (path.empty()) {
            path = arg;
        } else {
            return badUsage("more than one file given");
        }
    }
    if (path.empty()) return badUsage("no file given");

    magcal::SampleSet samples;
    magcal::SampleFileError error;
    magcal::SampleReadInfo info;
    // Without --columns, options goes in as it was constructed, with no column chosen here.
    if (!magcal::readSampleFile(path, samples, error, options, &info)) {
        std::cerr << "imu-magfit: " << magcal::describe(error, path) << '\n';
        return 2;
    }
    // Rows left out do not stop the fit. The note goes to standard error so that the output of
    // --json stays one object.
    if (info.skippedRows > 0)
        std::cerr << "imu-magfit: " << path << ": skipped " << info.skippedRows
                  << " rows without the chosen columns\n";
    const magcal::CalibrationResult result = magcal::calibrate(samples);
    if (json)
        magfit::printJson(std::cout, result);
    else
        magfit::printText(std::cout, result);
    // Decided after printing, so a fit that cannot be applied still shows its numbers and the
    // reason before the status of 1.
    return result.applicable() ? 0 : 1;
}
