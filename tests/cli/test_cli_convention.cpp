// One convention for every program's command line: -h/--help and -v/--version
// on standard output with status 0; a wrong option as "program: message" and
// "Try 'program --help' for more information." on standard error with status 2;
// and a port the user may not open as its own status with the dialout hint.

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "tools/imu-sim/device_sim.h"

namespace {

// name=path pairs of the programs this build has.
QMap<QString, QString> programs() {
    QMap<QString, QString> out;
    for (const QString& pair : QStringLiteral(IMU_PROGRAMS).split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const int eq = pair.indexOf(QLatin1Char('='));
        out.insert(pair.left(eq), pair.mid(eq + 1));
    }
    return out;
}

struct Run {
    int code = -1;
    QString out, err;
};

// Without a display, so that nothing a program prints here needs one.
Run run(const QString& program, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    p.setProcessEnvironment(env);
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

}  // namespace

class TestCommandLines : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The six programs where they are all built; at least the ones every build has.
        for (const char* name : {"imu-ctl", "imu-sim"}) QVERIFY2(programs().contains(name), name);
    }

    void convention_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        const QMap<QString, QString> all = programs();
        for (auto it = all.begin(); it != all.end(); ++it) {
            for (const char* a : {"-h", "--help", "-v", "--version"})
                QTest::newRow(qPrintable(it.key() + ' ' + a)) << it.key() << it.value() << QStringList{a} << 0;
            for (const char* a : {"--no-such-option", "-Z"})
                QTest::newRow(qPrintable(it.key() + ' ' + a)) << it.key() << it.value() << QStringList{a} << 2;
        }
    }
    void convention() {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QStringList, args);
        QFETCH(int, code);
        const Run r = run(path, args);
        QVERIFY2(r.code == code, qPrintable(QStringLiteral("status %1\n%2").arg(r.code).arg(r.err)));
        const QString arg = args.first();
        if (arg == "-v" || arg == "--version") {
            QVERIFY2(r.out.startsWith(name + ' ' + IMU_VERSION), qPrintable(r.out));
        } else if (code == 0) {
            QVERIFY2(r.out.contains(QLatin1String("sage: ")) && r.out.contains(QLatin1String("--help")) &&
                         r.out.contains(QLatin1String("--version")),
                     qPrintable(r.out));
        } else {
            QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
            // Qt may warn about the environment first (no runtime folder); not ours.
            QStringList lines;
            for (const QString& line : r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                if (!line.startsWith(QLatin1String("QStandardPaths:"))) lines << line;
            QCOMPARE(lines.size(), 2);
            QVERIFY2(lines[0].startsWith(name + QStringLiteral(": ")) && lines[0].contains(arg.mid(arg.startsWith("--") ? 2 : 1)),
                     qPrintable(lines[0]));
            QCOMPARE(lines[1], QStringLiteral("Try '%1 --help' for more information.").arg(name));
        }
    }

    // A user outside the dialout group: told at once how to join it, with a
    // status of its own (a port that is not there is another matter).
    void portNotPermitted_dialoutHint() {
        if (::geteuid() != 0) QSKIP("needs root to run imu-ctl as another user");
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty()) QSKIP("setpriv (util-linux) is not installed");
        imusim::DeviceSim sim(imusim::SimConfig{});
        QVERIFY(sim.start());
        QVERIFY(::chmod(sim.slavePath().c_str(), 0600) == 0);  // root's alone, as a tty outside dialout
        const Run r = run(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", programs().value("imu-ctl"),
                                    "--port", QString::fromStdString(sim.slavePath()), "info"});
        QCOMPARE(r.code, 4);
        QVERIFY2(r.err.contains(QLatin1String("Permission denied")) && r.err.contains(QLatin1String("dialout")) &&
                     r.err.contains(QLatin1String("sudo usermod -aG dialout $USER")),
                 qPrintable(r.err));
        QCOMPARE(r.err.count(QLatin1String("looking for the device")), 1);
        for (const QString& line : r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            QVERIFY2(line.startsWith(QLatin1String("imu-ctl: ")), qPrintable(line));
        QVERIFY(sim.received().empty());
    }
};

QTEST_GUILESS_MAIN(TestCommandLines)
#include "test_cli_convention.moc"
