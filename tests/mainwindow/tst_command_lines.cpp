// The programs' command lines, run as a user runs them: --help and --version,
// exit status 0 for success, 1 for a failure, 2 for a bad command line, and
// error lines that start with the program's name. --reset-settings forgets what
// an earlier run of imu-config remembered.
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Starts the three programs as child processes and checks what a shell would see of them. A table
// of rows drives one test: each row gives a program, its arguments, the exit status and how the
// two output streams start; run() turns that into a Run, which the test compares. Rows run without
// a display unless the test asks for one, so the result does not hang on the desktop session
// around it. The settings test goes its own way: it writes a settings file into a temporary
// folder, starts imu-config on it and polls the file until the keys are gone.
struct Run {
    // Stays -1 when the program could not start, ran out of time or crashed. The rows expect 0, 1
    // or 2, so such a run fails in any of them.
    int exitCode = -1;
    QString out;
    QString err;
};

// Without a display unless `display` is set.
Run run(const QString& program, const QStringList& arguments, bool display = false) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt chooses its platform from these variables, so the three go together: a leftover
    // QT_QPA_PLATFORM=offscreen could let a program start with no display at all, and the "no
    // display" rows would miss their status 1.
    if (!display) {
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    }
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Run r;
    // Also false when the program could not be started. One that opens a window instead of ending
    // is killed after 60 s; the second wait lets it end before the QProcess is destroyed.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return r;
    }
    if (process.exitStatus() != QProcess::NormalExit) return r;  // a crash is never a status
    r.exitCode = process.exitCode();
    r.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(process.readAllStandardError());
    return r;
}

const QString CONFIG = QStringLiteral(IMU_CONFIG_PATH);
const QString SIM = QStringLiteral(IMU_SIM_PATH);
const QString DEMO = QStringLiteral(IMU_DEMO_PATH);

}  // namespace

class CommandLinesTest : public QObject {
    Q_OBJECT
private slots:
    void exitStatusAndMessages_data();
    void exitStatusAndMessages();
    void resetSettings_forgetsTheLastRun();
};

void CommandLinesTest::exitStatusAndMessages_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // An empty start matches whatever was printed, so a row that leaves it empty does not check
    // that stream.
    QTest::addColumn<QString>("outStart");  // how standard output starts
    QTest::addColumn<QString>("errStart");  // how standard error starts, when it matters

    const QString version = QStringLiteral(IMU_VERSION);
    for (const auto& [name, path] : {std::pair{"imu-config", CONFIG}, {"imu-sim", SIM}, {"imu-demo", DEMO}}) {
        const QString n = QString::fromLatin1(name);
        // The newline belongs to the expected start: as only starts are compared, a version 1.2
        // would otherwise accept 1.2.3 too.
        QTest::addRow("%s --version", name) << path << QStringList{"--version"} << 0
                                            << n + QLatin1Char(' ') + version + QLatin1Char('\n') << QString();
        QTest::addRow("%s --help", name) << path << QStringList{"--help"} << 0 << QStringLiteral("Usage: ")
                                         << QString();
        QTest::addRow("%s unknown option", name) << path << QStringList{"--frobnicate"} << 2 << QString()
                                                 << n + QStringLiteral(": ");
        QTest::addRow("%s stray argument", name) << path << QStringList{"stray"} << 2 << QString()
                                                 << n + QStringLiteral(": unexpected argument");
    }
    // The "\n" at the end pins the whole message, not just its start.
    QTest::newRow("imu-config --baud without --port")
        << CONFIG << QStringList{"--baud", "9600"} << 2 << QString()
        << QStringLiteral("imu-config: --baud needs --port\n");
    QTest::newRow("imu-config --replay with --port")
        << CONFIG << QStringList{"--replay", "a.csv", "--port", "/dev/null"} << 2 << QString()
        << QStringLiteral("imu-config: --replay plays a file instead of a device: leave out --port\n");
    QTest::newRow("imu-config bad rate") << CONFIG << QStringList{"--port", "/dev/null", "--baud", "fast"} << 2
                                         << QString() << QStringLiteral("imu-config: The baud rate must be");
    QTest::newRow("imu-config without a display") << CONFIG << QStringList{} << 1 << QString()
                                                  << QStringLiteral("imu-config: no display");
    QTest::newRow("imu-demo without a display") << DEMO << QStringList{} << 1 << QString()
                                                << QStringLiteral("imu-demo: no display");
    QTest::newRow("imu-demo bad rate") << DEMO << QStringList{"--rate", "0"} << 2 << QString()
                                       << QStringLiteral("imu-demo: ");
    QTest::newRow("imu-sim missing value") << SIM << QStringList{"--rate"} << 2 << QString()
                                           << QStringLiteral("imu-sim: option --rate needs a value");
    QTest::newRow("imu-sim bad value") << SIM << QStringList{"--rate", "many"} << 2 << QString()
                                       << QStringLiteral("imu-sim: invalid value for --rate");
}

void CommandLinesTest::exitStatusAndMessages() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, outStart);
    QFETCH(QString, errStart);
    // imu-demo checks its values after the display: give it one for that row.
    const bool display = program == DEMO && arguments.contains(QLatin1String("--rate"));
    const Run r = run(program, arguments, display);
    QVERIFY2(r.exitCode == exitCode, qPrintable(QStringLiteral("exit %1, stderr: %2").arg(r.exitCode).arg(r.err)));
    QVERIFY2(r.out.startsWith(outStart), qPrintable(r.out));
    // Qt may warn about the environment first; the program's own line is the first of its own.
    QStringList own;
    // Example: "QStandardPaths: ...", "imu-demo: no display" and the empty rest after the last
    // newline leave one line in `own`. The newline added back below lets rows that end in "\n"
    // match.
    for (const QString& line : r.err.split(QLatin1Char('\n')))
        if (!line.startsWith(QLatin1String("QStandardPaths:")) && !line.isEmpty()) own << line;
    QVERIFY2((own.join(QLatin1Char('\n')) + QLatin1Char('\n')).startsWith(errStart), qPrintable(r.err));
}

void CommandLinesTest::resetSettings_forgetsTheLastRun() {
    QTemporaryDir config;
    QVERIFY(config.isValid());
    // On Unix, QSettings keeps native settings under $XDG_CONFIG_HOME, by organization and
    // application name. This path must match the one imu-config uses, or the wait below runs out.
    const QString file = config.path() + QStringLiteral("/com.example/VeyraImuConfig.conf");
    {
        // The block ends this object, and its destructor writes the file, which has to be on disk
        // before the program starts.
        QSettings earlier(file, QSettings::IniFormat);
        earlier.setValue(QStringLiteral("language"), QStringLiteral("tr"));
        earlier.setValue(QStringLiteral("connection/port"), QStringLiteral("/dev/ttyUSB0"));
        earlier.setValue(QStringLiteral("connection/baud"), 115200);
    }
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    program.setProcessEnvironment(env);
    program.start(CONFIG, {QStringLiteral("--reset-settings")});
    QVERIFY(program.waitForStarted());
    const bool forgotten = QTest::qWaitFor([&] {
        QSettings now(file, QSettings::IniFormat);
        return !now.contains(QStringLiteral("language")) && !now.contains(QStringLiteral("connection/baud"));
    }, 30000);
    // Read before terminate(), which would hide whether the program had ended by itself. The
    // checks wait until it is stopped, since a failing one returns at once.
    const bool stillRunning = program.state() == QProcess::Running;
    program.terminate();
    if (!program.waitForFinished(20000)) {
        program.kill();
        program.waitForFinished();
    }
    QVERIFY2(stillRunning, qPrintable(QString::fromLocal8Bit(program.readAllStandardError())));
    QVERIFY(forgotten);
}

QTEST_GUILESS_MAIN(CommandLinesTest)
#include "tst_command_lines.moc"
