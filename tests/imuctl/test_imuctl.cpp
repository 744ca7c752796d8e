// imu-ctl's commands against simulated devices over pseudo-terminals: what each
// device heard, what it holds afterwards, and the exit codes and messages (a
// device that answers wrongly is in test_imuctl_faults.cpp).

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/imu_driver.h"
#include "driver/pause_clock.h"
#include "imuctl_support.h"
#include "tools/imu-ctl/ctl.h"
#include "tools/imu-sim/device_sim.h"

using namespace imuctltest;

namespace {

// The parameter ids of every write the device heard, and how many saves.
std::set<int> writesHeard(const imusim::DeviceSim& sim) {
    // Only these five ids are asked about. A set holds an id once however often it was written, so
    // a write that imu-ctl had to repeat still compares equal to a single one.
    std::set<int> ids;
    for (int id : {imu::ID_BAUD_RATE, imu::ID_DATA_RATE, imu::ID_OUTPUTS, imu::ID_MAG_CALIBRATION, imu::ID_ZERO_THRESHOLD})
        if (sim.countCommands(imu::ID_WRITE, id) > 0) ids.insert(id);
    return ids;
}

// True only when the whole text was accepted. The file is closed on return, so a command run
// afterwards reads all of it.
bool writeText(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// The outputs are decimal here: 100 is the 0x0064 that the simulated devices are given in hex.
const QByteArray kGoodProfile = R"({"format": 1, "rate": 200, "outputs": 100, "baud": 115200, "zero_threshold": 0.02})";

}  // namespace

// Each test builds its own simulator, so no device state passes from one to the next. Most
// commands run inside this process through ctl(); the built program at IMU_CTL is started only
// where signals, process exit or the real streams matter. Settings that belong to the whole
// process, such as the pause clock and ROS_DOMAIN_ID, are put back by scope guards, because a
// failed check returns from the test at once.
class TestImuCtl : public QObject {
    Q_OBJECT
private slots:
    // The profile is the only link between the two devices: dump fills it from the first, apply
    // carries it to the second. They start at different speeds and neither command is given
    // --baud, so imu-ctl has to find each speed by itself.
    void dumpApplySave_secondDeviceTakesFirstsSettings() {
        imusim::DeviceSim first(device(115200, 200, 0x0064, 1001));
        imusim::DeviceSim second(device(230400, 50, 0x0064, 2002));  // same outputs: not written
        QVERIFY(first.start());
        QVERIFY(second.start());
        QTemporaryDir dir;
        const QString file = dir.filePath("product.json");

        const Run dump = ctl({"--port", port(first), "dump", file});
        QVERIFY2(dump.code == 0, qPrintable(dump.err));
        // A dump only reads: the source device must hear neither a write nor a save.
        QCOMPARE(writesHeard(first), std::set<int>{});
        QCOMPARE(first.countCommands(imu::ID_SAVE_SETTINGS), 0);

        const Run apply = ctl({"--port", port(second), "apply", file, "--save"});
        QVERIFY2(apply.code == 0, qPrintable(apply.err));
        // The rate and the speed differed; the outputs were equal. The first device
        // confirmed no zero threshold to imu-ctl, so the profile holds none to write.
        QCOMPARE(writesHeard(second), (std::set<int>{imu::ID_DATA_RATE, imu::ID_BAUD_RATE}));
        // At least one rather than exactly one, so a save that was repeated passes as well.
        QVERIFY(second.countCommands(imu::ID_SAVE_SETTINGS) >= 1);
        QVERIFY(apply.out.contains("saved to flash"));
        // Flash is checked rather than the running settings, since only flash shows that --save
        // took effect.
        QCOMPARE(second.flash().dataRate, 200);
        QCOMPARE(second.flash().baudRate, 115200u);

        // The second device has moved from 230400 to 115200 by now, and without --baud this run
        // must find it there.
        const Run info = ctl({"--port", port(second), "info", "--json"});
        QVERIFY2(info.code == 0, qPrintable(info.err));
        // All of stdout has to parse as one JSON object. A stray line among it would give an empty
        // object, and the values below would read as 0.
        const QJsonObject o = QJsonDocument::fromJson(info.out.toUtf8()).object();
        QCOMPARE(o.value("rate").toInt(), 200);
        QCOMPARE(o.value("outputs").toInt(), 0x64);
        QCOMPARE(o.value("baud").toInt(), 115200);
        QCOMPARE(o.value("serial").toInt(), 2002);
        QVERIFY(o.contains("firmware") && o.contains("hardware"));
        // Progress messages may appear on stderr, but each line must carry the program's prefix.
        for (const QString& line : info.err.split('\n', Qt::SkipEmptyParts)) QVERIFY(line.startsWith("imu-ctl: "));
    }

    // As with the usual diff tool, 0 means equal and 1 means different. Only the rate varies
    // between the rows; outputs and speed match the profile in both.
    void diff_exitCodes_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("listed");
        QTest::newRow("equal") << 200 << 0 << QString();
        QTest::newRow("rate differs") << 100 << 1 << "rate: device 100, profile 200";
    }
    void diff_exitCodes() {
        QFETCH(int, rate);
        QFETCH(int, code);
        QFETCH(QString, listed);
        imusim::DeviceSim sim(device(115200, static_cast<std::uint16_t>(rate), 0x0064));
        QVERIFY(sim.start());
        QTemporaryDir dir;
        QVERIFY(writeText(dir.filePath("p.json"), kGoodProfile));
        const Run r = ctl({"--port", port(sim), "--baud", "115200", "diff", dir.filePath("p.json")});
        QCOMPARE(r.code, code);
        // The whole output is compared, so a second listed setting would fail the row as surely as
        // a missing one.
        QCOMPARE(r.out.trimmed(), listed);
        QCOMPARE(writesHeard(sim), std::set<int>{});
    }

    // Rate 50 and outputs 0x0004 both differ from the profile, so there are two writes to
    // announce. With --save given as well, --dry-run must win: the save is announced too, yet the
    // device hears none of it.
    void applyDryRun_listsAndWritesNothing() {
        imusim::DeviceSim sim(device(115200, 50, 0x0004));
        QVERIFY(sim.start());
        QTemporaryDir dir;
        QVERIFY(writeText(dir.filePath("p.json"), kGoodProfile));
        const Run r = ctl({"--port", port(sim), "apply", dir.filePath("p.json"), "--save", "--dry-run"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains("would write rate 200"));
        QVERIFY(r.out.contains("would write outputs 0x0064"));
        QVERIFY(r.out.contains("would save to flash"));
        QCOMPARE(writesHeard(sim), std::set<int>{});
        QCOMPARE(sim.countCommands(imu::ID_SAVE_SETTINGS), 0);
        QCOMPARE(sim.current().dataRate, 50);
    }

    void badInput_exit2_deviceHearsNothing_data() {
        QTest::addColumn<QByteArray>("text");  // empty: the path is a folder
        QTest::addColumn<QString>("says");
        QTest::newRow("missing key") << QByteArray(R"({"format": 1, "outputs": 100, "baud": 115200, "zero_threshold": 0})")
                                     << "\"rate\" missing";
        QTest::newRow("wrong type") << QByteArray(R"({"format": 1, "rate": 200, "outputs": "all", "baud": 115200, "zero_threshold": 0})")
                                    << "\"outputs\" must be a whole number";
        QTest::newRow("rate 0") << QByteArray(R"({"format": 1, "rate": 0, "outputs": 100, "baud": 115200, "zero_threshold": 0})")
                                << "\"rate\" is 0 Hz";
        QTest::newRow("rate 5000") << QByteArray(R"({"format": 1, "rate": 5000, "outputs": 100, "baud": 115200, "zero_threshold": 0})")
                                   << "\"rate\" is 5000 Hz";
        // 1024 is 0x400; the message shows the bits in hex although the profile gives them in
        // decimal.
        QTest::newRow("unknown output bit") << QByteArray(R"({"format": 1, "rate": 200, "outputs": 1024, "baud": 115200, "zero_threshold": 0})")
                                            << "\"outputs\" is 0x400";
        QTest::newRow("truncated") << QByteArray("{\n  \"format\": 1,\n  \"rate\": 200,\n  \"outp") << "line 4";
        QTest::newRow("directory") << QByteArray() << "is a folder";
    }
    void badInput_exit2_deviceHearsNothing() {
        QFETCH(QByteArray, text);
        QFETCH(QString, says);
        imusim::DeviceSim sim(device(115200, 50, 0x0004));
        QVERIFY(sim.start());
        QTemporaryDir dir;
        QString file = dir.filePath("p.json");
        // The folder itself stands in for the profile, as a row with no text has nothing to write.
        if (text.isEmpty())
            file = dir.path();
        else
            QVERIFY(writeText(file, text));
        // Both commands read a profile, so both must refuse it with the same status and name the
        // file at the start of the message.
        for (const char* command : {"apply", "diff"}) {
            const Run r = ctl({"--port", port(sim), command, file});
            QCOMPARE(r.code, 2);
            QVERIFY2(r.err.startsWith("imu-ctl: " + file) && r.err.contains(says), qPrintable(r.err));
        }
        // Looked at after both runs: the profile is judged before anything is sent to the device.
        QVERIFY(sim.received().empty());
    }

    // The port is /dev/null where one is given, so no device is involved. Status 2 tells a bad
    // command line from the 3 of a port or device that cannot be reached.
    void badUsage_exit2_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        QTest::newRow("no command") << QStringList{"--port", "/dev/null"} << "no command";
        QTest::newRow("unknown command") << QStringList{"--port", "/dev/null", "flash"} << "unknown command";
        QTest::newRow("set unknown key") << QStringList{"--port", "/dev/null", "set", "speed=3"} << "unknown setting";
        QTest::newRow("set rate out of range") << QStringList{"--port", "/dev/null", "set", "rate=0"} << "out of range";
        QTest::newRow("set output bit 12") << QStringList{"--port", "/dev/null", "set", "outputs=0x1000"} << "out of range";
        QTest::newRow("bad baud") << QStringList{"--port", "/dev/null", "--baud", "12345", "info"} << "--baud 12345";
        QTest::newRow("dump without file") << QStringList{"--port", "/dev/null", "dump"} << "needs a FILE";
        QTest::newRow("json on diff") << QStringList{"--port", "/dev/null", "--json", "diff", "x"} << "does not go with";
        QTest::newRow("no port") << QStringList{"info"} << "--port";
        QTest::newRow("namespace starting with a digit") << QStringList{"--port", "/dev/null", "publish", "--namespace", "1robot"} << "--namespace 1robot";
        QTest::newRow("frame id with a space") << QStringList{"--port", "/dev/null", "publish", "--frame-id", "imu link"} << "--frame-id";
        QTest::newRow("magnetic scale 0") << QStringList{"--port", "/dev/null", "publish", "--mag-scale", "0"} << "positive number";
        QTest::newRow("seconds on publish") << QStringList{"--port", "/dev/null", "publish", "--seconds", "3"} << "does not go with";
        QTest::newRow("best effort on record") << QStringList{"--port", "/dev/null", "record", "x.mcap", "--best-effort"} << "does not go with";
        QTest::newRow("record without file") << QStringList{"--port", "/dev/null", "record"} << "needs a FILE";
        // The @domain entry is not an argument of imu-ctl: the test takes it off the list and puts
        // its value into the environment.
        QTest::newRow("bad ROS_DOMAIN_ID") << QStringList{"--port", "/dev/null", "publish", "@domain=300"} << "ROS_DOMAIN_ID=300";
    }
    void badUsage_exit2() {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        // Whether the variable was set is kept apart from its value, because qgetenv gives an
        // empty array both for an unset variable and for an empty one.
        const bool hadDomain = qEnvironmentVariableIsSet("ROS_DOMAIN_ID");
        const QByteArray domain = qgetenv("ROS_DOMAIN_ID");
        const auto restore = qScopeGuard([&] {
            if (hadDomain) qputenv("ROS_DOMAIN_ID", domain);
            else qunsetenv("ROS_DOMAIN_ID");
        });
        // The prefix "@domain=" is 8 characters long, so "@domain=300" leaves "300". This runs
        // after the guard is in place, and takeLast() also removes the entry before the list
        // reaches ctl().
        if (args.last().startsWith(QLatin1String("@domain="))) qputenv("ROS_DOMAIN_ID", args.takeLast().mid(8).toUtf8());
        const Run r = ctl(args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.startsWith("imu-ctl: ") && r.err.contains(says), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }

    // The rate given equals the device's own, so only the outputs may be written. The change stays
    // in the running settings, with flash still at 0x64, until the separate save command copies it
    // there.
    void set_writesOnlyWhatIsGivenAndDiffers() {
        imusim::DeviceSim sim(device(115200, 100, 0x0064));
        QVERIFY(sim.start());
        const Run r = ctl({"--port", port(sim), "--baud", "115200", "set", "rate=100", "outputs=0x24"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(writesHeard(sim), std::set<int>{imu::ID_OUTPUTS});
        QCOMPARE(sim.current().outputs, 0x24);
        QCOMPARE(sim.countCommands(imu::ID_SAVE_SETTINGS), 0);
        QCOMPARE(sim.flash().outputs, 0x64);

        const Run s = ctl({"--port", port(sim), "--baud", "115200", "save"});
        QCOMPARE(s.code, 0);
        QCOMPARE(sim.flash().outputs, 0x24);
    }

    void apply_correction_deviceCorrectsAsTheProfileSays() {
        imusim::DeviceSim sim(device(115200, 100, 0x0064));
        QVERIFY(sim.start());
        QTemporaryDir dir;
        // The matrix is not symmetric, so rows taken for columns would show: the first component
        // would come out as 1 * 1 + 0.1 * 3 = 1.3 instead of 1.4.
        QVERIFY(writeText(dir.filePath("p.json"), R"({"format": 1, "rate": 100, "outputs": 100, "baud": 115200,
            "zero_threshold": 0.05,
            "magnetometer": {"bias": [100, -40, 25], "matrix": [[1.0, 0.2, 0], [0, 0.5, 0], [0.1, 0, 2.0]]}})"));
        const Run r = ctl({"--port", port(sim), "apply", dir.filePath("p.json")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(sim.current().zeroThreshold, 0.05f);
        // rows * (raw - bias), as the profile's bias is the hard-iron centre.
        const std::array<float, 3> c = sim.calibratedFieldFor({{101.0, -38.0, 28.0}});
        QCOMPARE(c[0], 1.0f * 1 + 0.2f * 2);
        QCOMPARE(c[1], 0.5f * 2);
        QCOMPARE(c[2], 0.1f * 1 + 2.0f * 3);
    }

    void silentDevice_exit3_heardNothing() {
        // Nothing answers at any speed: the probe's silences are stepped through.
        const auto clock = std::make_shared<SteppingClock>();
        clock->setStepping(true);
        // The clock is shared by every later run in this process, so the guard below must put the
        // default back even when a check fails.
        imuctl::setPauseClock(clock);
        const auto restore = qScopeGuard([] { imuctl::setPauseClock(nullptr); });
        imusim::SimConfig c = device(115200, 100, 0x0064);
        imusim::DeviceSim sim(c);
        imusim::Faults f;
        // Both ways to notice a device are closed: its stream is dropped whole, and reads get no
        // reply.
        f.dropFraction = 1.0;
        sim.setFaults(f);
        sim.setNoReply(imu::ID_READ, true);
        QVERIFY(sim.start());
        const Run r = ctl({"--port", port(sim), "info"});
        QCOMPARE(r.code, 3);
        QVERIFY2(r.err.contains("imu-ctl: no device answered on " + port(sim)), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QVERIFY(sim.received().empty());

        // A port that cannot be opened gives the same status 3 as a silent device; the message
        // tells the two apart.
        const Run missing = ctl({"--port", "/nonexistent/ttyUSB9", "--baud", "115200", "info"});
        QCOMPARE(missing.code, 3);
        QVERIFY2(missing.err.contains("cannot open /nonexistent/ttyUSB9"), qPrintable(missing.err));
    }

    // Rate and outputs already match the profile, which leaves the speed as the change that
    // matters. When the device does not follow it, the host must return to the old speed, report
    // where both ends are, and leave out the save it was asked for.
    void baudNotFollowed_exit1_deviceStaysAtOldSpeed() {
        imusim::DeviceSim sim(device(115200, 100, 0x0064));
        sim.setNoReply(imu::ID_BAUD_RATE, true);  // the write is ignored, not carried out
        QVERIFY(sim.start());
        QTemporaryDir dir;
        QVERIFY(writeText(dir.filePath("p.json"),
                          R"({"format": 1, "rate": 100, "outputs": 100, "baud": 460800, "zero_threshold": 0.02})"));
        const Run r = ctl({"--port", port(sim), "--baud", "115200", "apply", dir.filePath("p.json"), "--save"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("did not follow the baud change to 460800; the device is at 115200 baud, "
                                "the host's port at 115200 baud"),
                 qPrintable(r.err));
        QCOMPARE(sim.current().baudRate, 115200u);
        QCOMPARE(sim.countCommands(imu::ID_SAVE_SETTINGS), 0);
        // Still reachable at its old speed.
        const Run info = ctl({"--port", port(sim), "--baud", "115200", "info", "--json"});
        QCOMPARE(info.code, 0);
    }

    // A port another program holds is refused at the first speed, naming it.
    void busyPort_refusedAtOnce_namingTheHolder() {
        imusim::DeviceSim sim(device(115200, 100, 0x0064));
        QVERIFY(sim.start());
        const int fd = ::open(sim.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const auto closeFd = qScopeGuard([fd] { ::close(fd); });
        // A flock lock belongs to the open file description, so it also shuts out a second open in
        // the same process. The holder that imu-ctl has to name is therefore this test program
        // itself.
        QVERIFY(::flock(fd, LOCK_EX | LOCK_NB) == 0);
        const Run r = ctl({"--port", port(sim), "info"});
        QCOMPARE(r.code, 3);
        // One such line means the search ended at the first speed; going on to the others would
        // repeat it.
        QCOMPARE(r.err.count("looking for the device"), 1);
        QVERIFY2(r.err.contains(QStringLiteral("in use by another program (%1, process %2)")
                                    .arg(QCoreApplication::applicationName())
                                    .arg(QCoreApplication::applicationPid())),
                 qPrintable(r.err));
        QVERIFY(sim.received().empty());
    }

    // A FIFO, a device or a folder given as a profile is refused before the port
    // is opened; a FIFO with no writer does not hold the command in open().
    void profileNotARegularFile_refusedBeforeThePort_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("kind");
        // Two commands by three kinds of path give six rows, named such as "apply fifo".
        for (const char* command : {"apply", "diff"})
            for (const char* kind : {"fifo", "device", "folder"})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(command, kind))) << command << kind;
    }
    void profileNotARegularFile_refusedBeforeThePort() {
        QFETCH(QString, command);
        QFETCH(QString, kind);
        imusim::DeviceSim sim(device(115200, 100, 0x0064));
        QVERIFY(sim.start());
        QTemporaryDir dir;
        QString path = dir.filePath("p.json");
        // No one ever opens the other end of this FIFO, so a plain blocking open for reading would
        // hang the test rather than fail it.
        if (kind == "fifo") QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        if (kind == "folder") QVERIFY(QDir().mkdir(path));
        // /dev/zero has no end, so reading it through like a file would never finish.
        if (kind == "device") path = QStringLiteral("/dev/zero");
        const Run r = ctl({"--port", port(sim), command, path});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.startsWith("imu-ctl: " + path + ": "), qPrintable(r.err));
        // The search announces itself with this text; without it, the profile was refused before
        // the port was touched.
        QVERIFY(!r.err.contains("looking for the device"));
        QVERIFY(sim.received().empty());
    }

    void calibrate_badFitWritesNothing_goodFitApplies() {
        imusim::DeviceSim sim(device(115200, 100, 0x0064));
        QVERIFY(sim.start());
        QTemporaryDir dir;
        // Raw samples of the device's own model over many orientations.
        QByteArray good, flat;
        // The steps 37, 53 and 71 share no factor with 340, 160 and 360, so 600 samples reach
        // every whole degree of each range, in a scattered order that is the same on every run.
        // Sample 1 has roll -133, pitch -27 and yaw 71.
        for (int i = 0; i < 600; ++i) {
            const double roll = -170 + (i * 37) % 340, pitch = -80 + (i * 53) % 160, yaw = (i * 71) % 360;
            const imusim::Vec3 raw = sim.rawFieldFor({roll, pitch, yaw});
            // Nine significant digits instead of the default six keep the rounding of the text far
            // below the 0.5 allowed for the bias.
            good += QByteArray::number(raw[0], 'g', 9) + ',' + QByteArray::number(raw[1], 'g', 9) + ',' +
                    QByteArray::number(raw[2], 'g', 9) + '\n';
        }
        // These points all lie on one straight line, x = 1 and y = 1 with z from 0 to 99, which
        // cannot fix the shape or the centre of an ellipsoid.
        for (int i = 0; i < 100; ++i) flat += "1,1," + QByteArray::number(i) + "\n";
        QVERIFY(writeText(dir.filePath("good.csv"), good));
        QVERIFY(writeText(dir.filePath("flat.csv"), flat));

        const Run bad = ctl({"--port", port(sim), "calibrate", dir.filePath("flat.csv"), "--apply"});
        QCOMPARE(bad.code, 1);
        QVERIFY(bad.err.contains("graded Bad"));
        // The fit is graded before the device is spoken to, so --apply with a bad one sends
        // nothing at all.
        QVERIFY(sim.received().empty());

        // Without --apply no device is needed; the bias is the model's hard iron.
        const Run fit = ctl({"calibrate", dir.filePath("good.csv")});
        QCOMPARE(fit.code, 0);
        // The first line of the output, less its first six characters, must be exactly three
        // numbers with single spaces between them; an extra space would add an empty entry and
        // fail the count.
        const QStringList bias = fit.out.section('\n', 0, 0).mid(6).split(' ');
        QCOMPARE(bias.size(), 3);
        const double truth[3] = {120.0, -45.0, 30.0};
        for (int i = 0; i < 3; ++i) QVERIFY2(std::fabs(bias[i].toDouble() - truth[i]) < 0.5, qPrintable(fit.out));
        QVERIFY(fit.out.contains("grade: Good"));
        QVERIFY(sim.received().empty());

        const Run ok = ctl({"--port", port(sim), "--baud", "115200", "calibrate", dir.filePath("good.csv"), "--apply", "--save"});
        QVERIFY2(ok.code == 0, qPrintable(ok.err));
        // Applying a fit must touch the magnetometer correction alone and leave rate, outputs,
        // speed and zero threshold as they were.
        QCOMPARE(writesHeard(sim), std::set<int>{imu::ID_MAG_CALIBRATION});
        QCOMPARE(sim.flash().magBias, sim.current().magBias);
        // The corrected field of a new orientation is of unit length.
        const std::array<float, 3> c = sim.calibratedFieldFor(sim.rawFieldFor({12, 34, 56}));
        // This closes the loop from raw samples through the fit and the device's stored
        // correction. A right bias with a wrong matrix would centre the field but miss the length
        // of 1 by more than the 1% allowed.
        QVERIFY(std::fabs(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) - 1.f) < 0.01f);
    }

    // Samples under other names: --columns picks them; without it the file has no
    // raw field; a list of the wrong length is refused before any file is read.
    void calibrate_columnsPickTheSamples() {
        // Never started: it only serves as the model that computes the raw field, and the fits
        // below are given no port.
        imusim::DeviceSim sim(device(115200, 100, 0x0064));
        QTemporaryDir dir;
        // The time column stands first, so simply taking the first three columns would fit the
        // wrong numbers and miss the bias.
        QByteArray table = "t,bx,by,bz\n";
        for (int i = 0; i < 600; ++i) {
            const double roll = -170 + (i * 37) % 340, pitch = -80 + (i * 53) % 160, yaw = (i * 71) % 360;
            const imusim::Vec3 raw = sim.rawFieldFor({roll, pitch, yaw});
            table += QByteArray::number(i) + ',' + QByteArray::number(raw[0], 'g', 9) + ',' +
                     QByteArray::number(raw[1], 'g', 9) + ',' + QByteArray::number(raw[2], 'g', 9) + '\n';
        }
        QVERIFY(writeText(dir.filePath("field.csv"), table));

        const Run fit = ctl({"calibrate", dir.filePath("field.csv"), "--columns", "bx,by,bz"});
        QVERIFY2(fit.code == 0, qPrintable(fit.err));
        const QStringList bias = fit.out.section('\n', 0, 0).mid(6).split(' ');
        QCOMPARE(bias.size(), 3);
        const double truth[3] = {120.0, -45.0, 30.0};
        for (int i = 0; i < 3; ++i) QVERIFY2(std::fabs(bias[i].toDouble() - truth[i]) < 0.5, qPrintable(fit.out));

        const Run unnamed = ctl({"calibrate", dir.filePath("field.csv")});
        QCOMPARE(unnamed.code, 2);
        QVERIFY2(unnamed.err.startsWith("imu-ctl: "), qPrintable(unnamed.err));
        // Too few names, an empty name in the middle, and too many. The second has two commas like
        // a good list, so counting commas would not be enough to refuse it.
        for (const char* wrong : {"bx,by", "bx,,bz", "bx,by,bz,t"}) {
            const Run refused = ctl({"calibrate", dir.filePath("field.csv"), "--columns", wrong});
            QCOMPARE(refused.code, 2);
            QVERIFY2(refused.err.contains("--columns needs three column names"), qPrintable(refused.err));
        }
        const Run elsewhere = ctl({"info", "--columns", "bx,by,bz"});
        QCOMPARE(elsewhere.code, 2);
    }

    void cancel_stopsAfterTheStepInProgress_data() {
        QTest::addColumn<bool>("bySignal");  // SIGTERM to the program, or a call in this process
        QTest::newRow("in process") << false;
        QTest::newRow("SIGTERM") << true;
    }
    void cancel_stopsAfterTheStepInProgress() {
        QFETCH(bool, bySignal);
        imusim::DeviceSim sim(device(115200, 50, 0x0004));
        // The device's rate of 50 differs from the profile's 200, so this write is due, and
        // without a reply it stays in progress long enough for the cancel to land in it.
        sim.setNoReply(imu::ID_DATA_RATE, true);  // the first write retries until cancelled
        QVERIFY(sim.start());
        QTemporaryDir dir;
        QVERIFY(writeText(dir.filePath("p.json"), kGoodProfile));
        const QStringList args{"--port", port(sim), "--baud", "115200", "apply", dir.filePath("p.json"), "--save"};
        QTimer poll;
        bool sent = false;
        QProcess p;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Cancelling waits until the device has heard the write, so it falls inside that step
            // and not before it. The flag keeps later ticks from cancelling a second time.
            if (sent || sim.countCommands(imu::ID_WRITE, imu::ID_DATA_RATE) == 0) return;
            sent = true;
            if (bySignal)
                p.terminate();
            else
                imuctl::requestCancel();
        });
        // Started before the command, because ctl() blocks until it is done: in that case the
        // timer can fire only while the command itself processes events on this thread.
        poll.start(10);
        Run r;
        if (bySignal) {
            p.start(QStringLiteral(IMU_CTL), args);
            QVERIFY(p.waitForStarted(30000));
            // This macro keeps processing events while it waits, so the timer can fire and send
            // the signal. QProcess::waitForFinished() would block this thread and the cancel would
            // never go out.
            QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 60000);
            // A program killed by SIGTERM would be reported as CrashExit; a normal exit shows that
            // it handled the signal and ended by itself.
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            r.code = p.exitCode();
            r.err = QString::fromUtf8(p.readAllStandardError());
        } else {
            r = ctl(args);
        }
        QVERIFY(sent);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("imu-ctl: writing the data rate: cancelled"), qPrintable(r.err));
        // The outputs differ as well, 0x0004 against 0x0064, so their write was still due. Its
        // absence shows that cancelling ends the whole sequence and not just the current write.
        for (int id : {imu::ID_OUTPUTS, imu::ID_ZERO_THRESHOLD, imu::ID_BAUD_RATE})
            QCOMPARE(sim.countCommands(imu::ID_WRITE, id), 0);
        QCOMPARE(sim.countCommands(imu::ID_SAVE_SETTINGS), 0);
    }

    void program_helpVersionAndStreams() {
        // One QProcess serves all three runs; each has to finish before the next start, as a
        // process still running cannot be started again.
        QProcess p;
        p.start(QStringLiteral(IMU_CTL), {"--help"});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QByteArray help = p.readAllStandardOutput();
        // The last entry is not a command but text the help must contain, so that the exit codes
        // stay documented.
        for (const char* command : {"info", "dump", "diff", "apply", "set", "save", "calibrate", "Exit status"})
            QVERIFY2(help.contains(command), command);
        p.start(QStringLiteral(IMU_CTL), {"--version"});
        QVERIFY(p.waitForFinished(30000));
        QVERIFY(p.readAllStandardOutput().startsWith("imu-ctl "));
        p.start(QStringLiteral(IMU_CTL), {"--port", "/dev/null", "frobnicate"});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 2);
        // An error must leave stdout empty, so that a script reading it never takes a message for
        // data.
        QVERIFY(p.readAllStandardOutput().isEmpty());
        QVERIFY(p.readAllStandardError().startsWith("imu-ctl: unknown command frobnicate"));
    }
};

// Builds a main() with a QCoreApplication and no GUI, so no display is needed. That object also
// supplies the application name and process id that the busy port test expects in the message.
QTEST_GUILESS_MAIN(TestImuCtl)
#include "test_imuctl.moc"
