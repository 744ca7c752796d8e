/*
 * Carries one imu-ctl command line from argument text to an exit status. Arguments, options and
 * profile files are checked first, then the port is searched for the device and its settings are
 * read. After that the command works on those settings and the open link. Writes go through a
 * ProfileApplier plan, while publish and record feed the live stream to a publisher or recorder
 * inside a local event loop. A cancel request from outside ends whichever wait is in progress, and
 * the code after that wait picks the exit status. Results go to the output stream, progress and
 * errors to the error stream.
 */
#include "ctl.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "calibration/calibration_result.h"
#include "calibration/sample_file.h"
#include "device_link.h"
#include "profile/profile.h"
#include "driver/imu_driver.h"
#include "profile/profile_applier.h"
#include "profile/profile_diff.h"
#include "record/recorder.h"
#include "ros2/message_definitions.h"
#include "ros2/ros2_publisher.h"
#include "session/device_session.h"
#include "session/open_failure_reason.h"
#include "session/driver_feed.h"
#include "session/live_feed.h"

namespace imuctl {

namespace {

using profile::Profile;
using profile::Setting;

// This text is kept by hand: the option checks and the operand table in Tool::run() and the EXIT_
// codes returned below have to agree with it, so a change to one means a change to the other.
const char* USAGE =
    "usage: imu-ctl --port PATH [--baud RATE] COMMAND [ARGS]\n"
    "Configures an IMU on a serial port without a window.\n"
    "\n"
    "Commands:\n"
    "  info [--json]              serial number, versions, baud, data rate, outputs\n"
    "  dump FILE                  write the device's settings to a profile\n"
    "  diff FILE                  list what differs from a profile (exit 1 when something does)\n"
    "  apply FILE [--save] [--dry-run]\n"
    "                             write what differs, read it back; --save then saves to\n"
    "                             flash; --dry-run only lists the writes\n"
    "  set rate=HZ outputs=MASK baud=RATE\n"
    "                             write any of these (MASK decimal or 0x hexadecimal)\n"
    "  save                       save the settings in force to flash\n"
    "  calibrate FILE [--columns A,B,C] [--apply] [--save]\n"
    "                             fit raw magnetometer samples as imu-magfit does (the\n"
    "                             columns by header name, mag_raw_* by default); with\n"
    "                             --apply write the correction unless the grade is Bad\n"
    "  publish [--namespace NS] [--frame-id ID] [--best-effort] [--mag-scale T]\n"
    "                             publish the stream as ROS 2 topics over DDS until\n"
    "                             SIGINT or SIGTERM: /NS/imu/data (sensor_msgs/Imu),\n"
    "                             /NS/imu/mag (MagneticField), /NS/imu/pressure\n"
    "                             (FluidPressure); frame id imu_link by default;\n"
    "                             reliable keep-last 10, or --best-effort for the\n"
    "                             sensor-data profile; the domain from ROS_DOMAIN_ID;\n"
    "                             --mag-scale: tesla per unit of the calibrated field\n"
    "                             (default 5e-05: a unit field taken as 50 uT)\n"
    "  record FILE [--seconds S] [--frame-id ID] [--mag-scale T]\n"
    "                             record the stream to FILE until SIGINT, SIGTERM,\n"
    "                             SIGHUP or S seconds: CSV, or MCAP (ROS 2 messages,\n"
    "                             as publish sends them) for a FILE named *.mcap\n"
    "\n"
    "Options:\n"
    "  --port PATH   the serial port, e.g. /dev/serial/by-id/usb-...\n"
    "  --baud RATE   the device's speed; without it the speeds are tried in turn\n"
    "  -h, --help    this text\n"
    "  -v, --version the version\n"
    "\n"
    "Exit status: 0 done, 1 the device refused or a check differs, 2 bad usage or bad\n"
    "file or a recording that could not be written, 3 no device answered (or it went\n"
    "away while publishing or recording), 4 the port may not be opened by this user (join\n"
    "the dialout group: sudo usermod -aG dialout $USER, then log in again).\n";

// Filled by Tool::parse() and cross-checked in Tool::run(). The defaults double as "not given",
// which is how run() notices an option used with the wrong command.
struct Options {
    // Stays empty when not given; run() asks for it just before a connection is needed, so
    // calibrate without --apply works with no port.
    QString port;
    // 0 means no speed was named, and the search for the device is handed that 0.
    unsigned int baud = 0;
    bool json = false, save = false, dryRun = false, apply = false;
    // Empty, or exactly three trimmed names once parse() has succeeded.
    std::vector<std::string> columns;  // calibrate: the three sample columns by name
    // A null string means the option was absent, an empty one that it was given as "". The checks
    // use isNull() so that an empty value still reaches validation.
    QString ns, frameId;               // publish, record
    bool bestEffort = false;           // publish
    // Lets messageOptions() keep the message default instead of passing on the 0 below.
    bool magScaleGiven = false;
    double magScale = 0;
    double seconds = 0;                // record: 0 until stopped
    std::uint32_t domain = 0;          // publish: from ROS_DOMAIN_ID
    QString command;
    QStringList operands;
};

class Tool;
// Set by run() for as long as its Tool lives and null otherwise. It is a plain pointer without a
// lock, so requestCancel() has to be called on that same thread.
Tool* runningTool = nullptr;  // the thread of run()

// State of a single command: the parsed options, the link and the settings read when connecting.
// run() is the entry; the command methods rely on connectDevice() having filled link and settings.
class Tool {
public:
    Tool(QTextStream& o, QTextStream& e) : out(o), err(e) {}
    // Stops the innermost wait. A streaming loop is told to quit, a running applier to cancel, and
    // otherwise pending session requests are dropped so that link->wait() can return. With no link
    // yet, just the flag is set.
    void cancel() {
        // Set before a wait is ended, because the code after the wait reads it to tell a cancel
        // from a failed reply.
        cancelled = true;
        if (activeLoop)
            activeLoop->quit();
        else if (activeApplier)
            activeApplier->cancel();
        else if (link)
            link->session()->cancelAll();
    }
    int run(const QStringList& args);

private:
    // False means the error has already been printed, so the caller has nothing to add but the
    // exit status.
    bool parse(const QStringList& args, Options& o);
    int usageError(const QString& message);
    void say(const QString& line) {
        err << "imu-ctl: " << line << '\n';
        err.flush();
    }
    bool readProfile(const QString& path, Profile& p);
    int connectDevice();
    int info();
    int dump(const QString& path);
    int diff(const Profile& p);
    int apply(const ProfileApplier::Plan& plan);
    int save();
    int calibrate(const QString& path);
    int publish();
    int record(const QString& path);
    // Runs the event loop until cancelled, the device goes away or `until` says
    // so (checked every tenth of a second); true when the device went away.
    bool streamUntil(const std::function<bool()>& until);
    int applierExit(const ProfileApplier::Result& r);
    void sayBaudChangeFailed(unsigned int hostBaud);
    profile::DeviceValues deviceValues() const {
        return {settings.dataRate, settings.outputs, settings.baudRate};
    }

    QTextStream& out;
    QTextStream& err;
    Options opt;
    // Null until connectDevice() creates it, which cancel() tests for.
    std::unique_ptr<DeviceLink> link;
    // A snapshot from connecting. Writes do not refresh it, so after a failed baud change it still
    // holds the earlier speed.
    DeviceSettingsReport settings;
    unsigned int wantedBaud = 0;  // apply, set: the speed asked of the device
    // Is not reset during a run, so later steps also see that a cancel came.
    bool cancelled = false;
    // Points at a local of apply() and is set just around its event loop; it has to be null again
    // before that applier is destroyed.
    ProfileApplier* activeApplier = nullptr;
    // Points at a local of streamUntil(), under the same rule as activeApplier.
    QEventLoop* activeLoop = nullptr;
};

// The phrases have to read well both alone as progress lines and inside sentences such as "writing
// the outputs failed: no answer in time" or "the device went away while saving to flash".
QString taskText(DeviceTask t) {
    switch (t) {
    case DeviceTask::ReadSettings: return QStringLiteral("reading the settings");
    case DeviceTask::WriteDataRate: return QStringLiteral("writing the data rate");
    case DeviceTask::ChangeBaud: return QStringLiteral("changing the baud rate");
    case DeviceTask::WriteOutputs: return QStringLiteral("writing the outputs");
    case DeviceTask::SaveToFlash: return QStringLiteral("saving to flash");
    case DeviceTask::FactoryRevert: return QStringLiteral("reverting to factory settings");
    case DeviceTask::ZeroThreshold: return QStringLiteral("writing the zero threshold");
    case DeviceTask::ApplyCalibration: return QStringLiteral("writing the magnetometer correction");
    default: return QStringLiteral("talking to the device");
    }
}

// Reads decimal, or hexadecimal after 0x: "0x1F" gives 31, while "010" is ten because the base is
// fixed. Negative numbers parse too, so the range is left to the caller. The result counts only
// when true is returned.
bool parseNumber(const QString& text, long long& out) {
    bool ok = false;
    const QString t = text.trimmed();
    out = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toLongLong(&ok, 16) : t.toLongLong(&ok, 10);
    return ok;
}

// Walks the arguments once from left to right. The first word that is not an option becomes the
// command and later ones its operands, so options may stand before or after them. When an option
// is repeated, the last value holds.
bool Tool::parse(const QStringList& args, Options& o) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--port") || a == QLatin1String("--baud")) {
            if (i + 1 >= args.size()) {
                usageError(a + QStringLiteral(" needs a value"));
                return false;
            }
            // The next argument is taken as the value whatever it looks like, even with a leading
            // dash, and the index moves past it.
            const QString value = args[++i];
            if (a == QLatin1String("--port")) {
                o.port = value;
            } else {
                long long b = 0;
                // The speed is checked as a long long, before the narrowing cast below could
                // change it.
                if (!parseNumber(value, b) || !profile::validBaudRate(b)) {
                    usageError(QStringLiteral("--baud %1: not a speed the device has").arg(value));
                    return false;
                }
                o.baud = static_cast<unsigned int>(b);
            }
        } else if (a == QLatin1String("--columns")) {
            // With nothing after --columns the list stays empty and the count check below reports
            // it.
            const QStringList names = i + 1 < args.size() ? args[++i].split(QLatin1Char(',')) : QStringList();
            o.columns.clear();
            for (const QString& n : names)
                if (!n.trimmed().isEmpty()) o.columns.push_back(n.trimmed().toStdString());
            // Both counts are needed because blank names are dropped from one list but not the
            // other: "A,,B,C" leaves three columns from four pieces, and "A,B," has three pieces
            // but two columns. Both are refused.
            if (o.columns.size() != 3 || names.size() != 3) {
                usageError(QStringLiteral("--columns needs three column names: A,B,C"));
                return false;
            }
        } else if (a == QLatin1String("--namespace") || a == QLatin1String("--frame-id") ||
                   a == QLatin1String("--mag-scale") || a == QLatin1String("--seconds")) {
            if (i + 1 >= args.size()) {
                usageError(a + QStringLiteral(" needs a value"));
                return false;
            }
            const QString value = args[++i];
            if (a == QLatin1String("--namespace")) {
                o.ns = value;
            } else if (a == QLatin1String("--frame-id")) {
                o.frameId = value;
            } else {
                bool ok = false;
                const double v = value.toDouble(&ok);
                // Written as !(v > 0) so that NaN fails as well; infinity is caught by isfinite().
                // Refusing 0 keeps it free to mean "no limit" for seconds.
                if (!ok || !(v > 0) || !std::isfinite(v)) {
                    usageError(QStringLiteral("%1 %2: expected a positive number").arg(a, value));
                    return false;
                }
                if (a == QLatin1String("--seconds")) {
                    o.seconds = v;
                } else {
                    o.magScale = v;
                    o.magScaleGiven = true;
                }
            }
        } else if (a == QLatin1String("--best-effort")) {
            o.bestEffort = true;
        } else if (a == QLatin1String("--json")) {
            o.json = true;
        } else if (a == QLatin1String("--save")) {
            o.save = true;
        } else if (a == QLatin1String("--dry-run")) {
            o.dryRun = true;
        } else if (a == QLatin1String("--apply")) {
            o.apply = true;
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            // A lone "-" does not come here; it counts as an ordinary word.
            usageError(QStringLiteral("unknown option %1").arg(a));
            return false;
        } else if (o.command.isEmpty()) {
            o.command = a;
        } else {
            o.operands.append(a);
        }
    }
    return true;
}

// Returns the exit status so that a caller can report and leave in one statement.
int Tool::usageError(const QString& message) {
    say(message);
    err << "Try 'imu-ctl --help' for more information.\n";
    err.flush();
    return EXIT_USAGE;
}

// On failure the reason is printed with the path, and the caller just returns its exit status.
bool Tool::readProfile(const QString& path, Profile& p) {
    profile::ProfileError e;
    if (profile::readFile(path, p, e)) return true;
    say(e.describe(path));
    return false;
}

// Goes from the cheapest check to the dearest: help and version, syntax, command and operands,
// option pairing, values, files, and then the device. A command line that fails early leaves the
// port unopened.
int Tool::run(const QStringList& args) {
    // Looked for before parsing, so help is shown even when the rest of the line is wrong.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        out << USAGE;
        return EXIT_DONE;
    }
    if (args.contains(QLatin1String("--version")) || args.contains(QLatin1String("-v"))) {
        out << "imu-ctl " << IMU_VERSION << '\n';
        return EXIT_DONE;
    }
    if (!parse(args, opt)) return EXIT_USAGE;
    if (opt.command.isEmpty()) return usageError(QStringLiteral("no command given"));

    // Number of operands per command. -1 leaves the count open: set checks its own list and
    // refuses an empty one. A new command needs an entry here, or it is reported as unknown.
    static const QMap<QString, int> operandCount = {{"info", 0}, {"dump", 1}, {"diff", 1}, {"apply", 1},
                                                     {"save", 0}, {"calibrate", 1}, {"set", -1},
                                                     {"publish", 0}, {"record", 1}};
    if (!operandCount.contains(opt.command)) return usageError(QStringLiteral("unknown command %1").arg(opt.command));
    const int wanted = operandCount.value(opt.command);
    if (wanted >= 0 && opt.operands.size() != wanted)
        return usageError(wanted == 0 ? QStringLiteral("%1 takes no arguments").arg(opt.command)
                                      : QStringLiteral("%1 needs a FILE").arg(opt.command));
    // Each option is matched with the commands that use it, so that a misplaced one is refused
    // rather than ignored: "dump FILE --save" stops here. --port and --baud are absent from the
    // test because they go with every command.
    if ((opt.json && opt.command != QLatin1String("info")) ||
        (opt.dryRun && opt.command != QLatin1String("apply")) ||
        (opt.apply && opt.command != QLatin1String("calibrate")) ||
        (!opt.columns.empty() && opt.command != QLatin1String("calibrate")) ||
        (opt.save && opt.command != QLatin1String("apply") && opt.command != QLatin1String("calibrate")) ||
        ((!opt.ns.isNull() || opt.bestEffort) && opt.command != QLatin1String("publish")) ||
        (opt.seconds > 0 && opt.command != QLatin1String("record")) ||
        ((!opt.frameId.isNull() || opt.magScaleGiven) && opt.command != QLatin1String("publish") &&
         opt.command != QLatin1String("record")))
        return usageError(QStringLiteral("an option does not go with %1").arg(opt.command));
    if (!opt.ns.isNull() && !ros2msg::validNamespace(opt.ns.toStdString()))
        return usageError(QStringLiteral("--namespace %1: names of letters, digits and '_' separated by '/'").arg(opt.ns));
    if (!opt.frameId.isNull() && !ros2msg::validFrameId(opt.frameId.toStdString()))
        return usageError(QStringLiteral("--frame-id \"%1\": empty or with spaces").arg(opt.frameId));
    // Read for publish alone, so a bad ROS_DOMAIN_ID does not stop the other commands.
    if (opt.command == QLatin1String("publish")) {
        std::string why;
        if (!ros2::domainFromEnvironment(opt.domain, &why)) return usageError(QString::fromStdString(why));
    }

    // Everything from files and arguments is checked before the device hears a thing.
    Profile wantedProfile;
    // Filled further down, once the device's own values are known.
    ProfileApplier::Plan plan;
    if (opt.command == QLatin1String("diff") || opt.command == QLatin1String("apply")) {
        if (!readProfile(opt.operands[0], wantedProfile)) return EXIT_USAGE;
    }
    // An empty optional marks a setting that was not named; the device's present value is put in
    // its place later.
    std::optional<long long> setRate, setOutputs, setBaud;
    if (opt.command == QLatin1String("set")) {
        if (opt.operands.isEmpty()) return usageError(QStringLiteral("set needs rate=HZ, outputs=MASK or baud=RATE"));
        for (const QString& item : opt.operands) {
            // For "rate=200" eq is 4, the key "rate" and the number 200. Without '=' eq is -1 and
            // the key is the whole item, but the eq < 0 test returns before the key is used.
            const int eq = item.indexOf(QLatin1Char('='));
            const QString key = item.left(eq);
            long long v = 0;
            if (eq < 0 || !parseNumber(item.mid(eq + 1), v)) return usageError(QStringLiteral("%1: expected KEY=NUMBER").arg(item));
            // A known key with a value outside its range fails these three tests and falls to the
            // range message; what is left after that is an unknown key. A key given twice keeps
            // its last value.
            if (key == QLatin1String("rate") && profile::validDataRate(v)) setRate = v;
            else if (key == QLatin1String("outputs") && profile::validOutputs(v)) setOutputs = v;
            else if (key == QLatin1String("baud") && profile::validBaudRate(v)) setBaud = v;
            else if (key == QLatin1String("rate") || key == QLatin1String("outputs") || key == QLatin1String("baud"))
                return usageError(QStringLiteral("%1: out of range").arg(item));
            else
                return usageError(QStringLiteral("%1: unknown setting (rate, outputs or baud)").arg(item));
        }
    }
    // Branches off before the port is required, because the fit itself needs no device;
    // calibrate() connects on its own for --apply.
    if (opt.command == QLatin1String("calibrate")) return calibrate(opt.operands[0]);

    if (opt.port.isEmpty()) return usageError(QStringLiteral("--port PATH is needed"));
    const int connected = connectDevice();
    if (connected != EXIT_DONE) return connected;

    if (opt.command == QLatin1String("info")) return info();
    if (opt.command == QLatin1String("dump")) return dump(opt.operands[0]);
    if (opt.command == QLatin1String("diff")) return diff(wantedProfile);
    if (opt.command == QLatin1String("save")) return save();
    if (opt.command == QLatin1String("publish")) return publish();
    if (opt.command == QLatin1String("record")) return record(opt.operands[0]);
    // What remains is apply and set, which differ just in how the plan's target is filled.
    plan.device = deviceValues();
    if (opt.command == QLatin1String("apply")) {
        plan.target = wantedProfile;
        // The device values in the plan cover data rate, outputs and baud. The zero threshold and
        // the correction have no counterpart there, so they are requested by flag.
        plan.writeZeroThreshold = true;
        plan.writeCorrection = true;
        plan.saveToFlash = opt.save;
    } else {  // set
        // Settings not named take the device's own value and so do not differ. With "set rate=100"
        // the target is 100 plus the present outputs and baud. The casts follow the range checks
        // made when the operands were read.
        plan.target.dataRate = setRate ? static_cast<unsigned short>(*setRate) : settings.dataRate;
        plan.target.outputs = setOutputs ? static_cast<unsigned short>(*setOutputs) : settings.outputs;
        plan.target.baudRate = setBaud ? static_cast<unsigned int>(*setBaud) : settings.baudRate;
    }
    return apply(plan);
}

// Finds the device, then reads its settings into the member the commands use. Anything but
// EXIT_DONE has already been explained to the user and is passed on as the exit status.
int Tool::connectDevice() {
    link = std::make_unique<DeviceLink>();
    // The callback reports each speed as it is tried, since a search over several speeds can take
    // a while.
    const SessionReply found = findDevice(*link, opt.port, opt.baud, [this](int rate) {
        say(QStringLiteral("looking for the device on %1 at %2 baud").arg(opt.port).arg(rate));
    });
    // Tested before the reply, or a search broken off by the user would be reported as a device
    // that did not answer.
    if (cancelled) {
        say(QStringLiteral("cancelled"));
        return EXIT_DEVICE;
    }
    if (!found.ok()) {
        // Separates a port that could not be opened from one that opened but stayed silent.
        if (!found.opened && found.openError) {
            say(QStringLiteral("cannot open %1: %2").arg(opt.port, openFailureReason(found.openError, opt.port.toStdString())));
            namespace errc = boost::system::errc;
            // Lack of permission has its own status because the user can cure it; other open
            // errors fall through to EXIT_NO_DEVICE.
            if (found.openError == errc::permission_denied || found.openError == errc::operation_not_permitted) {
                say(QStringLiteral("serial ports belong to the dialout group; join it with "
                                   "'sudo usermod -aG dialout $USER' and log in again"));
                return EXIT_NO_ACCESS;
            }
        } else {
            say(QStringLiteral("no device answered on %1").arg(opt.port));
        }
        return EXIT_NO_DEVICE;
    }
    say(QStringLiteral("found the device at %1 baud").arg(found.lineBaud));
    // An answer during the search is not enough: without the settings there is nothing to compare
    // or to fill a plan with, so a failed read also ends the command.
    const SessionReply read = link->wait(link->session()->readSettings());
    if (cancelled) {
        say(QStringLiteral("cancelled"));
        return EXIT_DEVICE;
    }
    if (!read.ok()) {
        say(QStringLiteral("the device did not report its settings"));
        return EXIT_NO_DEVICE;
    }
    settings = read.settings;
    // A read whose baud value an earlier command consumed: the line's speed is the device's.
    if (settings.baudRate == 0) settings.baudRate = read.lineBaud;
    return EXIT_DONE;
}

// The two forms differ in their values, not just their layout: JSON carries the serial number as a
// decimal number and the outputs as the raw mask, the text shows the serial number in hexadecimal
// and the outputs through outputsText(). A serial number of 255 is 255 in one and ff in the other.
int Tool::info() {
    if (opt.json) {
        QJsonObject o;
        o.insert(QStringLiteral("serial"), static_cast<qint64>(settings.serialNumber));
        o.insert(QStringLiteral("firmware"), profile::versionText(settings.firmwareVersion));
        o.insert(QStringLiteral("hardware"), profile::versionText(settings.hardwareVersion));
        o.insert(QStringLiteral("baud"), static_cast<qint64>(settings.baudRate));
        o.insert(QStringLiteral("rate"), settings.dataRate);
        o.insert(QStringLiteral("outputs"), settings.outputs);
        out << QJsonDocument(o).toJson(QJsonDocument::Compact) << '\n';
        return EXIT_DONE;
    }
    out << "serial: " << QString::number(settings.serialNumber, 16) << '\n'
        << "firmware: " << profile::versionText(settings.firmwareVersion) << '\n'
        << "hardware: " << profile::versionText(settings.hardwareVersion) << '\n'
        << "baud: " << settings.baudRate << '\n'
        << "rate: " << settings.dataRate << '\n'
        << "outputs: " << profile::outputsText(settings.outputs) << '\n';
    return EXIT_DONE;
}

// Builds the profile from the snapshot taken at connecting, so no further settings read is made.
// The correction is not filled in here.
int Tool::dump(const QString& path) {
    Profile p;
    p.dataRate = settings.dataRate;
    p.outputs = settings.outputs;
    p.baudRate = settings.baudRate;
    // The settings report is not the source for this one; the value comes from what the session
    // holds as confirmed.
    p.zeroThreshold = link->session()->confirmedZeroThreshold();
    p.serialNumber = settings.serialNumber;
    p.firmwareVersion = settings.firmwareVersion;
    p.hardwareVersion = settings.hardwareVersion;
    p.savedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    QString error;
    if (!profile::writeFile(path, p, error)) {
        say(QStringLiteral("%1: %2").arg(path, error));
        // A file that cannot be written shares the status for bad usage and bad files, as the
        // usage text says.
        return EXIT_USAGE;
    }
    out << "wrote " << path << '\n';
    return EXIT_DONE;
}

// Differences in values the device reports go to the output stream. A setting it does not report
// is mentioned on the error stream, so a script reading the output sees real comparisons.
int Tool::diff(const Profile& p) {
    const std::vector<profile::Difference> d = profile::diff(deviceValues(), p);
    for (const profile::Difference& x : d) {
        if (x.deviceKnown)
            out << profile::settingKey(x.setting) << ": device " << x.deviceValue << ", profile " << x.profileValue << '\n';
        else
            say(QStringLiteral("%1: the device does not report it; apply writes %2")
                    .arg(profile::settingKey(x.setting), x.profileValue));
    }
    // EXIT_DEVICE here means "differs", not that the device failed.
    return profile::knownDifferences(d) ? EXIT_DEVICE : EXIT_DONE;
}

QString valueOf(Setting s, const Profile& p) {
    return s == Setting::Correction ? QStringLiteral("bias ") + profile::valueText(s, p) : profile::valueText(s, p);
}

// Turns the applier's signals into a blocking call: a local event loop runs until finished()
// delivers the result. Used by apply, set and calibrate, each with its own plan.
int Tool::apply(const ProfileApplier::Plan& plan) {
    const std::vector<Setting> writes = ProfileApplier::writes(plan);
    // The device has been read by now, since the list depends on its present values, but nothing
    // is sent to it from here on.
    if (opt.dryRun) {
        for (Setting s : writes) out << "would write " << profile::settingKey(s) << ' ' << valueOf(s, plan.target) << '\n';
        if (plan.saveToFlash) out << "would save to flash\n";
        return EXIT_DONE;
    }
    // Kept for sayBaudChangeFailed(), which does not get the plan.
    wantedBaud = plan.target.baudRate;
    ProfileApplier applier(link->session());
    QObject::connect(&applier, &ProfileApplier::stepStarted, &applier, [this](DeviceTask t) { say(taskText(t)); });
    // Declared outside the handler, which fills it by reference, so that it is still there after
    // the loop ends.
    ProfileApplier::Result result;
    QEventLoop loop;
    QObject::connect(&applier, &ProfileApplier::finished, &loop, [&](const ProfileApplier::Result& r) {
        result = r;
        loop.quit();
    });
    // Has to be set before start(), so that a cancel arriving while the loop runs goes to the
    // applier and it can finish with a result.
    activeApplier = &applier;
    applier.start(plan);
    loop.exec();
    // Cleared at once: applierExit() may wait on the session again, and a cancel during that wait
    // has to reach the session rather than a finished applier.
    activeApplier = nullptr;
    // Printed before the outcome is looked at, so that after a failure halfway the user still
    // learns which settings were written.
    for (Setting s : result.written) out << "wrote " << profile::settingKey(s) << ' ' << valueOf(s, plan.target) << '\n';
    if (result.saved) out << "saved to flash\n";
    return applierExit(result);
}

// Gives the message and exit status for an applier result. save() builds such a result by hand to
// share these texts.
int Tool::applierExit(const ProfileApplier::Result& r) {
    using O = ProfileApplier::Outcome;
    switch (r.outcome) {
    case O::Done: return EXIT_DONE;
    case O::Differs:
        for (const profile::Difference& d : r.readBackDifferences)
            say(QStringLiteral("read back %1 %2, expected %3").arg(profile::settingKey(d.setting), d.deviceValue, d.profileValue));
        return EXIT_DEVICE;
    // Both mean a step did not succeed and share a status. A baud change is told apart because
    // host and device may now be at different speeds; otherwise a wrong echo, when there is one,
    // says more than the bare outcome.
    case O::Refused:
    case O::TimedOut:
        if (r.task == DeviceTask::ChangeBaud)
            sayBaudChangeFailed(r.reply.lineBaud);
        else if (!r.reply.wrongEcho.isEmpty())
            say(QStringLiteral("%1 failed: the device answered with %2").arg(taskText(r.task), r.reply.wrongEcho));
        else
            say(QStringLiteral("%1 failed: %2").arg(taskText(r.task),
                                                    r.outcome == O::TimedOut ? QStringLiteral("no answer in time")
                                                                             : QStringLiteral("the device refused")));
        return EXIT_DEVICE;
    case O::Cancelled: say(QStringLiteral("%1: cancelled").arg(taskText(r.task))); return EXIT_DEVICE;
    // A lost device has the same status here as one that was not found.
    case O::Disconnected: say(QStringLiteral("the device went away while %1").arg(taskText(r.task))); return EXIT_NO_DEVICE;
    case O::Error: say(QStringLiteral("%1: %2").arg(taskText(r.task), r.reply.errorText)); return EXIT_NO_DEVICE;
    }
    // Reached just for an outcome none of the cases name; it counts as a failure.
    return EXIT_DEVICE;
}

// The host's port may be at one speed and the device at another: the device is
// asked at the host's speed, so what it says about itself is what it runs at.
void Tool::sayBaudChangeFailed(unsigned int hostBaud) {
    const unsigned int wanted = wantedBaud;
    // After a cancel the device is not asked again.
    const SessionReply read = cancelled ? SessionReply() : link->wait(link->session()->readSettings());
    if (read.ok()) {
        // A reported baud of 0 is replaced by the line's speed, the same substitution
        // connectDevice() makes.
        const unsigned int device = read.settings.baudRate ? read.settings.baudRate : read.lineBaud;
        say(QStringLiteral("the device did not follow the baud change to %1; the device is at %2 baud, "
                           "the host's port at %3 baud")
                .arg(wanted)
                .arg(device)
                .arg(read.lineBaud));
    } else {
        // With no answer the device's speed is unknown, so the message gives the host's present
        // speed and the one from before the change as places to start looking.
        say(QStringLiteral("the device did not follow the baud change to %1 and does not answer at the host's "
                           "%2 baud; it was at %3 baud before")
                .arg(wanted)
                .arg(hostBaud)
                .arg(settings.baudRate));
    }
}

// Saves through the session directly, as there are no settings to write and so no plan to run.
int Tool::save() {
    say(taskText(DeviceTask::SaveToFlash));
    const SessionReply r = link->wait(link->session()->saveToFlash());
    // Comes before the reply is judged, or the cancel would be translated below as a refusal.
    if (cancelled) {
        say(QStringLiteral("cancelled"));
        return EXIT_DEVICE;
    }
    if (r.ok()) {
        out << "saved to flash\n";
        return EXIT_DONE;
    }
    // The session's reply is recast as an applier result so that failures read the same as those
    // of "apply --save".
    ProfileApplier::Result result;
    result.task = DeviceTask::SaveToFlash;
    result.reply = r;
    // Time-outs, disconnections and errors keep their meaning; any other unsuccessful outcome
    // counts as refused.
    result.outcome = r.outcome == SessionReply::Outcome::TimedOut ? ProfileApplier::Outcome::TimedOut
                   : r.outcome == SessionReply::Outcome::Disconnected ? ProfileApplier::Outcome::Disconnected
                   : r.outcome == SessionReply::Outcome::Error ? ProfileApplier::Outcome::Error
                                                               : ProfileApplier::Outcome::Refused;
    return applierExit(result);
}

// Fits the samples and prints the result, which is the whole job without --apply. With it, the
// device is contacted after the fit has been found applicable, so a poor fit does not touch the
// port.
int Tool::calibrate(const QString& path) {
    magcal::SampleSet samples;
    magcal::SampleFileError error;
    const std::string file = path.toStdString();
    magcal::SampleReadInfo info;
    magcal::SampleReadOptions options;
    // An empty list leaves the choice of columns to the reader's default.
    options.columns = opt.columns;
    if (!magcal::readSampleFile(file, samples, error, options, &info)) {
        say(QString::fromStdString(magcal::describe(error, file)));
        return EXIT_USAGE;
    }
    // Rows without the needed values are left out of the fit but not treated as an error; the note
    // tells the user how much data was missing.
    if (info.skippedRows > 0)
        say(QStringLiteral("%1: skipped %2 rows without the %3").arg(path).arg(info.skippedRows)
                .arg(opt.columns.empty() ? QStringLiteral("raw field") : QStringLiteral("chosen columns")));
    const magcal::CalibrationResult r = magcal::calibrate(samples);
    // Floats in their shortest exact form, as imu-magfit prints them.
    const auto number = [](float v) {
        // to_chars without a precision writes the fewest digits that read back to the same float,
        // so 0.1f prints as 0.1, whatever the locale. It adds no terminating zero, so the length
        // is passed on explicitly.
        char buffer[64];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
        return QString::fromLatin1(buffer, static_cast<int>(end - buffer));
    };
    out << "bias: " << number(r.bias[0]) << ' ' << number(r.bias[1]) << ' ' << number(r.bias[2]) << '\n'
        << "matrix:\n";
    for (int row = 0; row < 3; ++row)
        out << "  " << number(r.U(row, 0)) << ' ' << number(r.U(row, 1)) << ' ' << number(r.U(row, 2)) << '\n';
    out << "grade: " << magcal::gradeText(r.grade) << '\n';
    // The numbers and the grade are already printed, so the user can see what was rejected. The
    // failure status holds even without --apply.
    if (!r.applicable()) {
        say(QStringLiteral("the fit is graded Bad (%1); nothing written").arg(QString::fromUtf8(magcal::reasonText(r.reason))));
        return EXIT_DEVICE;
    }
    if (!opt.apply) return EXIT_DONE;
    // run() branches to this method before its own port check, so the check is repeated here.
    if (opt.port.isEmpty()) return usageError(QStringLiteral("--port PATH is needed"));
    const int connected = connectDevice();
    if (connected != EXIT_DONE) return connected;
    profile::MagCorrection c;
    for (int i = 0; i < 3; ++i) c.bias[static_cast<std::size_t>(i)] = r.bias[i];
    // Unrolls the matrix row by row: i = 5 reads U(1, 2), the last entry of the second row.
    for (int i = 0; i < 9; ++i) c.rows[static_cast<std::size_t>(i)] = r.U(i / 3, i % 3);
    ProfileApplier::Plan plan;
    plan.device = deviceValues();
    // The target repeats the device's own rate, outputs and baud, so that they do not differ and
    // the correction is what the plan asks to write.
    plan.target.dataRate = settings.dataRate;
    plan.target.outputs = settings.outputs;
    plan.target.baudRate = settings.baudRate;
    plan.target.correction = c;
    plan.writeCorrection = true;
    plan.saveToFlash = opt.save;
    return apply(plan);
}

// Shared by publish() and record(). The stream is handled by objects that live in the caller, so
// this method just keeps events flowing and watches for a reason to stop.
bool Tool::streamUntil(const std::function<bool()>& until) {
    bool lost = false;
    QEventLoop loop;
    // The loop is the context object, so the handler, which uses locals by reference, cannot
    // outlive it.
    const auto gone = QObject::connect(link->device().get(), &imu::deviceLost, &loop, [&](const QString& reason) {
        say(QStringLiteral("the device went away: %1").arg(reason));
        lost = true;
        loop.quit();
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // An empty function is allowed and means no condition of the caller's own; calling one
        // would throw, hence the first test.
        if (until && until()) loop.quit();
    });
    // A condition is noticed up to 100 ms late, so a time limit can be overrun by about that much.
    poll.start(100);
    activeLoop = &loop;
    // Both states are checked before entering the loop: a cancel may have come earlier, and a
    // device lost before the handler was connected would send no further signal to end the loop. A
    // cancel takes precedence and does not count as a loss.
    if (!cancelled && link->device()->isConnected()) loop.exec();
    else if (!cancelled) lost = true;
    activeLoop = nullptr;
    QObject::disconnect(gone);
    return lost;
}

// Copies just the options that were given, so the defaults of MessageOptions stay in force for the
// rest.
ros2msg::MessageOptions messageOptions(const Options& o) {
    ros2msg::MessageOptions m;
    if (!o.frameId.isNull()) m.frameId = o.frameId.toStdString();
    if (o.magScaleGiven) m.magneticScale = o.magScale;
    return m;
}

int Tool::publish() {
    ros2::Ros2Options options;
    options.ns = opt.ns.toStdString();
    options.bestEffort = opt.bestEffort;
    options.message = messageOptions(opt);
    options.domainId = opt.domain;
    // The order of these three matters: the tap and the publisher hold on to the feed, and locals
    // are destroyed in reverse, so the feed goes last.
    LiveFeed feed;
    DriverFeed tap(link->device(), feed);
    ros2::Ros2Publisher publisher(feed, options);
    // Started before streaming begins; if it fails, the command ends without entering the loop.
    if (!publisher.start()) {
        say(QString::fromStdString(publisher.errorText()));
        return EXIT_DEVICE;
    }
    QStringList topics;
    // The names are built from the same namespace the publisher gets, so that the line shows the
    // topics with the prefix in place.
    for (ros2msg::Kind k : {ros2msg::Kind::Imu, ros2msg::Kind::MagneticField, ros2msg::Kind::FluidPressure})
        topics << QString::fromStdString(ros2msg::rosTopic(options.ns, k));
    say(QStringLiteral("publishing %1 on ROS 2 domain %2 (%3, frame %4)")
            .arg(topics.join(QStringLiteral(", ")))
            .arg(options.domainId)
            .arg(options.bestEffort ? QStringLiteral("best effort") : QStringLiteral("reliable"),
                 QString::fromStdString(options.message.frameId)));
    // No condition is passed: publishing ends by a cancel or by losing the device.
    const bool lost = streamUntil({});
    // Stopped before the counts are taken, so that they are final.
    publisher.stop();
    const ros2::Ros2Publisher::Counts c = publisher.counts();
    say(QStringLiteral("published %1 samples").arg(c.published) +
        (c.dropped ? QStringLiteral(", %1 turned away while DDS was held up").arg(c.dropped) : QString()));
    // Samples turned away are reported but do not change the exit status.
    return lost ? EXIT_NO_DEVICE : EXIT_DONE;
}

// Ends on a cancel, a lost device, the time limit or a recorder that stopped by itself. The file
// is finished in each of these cases before the count is printed.
int Tool::record(const QString& path) {
    LiveFeed feed;
    DriverFeed tap(link->device(), feed);
    Recorder recorder(feed);
    recorder.setMessageOptions(messageOptions(opt));
    // Gathers what the recorder reports, during the stream or while finishing, because the exit
    // status depends on it at the end.
    QStringList failures;
    QObject::connect(&recorder, &Recorder::failed, &recorder, [&](const QString& message) {
        say(message);
        failures << message;
    });
    if (!recorder.start(path, QString())) {
        say(recorder.errorText());
        return EXIT_USAGE;
    }
    say(QStringLiteral("recording to %1").arg(path));
    QElapsedTimer clock;
    clock.start();
    // 2.5 seconds become 2500 ms; without --seconds this is 0, which the condition below takes as
    // no limit.
    const qint64 limitMs = static_cast<qint64>(opt.seconds * 1000.0);
    // isRecording() turning false ends the wait early, so a recorder that has given up does not
    // leave the command running until the limit.
    const bool lost = streamUntil([&] { return !recorder.isRecording() || (limitMs > 0 && clock.elapsed() >= limitMs); });
    // Stop, wait and deliver have to come in this order. Reports posted by the writer as it
    // finishes are still queued after the wait; without delivering them a late write error would
    // miss the failures list and the command would return success.
    recorder.stop();
    recorder.waitForFinished();
    QCoreApplication::sendPostedEvents();  // the writer's last reports
    out << "recorded " << recorder.linesWritten() << " samples to " << path << '\n';
    // A recording that could not be written outranks a lost device, since the file is what the
    // user asked for.
    if (!failures.isEmpty()) return EXIT_USAGE;
    return lost ? EXIT_NO_DEVICE : EXIT_DONE;
}

}  // namespace

// Does nothing when no command is running, so a late or early signal is harmless.
void requestCancel() {
    if (runningTool) runningTool->cancel();
}

// Publishes its Tool for requestCancel() while the command runs and withdraws it before the Tool
// is destroyed. One pointer serves the program, so runs must not overlap.
int run(const QStringList& args, QTextStream& out, QTextStream& err) {
    Tool tool(out, err);
    runningTool = &tool;
    const int code = tool.run(args);
    runningTool = nullptr;
    // Flushed here because the commands write results without flushing, and the caller may go on
    // to exit.
    out.flush();
    err.flush();
    return code;
}

}  // namespace imuctl
