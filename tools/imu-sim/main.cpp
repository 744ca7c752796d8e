// imu-sim: the simulated IMU as a program of its own. Prints the pseudo-terminal
// to connect to and plays the device until SIGINT or SIGTERM.

#include "capture_replay.h"
#include "device_sim.h"
#include "sim_wire.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <getopt.h>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// A raw string, so line breaks and columns reach the terminal exactly as typed. The ranges and
// defaults quoted here are plain text: the real limits are the bounds passed to the parsers in
// main(), and the real defaults are the initial values in SimConfig, Faults and main(). A change
// to one needs the same change here.
const char* const kHelp = R"(Usage: imu-sim [OPTION]...
Simulated IMU on a pseudo-terminal. Prints the terminal's path (and the link, if
any) and streams data frames until interrupted with SIGINT or SIGTERM.

Device settings (also the contents of the simulated flash):
  -b, --baud N            the device's own line speed in bit/s (default 115200);
                          a host at another speed receives noise
  -r, --rate HZ           data rate, 1..1000 (default 100)
  -o, --outputs MASK      output mask, decimal or 0x-hex (default 0x64: quaternion,
                          Euler angles, calibrated magnetic field)
      --serial N          serial number reported to the host (default 0xBEEF12)

Line:
  -l, --link PATH         also create a symlink PATH to the terminal (removed on exit)

Sensor model:
      --pose R,P,Y        hold roll, pitch, yaw (degrees) instead of following the
                          built-in trajectory
      --pressure HPA      barometric value (default 1013.25)
      --hard-iron X,Y,Z   magnetometer offset (default 120,-45,30)
      --soft-iron M       nine comma-separated values, row-major 3x3
                          (default 1.10,0.05,0,0.05,0.95,0.02,0,0.02,1.02)
      --field-radius R    magnitude of the earth field before soft iron (default 480)
      --noise SIGMA       Gaussian noise per raw magnetometer axis (default 0)
      --gyro-noise N      white noise density of the angular rates, rad/s/sqrt(Hz)
      --gyro-walk K       bias random walk of the angular rates, rad/s^2/sqrt(Hz)
      --accel-noise N     white noise density of the accelerations, m/s^2/sqrt(Hz)
      --accel-walk K      bias random walk of the accelerations, m/s^3/sqrt(Hz)
                          (each 0 to 1000, default 0: no noise)
      --still             lie still: hold --pose (default level) with no rotation,
                          for a recording to measure noise on
      --seed N            seed of the noise and fault generator (default 1)

Faults:
      --drop F            leave out a fraction F (0..1) of data frames
      --corrupt F         send a fraction F of data frames with one byte changed
      --corrupt-next N    send the next N data frames with one byte changed
      --corrupt-length F  send a fraction F of data frames with a length byte changed
      --long-length-next N  send the next N data frames claiming 3840 bytes more
                          than they hold
      --latency MS        delay every reply by MS milliseconds
      --reply-delay A[,B] delay every reply by A seconds, or by a time drawn
                          uniformly from A to B seconds for each reply
      --one-at-a-time     ignore commands that arrive while a reply is pending
      --no-quaternion     never send the quaternion item
      --no-reply KEYS     ignore these commands (comma-separated keys, see below)
      --status-zero CODES answer these status commands (10, 11, 18, 19) with 0
      --wrong-echo KEYS   echo a different value for these writes (8, 9, 15, 23)
                          or report a size one block larger (21)
      --reported-size N   answer the calibration data size command with N bytes
      --fail-block N      do not answer the N-th calibration block request
                          (0-based; may be given more than once)
      --unplug-after MS   close the terminal after MS milliseconds, as if the
                          adapter were pulled out
      --flood             send data frames as fast as the terminal takes them

Replay:
      --replay FILE       play a raw capture (recorded by imu-config with "Record
                          raw bytes" or --capture) on the terminal at its recorded
                          pace, instead of simulating; begins when a host first
                          opens the terminal; commands are not answered, and the
                          device and fault options above do not apply
      --loop              with --replay, start over at the end

Other:
      --verbose           print every command frame received
  -h, --help              show this help and exit
  -v, --version           show the version and exit

Numbers must be finite and in range: --pose -360..360 degrees, --pressure
0..2000, --hard-iron within +-1e6, --soft-iron within +-1000, --field-radius
above 0 up to 1e6, --noise 0..1e6.

Command keys: 10 factory reset, 11 save settings, 12 read parameters, 18 start
calibration, 19 stop calibration, 20 calibration block, 21 calibration data size;
writes by parameter: 7 baud rate, 8 data rate, 9 output mask, 15 magnetometer
calibration, 23 zero threshold.
)";

// Numbering starts at 1000, above any character code, so a long option without a short form cannot
// collide with 'b', ':' or '?' in the value getopt_long returns. The order within the list has no
// meaning.
enum Option {
    OPT_SERIAL = 1000, OPT_POSE, OPT_PRESSURE, OPT_HARD_IRON, OPT_SOFT_IRON, OPT_RADIUS,
    OPT_NOISE, OPT_SEED, OPT_DROP, OPT_CORRUPT, OPT_LATENCY, OPT_NO_QUAT, OPT_NO_REPLY,
    OPT_STATUS_ZERO, OPT_WRONG_ECHO, OPT_REPORTED_SIZE, OPT_FAIL_BLOCK, OPT_UNPLUG, OPT_FLOOD,
    OPT_REPLAY, OPT_LOOP,
    OPT_CORRUPT_NEXT, OPT_CORRUPT_LENGTH, OPT_REPLY_DELAY, OPT_ONE_AT_A_TIME, OPT_VERBOSE,
    OPT_GYRO_NOISE, OPT_GYRO_WALK, OPT_ACCEL_NOISE, OPT_ACCEL_WALK, OPT_STILL,
    OPT_LONG_LENGTH_NEXT,
};

// Shared upper limit of the four gyro and accelerometer noise options; the help text repeats it as
// "0 to 1000".
constexpr double kMaxNoiseDensity = 1000.0;

// Formats limits for error messages. %g keeps them short: -360 stays "-360", where std::to_string
// would give "-360.000000", and 1e6 becomes "1e+06".
std::string number(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Exits with status 2 for a bad command line, while failures at run time return 1 from main().
// std::exit does not destroy the caller's local objects, so call this only while options are being
// parsed, before a terminal or link exists.
[[noreturn]] void usageError(const std::string& what)
{
    std::fprintf(stderr, "imu-sim: %s\nTry 'imu-sim --help' for more information.\n", what.c_str());
    std::exit(2);
}

// Base 0 lets strtoul choose by prefix: "0x64" is 100, "100" is 100, and a leading zero means
// octal, so "010" is 8. The max bound is also what makes the narrowing casts at the call sites
// lossless.
unsigned long parseUnsigned(const char* s, const char* option, unsigned long max)
{
    char* end = nullptr;
    // strtoul sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number look bad.
    errno = 0;
    const unsigned long v = std::strtoul(s, &end, 0);
    // end == s catches text without digits, including an empty string, and *end catches a tail as
    // in "12abc". The minus sign needs its own test because strtoul accepts it and wraps the
    // result, turning "-1" into the largest unsigned long.
    if (errno != 0 || end == s || *end != '\0' || v > max || s[0] == '-')
        usageError(std::string("invalid value for ") + option + ": " + s);
    return v;
}

// A finite number: strtod also reads "nan" and "inf", which no option takes.
double parseDouble(const char* s, const char* option)
{
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s, &end);
    // Tested before errno so that "nan" and "inf" get their own message. An overflow such as
    // "1e999" also comes back infinite and is reported here.
    if (end != s && *end == '\0' && !std::isfinite(v))
        usageError(std::string(option) + " takes a finite number, not " + s);
    if (errno != 0 || end == s || *end != '\0')
        usageError(std::string("invalid value for ") + option + ": " + s);
    return v;
}

// Both limits are included. The comparisons rely on parseDouble having refused NaN already, since
// NaN compares false with both limits and would pass.
double parseRange(const char* s, const char* option, double low, double high)
{
    const double v = parseDouble(s, option);
    if (v < low || v > high)
        usageError(std::string(option) + " takes " + number(low) + " to " + number(high) + ", not " + s);
    return v;
}

// An empty string gives no parts, and "1,,2" gives an empty middle part, which the number parsers
// then refuse. getline yields nothing after a final comma, so "1,2," gives just two parts.
std::vector<std::string> splitCommas(const char* s)
{
    std::vector<std::string> parts;
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, ','))
        parts.push_back(part);
    return parts;
}

// Returns exactly count values or exits, so callers index the result without checking its size.
// Each value is range-checked before the count is, so a list that is both too long and out of
// range is reported for its range.
std::vector<double> parseList(const char* s, const char* option, std::size_t count, double low, double high)
{
    std::vector<double> v;
    for (const auto& p : splitCommas(s))
        v.push_back(parseRange(p.c_str(), option, low, high));
    if (v.size() != count)
        usageError(std::string(option) + " needs " + std::to_string(count) + " comma-separated values");
    return v;
}

// Checks only that each key is 0..255, not that it names a known command. An empty argument gives
// an empty list.
std::vector<int> parseKeys(const char* s, const char* option)
{
    std::vector<int> keys;
    for (const auto& p : splitCommas(s))
        keys.push_back(static_cast<int>(parseUnsigned(p.c_str(), option, 255)));
    return keys;
}

// Both ends are allowed; 0 equals the default in Faults and so leaves that fault off.
double parseFraction(const char* s, const char* option)
{
    const double v = parseDouble(s, option);
    if (v < 0 || v > 1)
        usageError(std::string(option) + " takes a fraction between 0 and 1");
    return v;
}

// "A" or "A,B" in seconds, 0 <= A <= B <= 600; milliseconds out.
std::pair<int, int> parseDelayRange(const char* s)
{
    const auto parts = splitCommas(s);
    // An empty argument splits into no parts at all, so it has to be refused here, before ms[0] is
    // read below.
    if (parts.empty() || parts.size() > 2)
        usageError(std::string("--reply-delay takes A or A,B in seconds: ") + s);
    std::vector<int> ms;
    for (const auto& p : parts) {
        const double v = parseDouble(p.c_str(), "--reply-delay");
        if (!(v >= 0 && v <= 600))
            usageError(std::string("--reply-delay takes seconds between 0 and 600: ") + s);
        // Adding 0.5 before the cast rounds to the nearest millisecond: 0.0126 s is 12.6 and
        // becomes 13, not 12. The 600 s limit keeps the result at 600000 or less, well within an
        // int.
        ms.push_back(static_cast<int>(v * 1000 + 0.5));
    }
    // Compares the rounded milliseconds, not the seconds as typed, so 0.0014,0.0012 passes because
    // both become 1.
    if (ms.size() == 2 && ms[1] < ms[0])
        usageError(std::string("--reply-delay A,B needs A <= B: ") + s);
    // A single value fills both ends: "0.25" gives {250, 250}. As the maximum is then not above
    // the minimum, the device uses a fixed delay instead of drawing one.
    return {ms[0], ms.size() == 2 ? ms[1] : ms[0]};
}

sigset_t blockStopSignals()
{
    // Blocked before any thread exists so that only sigtimedwait sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // A new thread inherits the signal mask of the thread that creates it, so the device's own
    // thread also runs with both signals blocked. If any thread left them open, the default action
    // could end the process before stop() removes the link.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

// Plays a capture in place of the simulated device and returns the exit status: 1 when the file
// cannot be read or the terminal cannot be made, 0 after SIGINT or SIGTERM. The end of the capture
// does not end the program.
int replay(const std::string& file, const std::string& link, bool loop)
{
    imusim::Capture capture;
    std::string error;
    // Done before the stop signals are blocked, so Ctrl-C still ends the program while a large
    // file is being read.
    if (!imusim::readCapture(file, &capture, &error)) {
        std::fprintf(stderr, "imu-sim: %s\n", error.c_str());
        return 1;
    }
    // A capture that ends early is a warning only; this must be read before the capture is moved
    // into the player.
    if (capture.cutShort)
        std::fprintf(stderr, "imu-sim: %s ends inside a chunk; playing the complete ones\n", file.c_str());
    sigset_t signals = blockStopSignals();
    imusim::CaptureReplay::Options options;
    options.linkPath = link;
    options.loop = loop;
    imusim::CaptureReplay player(std::move(capture), options);
    if (!player.start()) {
        // Prints errno as start() left it, so nothing that might change errno belongs between the
        // failed call and this message. Without a link the two %s in the middle print nothing.
        std::fprintf(stderr, "imu-sim: cannot create the pseudo-terminal%s%s: %s\n",
                     link.empty() ? "" : " or the link ", link.c_str(), std::strerror(errno));
        return 1;
    }
    std::printf("%s\n", player.slavePath().c_str());
    if (!link.empty())
        std::printf("link %s -> %s\n", link.c_str(), player.slavePath().c_str());
    // stdout is fully buffered when it goes to a pipe or file, so without the flush a script
    // waiting for the terminal's path would get nothing while the loop runs.
    std::fflush(stdout);
    bool reportedEnd = false;
    for (;;) {
        const timespec tick{0, 200 * 1000 * 1000};
        // Waits at most 200 ms. A stop signal ends the wait at once, while a timeout returns -1
        // and falls through to the check below.
        const int sig = sigtimedwait(&signals, nullptr, &tick);
        if (sig == SIGINT || sig == SIGTERM)
            break;
        // The flag limits the summary to one line, as this check runs again on every tick. The
        // loop then goes on, which keeps the player alive until a signal comes.
        if (!reportedEnd && player.finished()) {
            std::printf("replay finished: %llu bytes played, %llu missed while no host listened\n",
                        static_cast<unsigned long long>(player.bytesPlayed()),
                        static_cast<unsigned long long>(player.bytesMissed()));
            std::fflush(stdout);
            reportedEnd = true;
        }
    }
    player.stop();
    return 0;
}

// Prints one line per command frame: seconds since start(), the line speed the host had set, then
// the bytes as two-digit hex. The flush makes each line show up promptly in a pipe too.
void printReceived(const imusim::DeviceSim::Received& r)
{
    std::printf("%9.3f s  host %7u bit/s  cmd", r.atSeconds, r.hostBaud);
    for (auto b : r.frame)
        std::printf(" %02X", b);
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

// Collects all options first, then either hands over to replay() or configures a DeviceSim, starts
// it and polls it until a stop signal. No option touches a device while parsing, so most options
// can come in any order.
int main(int argc, char** argv)
{
    // A file size limit on what it prints then fails that write, not the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // The options write config.settings and leave config.factory at its defaults. A factory reset
    // followed by a restart therefore drops the values of --baud, --rate and --outputs.
    imusim::SimConfig config;
    imusim::Faults faults;
    bool havePose = false, flood = false, verbose = false, still = false;
    imusim::Pose pose;
    // This value is not passed on by itself: setPressure() is called only when havePressure is
    // set, and otherwise the device keeps its own default.
    float pressure = 1013.25f;
    bool havePressure = false;
    // Kept in lists because the device they apply to is built only after all options have been
    // read.
    std::vector<int> noReply, statusZero, wrongEcho, failBlocks;
    // 0 stands for "not given", which matches setReportedDataSize(), where 0 means the real size
    // is answered.
    std::uint32_t reportedSize = 0;
    // -1 stands for "not given", because 0 is a valid delay.
    int unplugAfter = -1;
    std::string replayFile;
    bool loop = false;

    // The null flag pointers make getopt_long return the last column, so --baud and -b reach the
    // same case. The all-zero entry ends the table and must stay last. Unique abbreviations are
    // accepted too, so a new name can make a prefix that used to work ambiguous; an exact name
    // such as --corrupt still wins over --corrupt-next.
    static const option longOptions[] = {
        {"baud", required_argument, nullptr, 'b'},
        {"rate", required_argument, nullptr, 'r'},
        {"outputs", required_argument, nullptr, 'o'},
        {"link", required_argument, nullptr, 'l'},
        {"serial", required_argument, nullptr, OPT_SERIAL},
        {"pose", required_argument, nullptr, OPT_POSE},
        {"pressure", required_argument, nullptr, OPT_PRESSURE},
        {"hard-iron", required_argument, nullptr, OPT_HARD_IRON},
        {"soft-iron", required_argument, nullptr, OPT_SOFT_IRON},
        {"field-radius", required_argument, nullptr, OPT_RADIUS},
        {"noise", required_argument, nullptr, OPT_NOISE},
        {"seed", required_argument, nullptr, OPT_SEED},
        {"gyro-noise", required_argument, nullptr, OPT_GYRO_NOISE},
        {"gyro-walk", required_argument, nullptr, OPT_GYRO_WALK},
        {"accel-noise", required_argument, nullptr, OPT_ACCEL_NOISE},
        {"accel-walk", required_argument, nullptr, OPT_ACCEL_WALK},
        {"still", no_argument, nullptr, OPT_STILL},
        {"drop", required_argument, nullptr, OPT_DROP},
        {"corrupt", required_argument, nullptr, OPT_CORRUPT},
        {"corrupt-next", required_argument, nullptr, OPT_CORRUPT_NEXT},
        {"latency", required_argument, nullptr, OPT_LATENCY},
        {"corrupt-length", required_argument, nullptr, OPT_CORRUPT_LENGTH},
        {"long-length-next", required_argument, nullptr, OPT_LONG_LENGTH_NEXT},
        {"reply-delay", required_argument, nullptr, OPT_REPLY_DELAY},
        {"one-at-a-time", no_argument, nullptr, OPT_ONE_AT_A_TIME},
        {"no-quaternion", no_argument, nullptr, OPT_NO_QUAT},
        {"no-reply", required_argument, nullptr, OPT_NO_REPLY},
        {"status-zero", required_argument, nullptr, OPT_STATUS_ZERO},
        {"wrong-echo", required_argument, nullptr, OPT_WRONG_ECHO},
        {"reported-size", required_argument, nullptr, OPT_REPORTED_SIZE},
        {"fail-block", required_argument, nullptr, OPT_FAIL_BLOCK},
        {"unplug-after", required_argument, nullptr, OPT_UNPLUG},
        {"flood", no_argument, nullptr, OPT_FLOOD},
        {"replay", required_argument, nullptr, OPT_REPLAY},
        {"loop", no_argument, nullptr, OPT_LOOP},
        {"verbose", no_argument, nullptr, OPT_VERBOSE},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'v'},
        {nullptr, 0, nullptr, 0},
    };

    int c;
    opterr = 0;  // our own messages, prefixed with the program's name and not its path
    // The leading ':' in the option string makes a missing value return ':' instead of '?', which
    // lets the two cases have different messages. Options act in the order given: "--rate 5000
    // --help" stops at the bad rate and prints no help.
    while ((c = getopt_long(argc, argv, ":b:r:o:l:vh", longOptions, nullptr)) != -1) {
        switch (c) {
        case 'b':
            config.settings.baudRate = static_cast<std::uint32_t>(parseUnsigned(optarg, "--baud", 4000000));
            // B0 is the answer for a speed without a termios constant, so such a number is refused
            // here, with a clear message, before any terminal is made.
            if (imusim::wire::baudToSpeed(config.settings.baudRate) == B0)
                usageError(std::string("not a line speed this system knows: ") + optarg);
            break;
        case 'r': {
            const auto rate = parseUnsigned(optarg, "--rate", 1000);
            // parseUnsigned has only an upper bound, so zero needs its own check; a rate of 0 has
            // no frame interval.
            if (rate == 0)
                usageError("--rate takes 1..1000");
            config.settings.dataRate = static_cast<std::uint16_t>(rate);
            break;
        }
        case 'o': config.settings.outputs = static_cast<std::uint16_t>(parseUnsigned(optarg, "--outputs", 0xFFFF)); break;
        case 'l': config.linkPath = optarg; break;
        case OPT_SERIAL: config.serialNumber = static_cast<std::uint32_t>(parseUnsigned(optarg, "--serial", 0xFFFFFFFFul)); break;
        case OPT_POSE: {
            const auto v = parseList(optarg, "--pose", 3, -360, 360);
            // The values follow the member order of Pose: roll, pitch, yaw, in degrees.
            pose = {v[0], v[1], v[2]};
            havePose = true;
            break;
        }
        case OPT_PRESSURE: pressure = static_cast<float>(parseRange(optarg, "--pressure", 0, 2000)); havePressure = true; break;
        case OPT_HARD_IRON: {
            const auto v = parseList(optarg, "--hard-iron", 3, -1e6, 1e6);
            config.hardIron = {{v[0], v[1], v[2]}};
            break;
        }
        case OPT_SOFT_IRON: {
            const auto v = parseList(optarg, "--soft-iron", 9, -1000, 1000);
            // Copied in the order typed, row by row, so v[1] is row 0, column 1.
            // DeviceSettings::magMatrix differs: it is in wire order, which is column-major.
            for (int i = 0; i < 9; ++i)
                config.softIron[i] = v[i];
            break;
        }
        case OPT_RADIUS:
            config.fieldRadius = parseRange(optarg, "--field-radius", 0, 1e6);
            // parseRange includes its lower limit, so a radius of exactly 0 gets through it and is
            // refused here.
            if (config.fieldRadius <= 0)
                usageError("--field-radius takes a radius above 0");
            break;
        case OPT_NOISE: config.fieldNoise = parseRange(optarg, "--noise", 0, 1e6); break;
        case OPT_GYRO_NOISE: config.gyroNoise.white = parseRange(optarg, "--gyro-noise", 0, kMaxNoiseDensity); break;
        case OPT_GYRO_WALK: config.gyroNoise.walk = parseRange(optarg, "--gyro-walk", 0, kMaxNoiseDensity); break;
        case OPT_ACCEL_NOISE: config.accelNoise.white = parseRange(optarg, "--accel-noise", 0, kMaxNoiseDensity); break;
        case OPT_ACCEL_WALK: config.accelNoise.walk = parseRange(optarg, "--accel-walk", 0, kMaxNoiseDensity); break;
        case OPT_STILL: still = true; break;
        case OPT_SEED: config.seed = static_cast<std::uint32_t>(parseUnsigned(optarg, "--seed", 0xFFFFFFFFul)); break;
        case OPT_DROP: faults.dropFraction = parseFraction(optarg, "--drop"); break;
        case OPT_CORRUPT: faults.corruptFraction = parseFraction(optarg, "--corrupt"); break;
        case OPT_CORRUPT_NEXT:
            // The limit of 1000000000 stays below the largest 32-bit int, 2147483647, so the cast
            // keeps the value.
            faults.corruptNextFrames = static_cast<int>(parseUnsigned(optarg, "--corrupt-next", 1000000000));
            break;
        // Sets only the lower end of the delay. After "--reply-delay 0.1,0.3", a later "--latency
        // 50" leaves a range of 50 to 300 ms, while "--latency 500" exceeds the maximum and gives
        // a fixed 500 ms.
        case OPT_LATENCY: faults.replyLatencyMs = static_cast<int>(parseUnsigned(optarg, "--latency", 600000)); break;
        case OPT_CORRUPT_LENGTH: faults.corruptLengthFraction = parseFraction(optarg, "--corrupt-length"); break;
        case OPT_LONG_LENGTH_NEXT:
            faults.longLengthNextFrames = static_cast<int>(parseUnsigned(optarg, "--long-length-next", 1000000000));
            break;
        case OPT_REPLY_DELAY: {
            const auto range = parseDelayRange(optarg);
            // Both ends are written, so this option replaces an earlier --latency completely.
            faults.replyLatencyMs = range.first;
            faults.replyLatencyMaxMs = range.second;
            break;
        }
        case OPT_ONE_AT_A_TIME: faults.oneCommandAtATime = true; break;
        case OPT_NO_QUAT: faults.quaternionMissing = true; break;
        // Keys are appended, so the option may be repeated: "--no-reply 10 --no-reply 11,12"
        // covers all three.
        case OPT_NO_REPLY: for (int k : parseKeys(optarg, "--no-reply")) noReply.push_back(k); break;
        case OPT_STATUS_ZERO: for (int k : parseKeys(optarg, "--status-zero")) statusZero.push_back(k); break;
        case OPT_WRONG_ECHO: for (int k : parseKeys(optarg, "--wrong-echo")) wrongEcho.push_back(k); break;
        case OPT_REPORTED_SIZE: reportedSize = static_cast<std::uint32_t>(parseUnsigned(optarg, "--reported-size", 0xFFFFFFFFul)); break;
        case OPT_FAIL_BLOCK: failBlocks.push_back(static_cast<int>(parseUnsigned(optarg, "--fail-block", 1000000))); break;
        // The limit is 24 hours in milliseconds, which fits an int.
        case OPT_UNPLUG: unplugAfter = static_cast<int>(parseUnsigned(optarg, "--unplug-after", 86400000)); break;
        case OPT_FLOOD: flood = true; break;
        case OPT_REPLAY: replayFile = optarg; break;
        case OPT_LOOP: loop = true; break;
        case OPT_VERBOSE: verbose = true; break;
        case 'h': std::fputs(kHelp, stdout); return 0;
        case 'v': std::printf("imu-sim %s\n", IMU_VERSION); return 0;
        // A value can be missing only when the option is the last argument, and optind has then
        // moved past it, so argv[optind - 1] is that option.
        case ':': usageError(std::string("option ") + argv[optind - 1] + " needs a value");
        default: usageError(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    // getopt_long moves plain arguments behind the options, so a stray word is found here even
    // when it stood between two options.
    if (optind < argc)
        usageError(std::string("unexpected argument: ") + argv[optind]);
    // Checked after the loop so that --loop may come before --replay.
    if (loop && replayFile.empty())
        usageError("--loop needs --replay");
    // Only the link path and the loop flag are passed on. Device and fault options have been
    // parsed, and exit on bad values, but have no effect on a replay.
    if (!replayFile.empty())
        return replay(replayFile, config.linkPath, loop);

    // Has to come before device.start(), which creates the device's thread.
    sigset_t signals = blockStopSignals();

    // The config is copied, not moved, because config.linkPath is read again below for the
    // messages.
    imusim::DeviceSim device(config);
    // Faults and all the settings below are applied before start(), so they hold from the first
    // data frame and the first command.
    device.setFaults(faults);
    // A held pose has no rotation; --still only says so when no pose was given.
    if (havePose || still)
        device.setPose(pose);
    if (havePressure)
        device.setPressure(pressure);
    for (int k : noReply)
        device.setNoReply(k, true);
    for (int k : statusZero)
        device.setStatusZero(k, true);
    for (int k : wrongEcho)
        device.setWrongEcho(k, true);
    // failBlockRequest() counts from the moment it is called. No request can have arrived before
    // start(), so N is the index since the device began.
    for (int n : failBlocks)
        device.failBlockRequest(n);
    if (reportedSize != 0)
        device.setReportedDataSize(reportedSize);
    device.setFlood(flood);

    if (!device.start()) {
        std::fprintf(stderr, "imu-sim: cannot create the pseudo-terminal%s%s: %s\n",
                     config.linkPath.empty() ? "" : " or the link ", config.linkPath.c_str(),
                     std::strerror(errno));
        return 1;
    }
    // The path is known only once start() has succeeded. It is the first line on stdout, with the
    // link on a second line, so a script can read just one line to get it.
    std::printf("%s\n", device.slavePath().c_str());
    if (!config.linkPath.empty())
        std::printf("link %s -> %s\n", config.linkPath.c_str(), device.slavePath().c_str());
    std::fflush(stdout);
    // Requested only once the terminal exists; -1 skips it, while 0 is passed on as a real delay.
    if (unplugAfter >= 0)
        device.unplugAfterMs(unplugAfter);

    // Number of received frames already printed. received() returns the whole list each time, so
    // this index is what keeps a frame from being printed twice. It relies on the list only
    // growing: a call to clearReceived() would need it set back to 0.
    std::size_t shown = 0;
    bool reportedUnplug = false;
    for (;;) {
        const timespec tick{0, 200 * 1000 * 1000};
        const int sig = sigtimedwait(&signals, nullptr, &tick);
        if (sig == SIGINT || sig == SIGTERM)
            break;
        if (verbose) {
            // A snapshot by value, so the device's thread may add frames while these are printed;
            // they follow on a later tick. Output can lag by about 200 ms, but the printed times
            // are the device's own.
            const auto rx = device.received();
            for (; shown < rx.size(); ++shown)
                printReceived(rx[shown]);
        }
        // Being unplugged does not end the program. It is reported once, and the loop goes on
        // waiting for a signal.
        if (!reportedUnplug && device.unplugged()) {
            std::printf("unplugged\n");
            std::fflush(stdout);
            reportedUnplug = true;
        }
    }
    // Closes the terminal and removes the link before the exit.
    device.stop();
    return 0;
}
