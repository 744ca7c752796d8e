// imu-noise: the noise of a still device from its recording, for an estimator's
// configuration. Exit status: 0 done, 1 an output file could not be written,
// 2 bad usage or a recording that cannot be analysed.

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include <QGuiApplication>

#include "noise/noise_analysis.h"
#include "noise/noise_export.h"
#include "noise/noise_plot.h"
#include "noise/recording_reader.h"
#include "noise_text.h"

namespace {

void usage(std::ostream& out) {
    out << "usage: imu-noise RECORDING [--json] [--kalibr FILE] [--plot FILE.png|FILE.svg]\n"
           "                 [--from S] [--to S]\n"
           "       imu-noise -h|--help | -v|--version\n"
           "The noise of a device that lay still while it was recorded: for each gyro and\n"
           "accelerometer axis the overlapping Allan deviation, the white noise density N\n"
           "(the -1/2 line at tau = 1 s), the bias instability B (the curve's minimum / 0.664)\n"
           "and the bias random walk K (the +1/2 line at tau = 3 s).\n"
           "RECORDING: a CSV or MCAP recording of imu-config with the angular rates and the linear\n"
           "accelerations switched on, at least 100 s long (two hours give a good K).\n"
           "--json         print one JSON object: rate_hz, duration_s, gaps, and per sensor\n"
           "               (gyro, accel) and axis (x, y, z) tau_s, adev, noise_density,\n"
           "               bias_instability, random_walk\n"
           "--kalibr FILE  write Kalibr's imu.yaml: the largest axis of each sensor\n"
           "--plot FILE    draw the curves, the fitted lines and the points read off them,\n"
           "               as PNG or SVG by the file's suffix\n"
           "--from S, --to S  analyse only the recording's seconds S onwards / up to S\n"
           "Exit status: 0 done, 1 an output file could not be written, 2 bad usage or a\n"
           "recording that cannot be analysed (too short, the device moved, no rates).\n";
}

// Qt's notes (no runtime folder and the like) are not the user's business here;
// only its errors are passed on.
void qtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Warnings are dropped along with the debug and info notes. After a fatal message Qt ends the
    // program once this handler returns.
    if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << "imu-noise: " << message.toStdString() << '\n';
}

// Returns the exit status, so that main() can report and leave in one statement. The text goes to
// standard error, which keeps standard output free for the report.
int badUsage(const std::string& message) {
    std::cerr << "imu-noise: " << message << "\nTry 'imu-noise --help' for more information.\n";
    return 2;
}

// Accepts the text only as a whole: "12.5" and "1e3" pass, "12s" does not, because the parse ends
// before the last character. std::from_chars ignores the locale, so the decimal sign is a point
// everywhere. Negative numbers pass here and are refused by main().
std::optional<double> seconds(const std::string& text) {
    double v = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // std::from_chars takes a minus sign but no plus, so one plus is stepped over. A lone "+" then
    // leaves nothing to parse and is refused below.
    if (first != last && *first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, v);
    // std::from_chars reads "inf" and "nan" as numbers. A NaN must stop here, as the range checks
    // in main() compare with < and >=, which are false for it.
    if (first == last || ec != std::errc() || end != last || !std::isfinite(v)) return std::nullopt;
    return v;
}

// An output file may be new or a regular file; nothing else is opened.
bool writableTarget(const std::string& path, std::string& error) {
    struct stat st {};
    // A path that stat() cannot look up passes, as it may be a file still to be made; if it cannot
    // be, the later write reports it. stat() follows links, so a link to a regular file passes
    // too.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = path + ": not a regular file; give a file to write";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // A file size limit on what it writes then fails that write, not the program.
    std::signal(SIGXFSZ, SIG_IGN);
    std::string path, kalibr, plot;
    bool json = false;
    noise::AnalysisOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the value from "--name=value" or from the next argument, which it consumes by
        // moving i on. It is false only when no argument follows. "--plot=" gives true with an
        // empty string, so callers that need a file name test for that as well.
        auto value = [&](const char* name, std::string& out) {
            const std::string prefix = std::string(name) + "=";
            if (arg.rfind(prefix, 0) == 0) {
                out = arg.substr(prefix.size());
                return true;
            }
            if (i + 1 == argc) return false;
            out = argv[++i];
            return true;
        };
        if (arg == "--json") {
            json = true;
        } else if (arg == "--help" || arg == "-h") {
            usage(std::cout);
            return 0;
        } else if (arg == "--version" || arg == "-v") {
            std::cout << "imu-noise " << IMU_VERSION << '\n';
            return 0;
        } else if (arg == "--kalibr" || arg.rfind("--kalibr=", 0) == 0) {
            if (!value("--kalibr", kalibr) || kalibr.empty()) return badUsage("--kalibr needs a file name");
        } else if (arg == "--plot" || arg.rfind("--plot=", 0) == 0) {
            if (!value("--plot", plot) || plot.empty()) return badUsage("--plot needs a file name");
            // The length test comes first because size() - 4 would wrap round for a shorter name
            // and substr() would throw. "a.svg" gives ".svg"; a name under four characters gives
            // an empty suffix, which is refused.
            const std::string suffix = plot.size() >= 4 ? plot.substr(plot.size() - 4) : std::string();
            if (suffix != ".png" && suffix != ".svg" && suffix != ".PNG" && suffix != ".SVG")
                return badUsage("--plot writes a .png or an .svg file, not \"" + plot + "\"");
        } else if (arg == "--from" || arg.rfind("--from=", 0) == 0 || arg == "--to" || arg.rfind("--to=", 0) == 0) {
            // Only the four spellings tested above get here, so the prefix alone tells the two
            // options apart.
            const bool from = arg.rfind("--from", 0) == 0;
            std::string text;
            const char* name = from ? "--from" : "--to";
            if (!value(name, text)) return badUsage(std::string(name) + " needs a time in seconds");
            const std::optional<double> s = seconds(text);
            // In "--from -1" the -1 has been consumed as the value, so it is refused here for its
            // sign and not as an unknown option.
            if (!s || *s < 0) return badUsage(std::string(name) + " takes seconds of the recording (0 or more), not \"" + text + "\"");
            (from ? options.fromSeconds : options.toSeconds) = *s;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is too short for this branch and is taken as a recording's path.
            return badUsage("unknown option \"" + arg + "\"");
        } else if (path.empty()) {
            path = arg;
        } else {
            return badUsage("more than one recording given");
        }
    }
    if (path.empty()) return badUsage("no recording given");
    // Compared after the loop, so the two options may come in either order. Equal times are
    // refused too, as "--from 10 --to 10" leaves nothing to analyse.
    if (options.fromSeconds >= options.toSeconds) return badUsage("--from must come before --to");
    std::string error;
    // Checked before the recording is read, so that an unusable output name fails at once and not
    // after a long analysis.
    for (const std::string* out : {&kalibr, &plot})
        if (!out->empty() && !writableTarget(*out, error)) return badUsage(error);

    noise::ImuSeries series;
    noise::ReadInfo info;
    if (!noise::readRecording(path, series, error, info)) {
        std::cerr << "imu-noise: " << error << '\n';
        return 2;
    }
    // A warning only: the analysis goes on with the rows that were read. It goes to standard error
    // so that the --json output stays parseable.
    if (info.skippedRows > 0)
        std::cerr << "imu-noise: " << path << ": skipped " << info.skippedRows
                  << " rows without the angular rate or the linear acceleration\n";
    const noise::AnalysisResult result = noise::analyse(series, options);
    if (!result.ok()) {
        std::cerr << "imu-noise: " << path << ": " << result.message << '\n';
        return 2;
    }
    const noise::NoiseReport& report = result.report;
    // Printed before any file is written, so the report is out even when an output file then fails
    // and the status is 1.
    if (json)
        std::cout << noise::reportJson(report);
    else
        noisetext::print(std::cout, path, report);

    // A failed configuration file does not stop the plot from being tried; either failure leaves
    // the status at 1.
    int status = 0;
    if (!kalibr.empty()) {
        std::ofstream out(kalibr, std::ios::binary | std::ios::trunc);
        out << noise::kalibrYaml(report);
        // The text may still sit in the stream's buffer, so an error such as a full disk can first
        // show when close() flushes it. Left to the destructor, that error would go unnoticed. A
        // failed open is caught by the same test below.
        out.close();
        if (!out) {
            std::cerr << "imu-noise: " << kalibr << ": cannot be written: " << std::strerror(errno) << '\n';
            status = 1;
        }
    }
    if (!plot.empty()) {
        // Text needs fonts, and fonts a QGuiApplication; no display is needed.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // Installed before the application object is made, so that messages from its construction
        // go through the filter too.
        qInstallMessageHandler(qtMessage);
        // Qt gets an argument list of its own with just the program name, so it does not interpret
        // this program's options. QGuiApplication keeps references to both variables, so they must
        // outlive it; being declared first, they are destroyed after it.
        int qtArgc = 1;
        char* qtArgv[] = {argv[0], nullptr};
        QGuiApplication app(qtArgc, qtArgv);
        QString plotError;
        if (!noise::saveNoisePlot(report, QString::fromStdString(plot), plotError)) {
            std::cerr << "imu-noise: " << plotError.toStdString() << '\n';
            status = 1;
        }
    }
    return status;
}
