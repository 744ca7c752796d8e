// Reaching a port by path: --port and --baud, connectToPort, the stable by-id
// names in the picker, and why a port could not be opened.
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <cerrno>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "app/command_line.h"
#include "session/open_failure_reason.h"
#include "window_fixture.h"

using namespace mwtest;
// Registers error_code as a Qt metatype, so that the "error" column of openFailureReason_data can
// hold one and QFETCH can take it out again.
Q_DECLARE_METATYPE(boost::system::error_code)

namespace {

// The common start of a failed connection's status; the rows below append a colon and the reason,
// and the test compares the whole line.
const QString kFailed = QStringLiteral("Connection failed (no valid baud found)");

}  // namespace

// Qt Test calls each slot ending in _data first and then runs its namesake once per row. The rows
// share no window or simulated port: each run builds its own, so a row can be run alone. Two tests
// go without rows: one holds a port open itself, the other starts the real program.
class PortsTest : public QObject {
    Q_OBJECT
private slots:
    void connectToPort_data();
    void connectToPort();
    void openFailureReason_data();
    void openFailureReason();
    void openFailureReason_portInUse_namesTheProgram();
    void picker_offersStableNames_data();
    void picker_offersStableNames();
    void startOptions_data();
    void startOptions();
    void program_helpListsPortAndBaud();
};

// "target" is a keyword, not a path, because the pseudo-terminal's name and the temporary folder
// exist only once connectToPort runs. A baud of 0 stands for no rate given, and "tried" is the
// exact sequence of rates the probe may go through, so one rate too many fails the row.
void PortsTest::connectToPort_data() {
    QTest::addColumn<QString>("target");  // pty | link | missing | unreadable
    QTest::addColumn<int>("baud");
    QTest::addColumn<QList<int>>("tried");
    QTest::addColumn<QString>("result");  // %1 the path
    const QString connected = QStringLiteral("Connected to %1 @ 115200 baud");
    QTest::newRow("pseudo-terminal, probe") << "pty" << 0 << QList<int>{115200} << connected;
    QTest::newRow("pseudo-terminal, rate given") << "pty" << 115200 << QList<int>{115200} << connected;
    // "link" has no branch of its own in connectToPort: the path simply stays port.path().
    QTest::newRow("link in a folder, rate given") << "link" << 115200 << QList<int>{115200} << connected;
    // A given rate that brings no frame is followed by the other candidates.
    QTest::newRow("rate given, device at another") << "pty" << 460800 << QList<int>{460800, 115200} << connected;
    // A port that is not there (or that the user may not open) is not there at
    // any speed: the probe ends at the first.
    QTest::newRow("missing path")
        << "missing" << 0 << candidatesUpTo(0).mid(0, 1)
        << kFailed + QStringLiteral(": No such device: check the cable and the port name");
    // Mode bits do not stop root, so the expectation depends on who runs the test. As root the
    // plain file opens, is found not to be a serial port, and the other candidates follow 57600.
    // As another user the open is refused, and 57600 stays the only rate tried.
    QTest::newRow("unreadable path")
        << "unreadable" << 57600 << (::geteuid() == 0 ? QList<int>{57600} + candidatesUpTo(1000000) : QList<int>{57600})
        << kFailed + (::geteuid() == 0 ? QStringLiteral(": This is not a serial port")
                                       : QStringLiteral(": Permission denied: add yourself to the dialout group"));
}

void PortsTest::connectToPort() {
    QFETCH(QString, target);
    QFETCH(int, baud);
    QFETCH(QList<int>, tried);
    QFETCH(QString, result);
    // The simulated device always talks at 115200, so that is the rate a successful row must end
    // at, whatever rate it was given.
    SimPort port(deviceAt(115200));
    QVERIFY(port.started());
    QTemporaryDir dir;
    QString path = port.path();
    if (target == QLatin1String("pty")) path = QString::fromStdString(port->slavePath());
    if (target == QLatin1String("missing")) path = dir.path() + QStringLiteral("/ttyUSB7");
    if (target == QLatin1String("unreadable")) {
        path = dir.path() + QStringLiteral("/ttyS0");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // An empty permission set leaves the file with mode 000, so that even its owner may not
        // open it.
        QVERIFY(file.setPermissions(QFileDevice::Permissions()));
    }
    // With no port names and a folder that does not exist, the connection can come only from the
    // path handed to connectToPort.
    usePorts({}, QStringLiteral("/nonexistent/"));
    MainWindow w;
    w.show();
    // Has to exist before connectToPort is called, or the first rate tried could be missed.
    ProbeSteps steps(w);
    w.connectToPort(path, baud);
    QVERIFY(waitForProbe(w));
    QCOMPARE(steps.rates(), tried);
    // The failure texts hold no %1, and QString::arg warns when there is no place marker to fill.
    const QString expected = result.contains(QLatin1String("%1")) ? result.arg(path) : result;
    QCOMPARE(status(w), expected);
    const bool ok = result.startsWith(QLatin1String("Connected"));
    QCOMPARE(action(w, "actionOpenSettings")->isEnabled(), ok);
    // The status line alone would not show that data flows; the label leaves "None" only once a
    // quaternion has arrived.
    if (ok) QVERIFY(waitFor([&] { return text(w, "label_quat") != QLatin1String("None"); }, 3000));
}

void PortsTest::openFailureReason_data() {
    using boost::system::error_code;
    using boost::system::system_category;
    QTest::addColumn<error_code>("error");
    QTest::addColumn<QString>("reason");
    const QString dialout = QStringLiteral("Permission denied: add yourself to the dialout group");
    const QString missing = QStringLiteral("No such device: check the cable and the port name");
    QTest::newRow("EACCES") << error_code(EACCES, system_category()) << dialout;
    QTest::newRow("EPERM") << error_code(EPERM, system_category()) << dialout;
    QTest::newRow("ENOENT") << error_code(ENOENT, system_category()) << missing;
    QTest::newRow("ENODEV") << error_code(ENODEV, system_category()) << missing;
    QTest::newRow("ENXIO") << error_code(ENXIO, system_category()) << missing;
    // This table passes no path, so no program can be named; the variant with the path is tested
    // in openFailureReason_portInUse_namesTheProgram.
    QTest::newRow("EBUSY") << error_code(EBUSY, system_category())
                           << QStringLiteral("The port is in use by another program.");
    QTest::newRow("ENOTTY") << error_code(ENOTTY, system_category()) << QStringLiteral("This is not a serial port");
    // EISDIR stands for the codes without a text of their own. The expected words are asked from
    // the system at run time, since they belong to the C library.
    QTest::newRow("anything else: the system's words")
        << error_code(EISDIR, system_category()) << QString::fromStdString(error_code(EISDIR, system_category()).message());
}

void PortsTest::openFailureReason() {
    QFETCH(boost::system::error_code, error);
    QFETCH(QString, reason);
    // The leading :: is needed: inside the class the bare name finds this slot, which takes no
    // arguments.
    QCOMPARE(::openFailureReason(error), reason);
}

// The test process plays the other program. It keeps the slave side of a fresh pseudo-terminal
// open, then passes a hand-made EBUSY together with that path, so the holder to be found is the
// test itself, with a known name and process number.
void PortsTest::openFailureReason_portInUse_namesTheProgram() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    // The slave side cannot be opened until it has been unlocked, so this comes before the open
    // below.
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    // ptsname returns a static buffer that a later call may overwrite, hence the copy into a
    // string.
    const std::string slave = ::ptsname(master);
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    const int held = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    QVERIFY(held >= 0);
    QFile comm(QStringLiteral("/proc/self/comm"));
    QVERIFY(comm.open(QIODevice::ReadOnly));
    // Linux cuts this name to 15 characters and ends the line with a newline. Reading it here,
    // trimmed, gives the same short form for a long test name, which the file name of the program
    // would not.
    const QString self = QString::fromLocal8Bit(comm.readAll().trimmed());
    const boost::system::error_code busy(EBUSY, boost::system::system_category());
    QCOMPARE(::openFailureReason(busy, slave),
             QStringLiteral("The port is in use by another program (%1, process %2).")
                 .arg(self)
                 .arg(QCoreApplication::applicationPid()));
    ::close(held);
    ::close(master);
}

void PortsTest::picker_offersStableNames_data() {
    QTest::addColumn<bool>("byIdFolder");
    QTest::addColumn<QStringList>("choices");
    const QString id = QStringLiteral("serial/by-id/usb-Veyra_IMU_0042-if00-port0");
    // The list gives the expected order as well as the names: the plain port first, then the links
    // sorted, "usb-Alpha" before "usb-Veyra". The test also builds its links from it: the last
    // entry leads to the live device, entry 1 to a node that is gone.
    QTest::newRow("with serial/by-id") << true
                                       << QStringList{"ttyUSB0", "serial/by-id/usb-Alpha-if00-port0", id};
    QTest::newRow("without serial/by-id") << false << QStringList{"ttyUSB0"};
}

void PortsTest::picker_offersStableNames() {
    QFETCH(bool, byIdFolder);
    QFETCH(QStringList, choices);
    SimPort port(deviceAt(921600));
    QVERIFY(port.started());
    if (byIdFolder) {
        QDir folder(port.directory());
        QVERIFY(folder.mkpath(QStringLiteral("serial/by-id")));
        const QString slave = QString::fromStdString(port->slavePath());
        QVERIFY(QFile::link(slave, port.directory() + choices.last()));
        // A second adapter whose node is gone already: still offered, by name order.
        QVERIFY(QFile::link(port.directory() + QStringLiteral("ttyUSB9"), port.directory() + choices[1]));
    }
    // ttyS0 is passed in but stands in neither row's choices, so the picker has to leave it out.
    usePorts({port.name(), QStringLiteral("ttyS0")}, port.directory());
    MainWindow w;
    w.show();
    action(w, "actionScan")->trigger();
    QStringList offered;
    {
        // Set up before the action is triggered, so that it is there when the dialog opens. Any
        // other modal widget is closed, which leaves "offered" empty and fails the comparison
        // instead of hanging the test.
        ModalDriver picker([&](QWidget* modal) {
            auto* dialog = qobject_cast<QInputDialog*>(modal);
            if (!dialog) {
                modal->close();
                return;
            }
            offered = dialog->comboBoxItems();
            dialog->setTextValue(offered.last());
            dialog->accept();
        });
        action(w, "actionConnect_2")->trigger();
    }
    QVERIFY(waitForProbe(w));
    QCOMPARE(offered, choices);
    // The status must show the name that was picked, not the pseudo-terminal the link leads to.
    QCOMPARE(status(w), QStringLiteral("Connected to %1 @ 921600 baud").arg(port.directory() + choices.last()));
}

// For refused arguments "port" and "baud" are only fillers; startOptions checks them when "ok" is
// true.
void PortsTest::startOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("error");
    QTest::newRow("nothing") << QStringList{} << true << QString() << 0 << QString();
    QTest::newRow("port") << QStringList{"--port", "/dev/ttyS0"} << true << "/dev/ttyS0" << 0 << QString();
    QTest::newRow("port and rate") << QStringList{"--port=/dev/rfcomm0", "--baud", "115200"} << true
                                   << "/dev/rfcomm0" << 115200 << QString();
    QTest::newRow("rate without port") << QStringList{"--baud", "115200"} << false << QString() << 0
                                       << "--baud needs --port";
    QTest::newRow("empty port") << QStringList{"--port", ""} << false << QString() << 0 << "--port needs a path";
    for (const char* good : {"1000000", "921600", "460800", "230400", "115200", "57600"})
        QTest::addRow("rate %s", good) << QStringList{"--port", "/dev/ttyUSB0", "--baud", good} << true
                                       << "/dev/ttyUSB0" << QString::fromLatin1(good).toInt() << QString();
    // Being a number is not enough: 9600 and 1500000 are refused like "fast", because only the six
    // listed rates pass.
    for (const char* bad : {"fast", "0", "-9600", "9600.5", "12345", "9600", "1500000"})
        QTest::addRow("rate %s", bad) << QStringList{"--port", "/dev/ttyUSB0", "--baud", bad} << false << QString()
                                      << 0
                                      << QStringLiteral("The baud rate must be one of 115200, 921600, 460800, 230400, "
                                                        "1000000, 57600: %1").arg(bad);
    // One file for both recordings would hold two streams mixed, both unusable.
    const QString same = QStringLiteral("--record and --capture need two different files: %1");
    QTest::newRow("record and capture, one path") << QStringList{"--record", "/tmp/x.csv", "--capture", "/tmp/x.csv"}
                                                  << false << QString() << 0 << same.arg("/tmp/x.csv");
    // The two spellings differ as text but name one file, so comparing strings would miss it. The
    // message repeats the --capture path as it was typed.
    QTest::newRow("record and capture, one path spelt twice")
        << QStringList{"--record", "/tmp/x.csv", "--capture", "/tmp/./x.csv"} << false << QString() << 0
        << same.arg("/tmp/./x.csv");
    // Both names must match the ones startOptions creates, since the clash shows only when the
    // link exists on disk.
    QTest::newRow("record and capture, a link to the file")
        << QStringList{"--record", "/tmp/imu-record-target.csv", "--capture", "/tmp/imu-record-link.csv"} << false
        << QString() << 0 << same.arg("/tmp/imu-record-link.csv");
    QTest::newRow("record and capture, two files")
        << QStringList{"--record", "/tmp/x.csv", "--capture", "/tmp/x.imucap"} << true << QString() << 0 << QString();
}

void PortsTest::startOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, ok);
    QFETCH(QString, port);
    QFETCH(int, baud);
    QFETCH(QString, error);
    // The link rows need the file and a link to it.
    QFile target(QStringLiteral("/tmp/imu-record-target.csv"));
    QVERIFY(target.open(QIODevice::WriteOnly));
    // QFile::link does not replace an existing name, so a link left by an interrupted run has to
    // go first.
    QFile::remove(QStringLiteral("/tmp/imu-record-link.csv"));
    QVERIFY(QFile::link(target.fileName(), QStringLiteral("/tmp/imu-record-link.csv")));
    // Runs on every way out from here on, also when a failing check returns early.
    const auto cleanUp = qScopeGuard([&] {
        QFile::remove(QStringLiteral("/tmp/imu-record-link.csv"));
        target.remove();
    });
    QCommandLineParser parser;
    addStartOptions(parser);
    // parse() reports errors to the caller, where process() would end the test program. The first
    // entry is taken as the program's name and skipped.
    QVERIFY(parser.parse(QStringList{"imu-config"} + arguments));
    StartOptions options;
    QString message;
    QCOMPARE(readStartOptions(parser, &options, &message), ok);
    QCOMPARE(message, error);
    // On a refusal the field is compared with itself, so its value counts only for accepted
    // arguments; the same holds for the rate.
    QCOMPARE(options.port, ok ? port : options.port);
    QCOMPARE(options.baudRate, ok ? baud : options.baudRate);
}

void PortsTest::program_helpListsPortAndBaud() {
    QProcess program;
    program.start(QStringLiteral(IMU_CONFIG_PATH), {QStringLiteral("--help")});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QString help = QString::fromLocal8Bit(program.readAllStandardOutput());
    QVERIFY2(help.contains(QLatin1String("--port <path>")), qPrintable(help));
    QVERIFY2(help.contains(QLatin1String("--baud <rate>")), qPrintable(help));

    // 9600 is not an accepted rate either, but the missing --port is what gets reported. Bad
    // arguments end with code 2 and the text on standard error, while the help goes to standard
    // output with code 0.
    program.start(QStringLiteral(IMU_CONFIG_PATH), {QStringLiteral("--baud"), QStringLiteral("9600")});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 2);
    QVERIFY(QString::fromLocal8Bit(program.readAllStandardError()).contains(QLatin1String("--baud needs --port")));
}

// Q_OBJECT is used in a .cpp file here, so the moc output has to be included at the end, after the
// class is complete.
QTEST_MAIN(PortsTest)
#include "tst_ports.moc"
