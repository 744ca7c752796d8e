// imu-sim's command line: every option that takes a number refuses NaN, infinity
// and values out of its range with a message naming it and exit status 2, before
// any terminal is made; the noise knobs and --still are taken.

#include <QProcess>
#include <QtTest>

namespace {

// Runs the IMU_SIM program as a child process and judges it only by its exit code, standard output
// and standard error. Table rows of an option and a bad value each go through sim(), which waits
// for the program to end and returns a Run. A Run keeps status -1 after a timeout, a failed start
// or a crash, so none of these can pass for the expected 2. The accepting test drives its own
// QProcess instead, because there the program must stay running until it is told to stop.
struct Run {
    int status = -1;
    QByteArray out, err;
};

Run sim(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(IMU_SIM), args);
    Run r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // exitCode() means something only after a normal exit, so a crash is reported as -1.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

}  // namespace

class TestSimOptions : public QObject {
    Q_OBJECT
private slots:
    void badNumber_refused_data();
    void badNumber_refused();
    void noiseKnobsAndStill_taken();
};

void TestSimOptions::badNumber_refused_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("value");
    // 1e400 is beyond the largest double (about 1.8e308), so it looks like a number but overflows.
    const QStringList notFinite{"nan", "inf", "-inf", "NaN", "1e400"};
    const QStringList numeric{"--baud", "--rate", "--outputs", "--serial", "--pressure", "--field-radius", "--noise",
                              "--seed", "--drop", "--corrupt", "--corrupt-next", "--corrupt-length", "--latency",
                              "--reply-delay", "--reported-size", "--fail-block", "--unplug-after", "--gyro-noise",
                              "--gyro-walk", "--accel-noise", "--accel-walk"};
    for (const QString& option : numeric)
        for (const QString& value : notFinite)
            QTest::newRow(qPrintable(option + " " + value)) << option << value;
    // The bad value sits among good ones, e.g. fifth of nine in "1,0,0,0,nan,0,0,0,1", so checking
    // only the first element is not enough.
    for (const QString& value : notFinite) {
        QTest::newRow(qPrintable("--pose " + value)) << "--pose" << "0," + value + ",0";
        QTest::newRow(qPrintable("--hard-iron " + value)) << "--hard-iron" << "1,2," + value;
        QTest::newRow(qPrintable("--soft-iron " + value)) << "--soft-iron" << "1,0,0,0," + value + ",0,0,0,1";
    }
    // These values are all finite, so only a range or order check can refuse them: 0x10000 is one
    // past 16 bits, and "2,1" is a descending pair.
    const std::pair<const char*, const char*> outOfRange[] = {
        {"--rate", "0"}, {"--rate", "1001"}, {"--outputs", "0x10000"}, {"--serial", "-1"},
        {"--pose", "0,0,400"}, {"--pressure", "-1"}, {"--pressure", "1e6"}, {"--hard-iron", "1e7,0,0"},
        {"--soft-iron", "1,0,0,0,1,0,0,0,5000"}, {"--field-radius", "0"}, {"--field-radius", "-480"},
        {"--noise", "-1"}, {"--drop", "-0.1"}, {"--drop", "1.5"}, {"--corrupt", "2"}, {"--corrupt-length", "-1"},
        {"--corrupt-next", "-1"}, {"--latency", "-5"}, {"--reply-delay", "700"}, {"--reply-delay", "2,1"},
        {"--gyro-noise", "-1e-4"}, {"--gyro-walk", "1e4"}, {"--accel-noise", "-1"}, {"--accel-walk", "2000"},
    };
    for (const auto& [option, value] : outOfRange)
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(option, value))) << option << value;
}

void TestSimOptions::badNumber_refused() {
    QFETCH(QString, option);
    QFETCH(QString, value);
    const Run r = sim({option, value});
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.contains(option.toUtf8()), r.err.constData());
    QVERIFY2(r.out.isEmpty(), r.out.constData());  // no terminal was made
}

void TestSimOptions::noiseKnobsAndStill_taken() {
    QProcess p;
    p.start(QStringLiteral(IMU_SIM), {"--still", "--gyro-noise", "1e-4", "--gyro-walk", "1e-6", "--accel-noise",
                                      "1e-3", "--accel-walk", "1e-4", "--pose", "10,-20,30", "-r", "200", "-o", "0x3"});
    QVERIFY(p.waitForStarted());
    // Stops waiting on an early exit too, so a refused option fails on the next line with its
    // error text, not after 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(p.canReadLine() || p.state() != QProcess::Running, 30000);
    QVERIFY2(p.state() == QProcess::Running, p.readAllStandardError().constData());
    QVERIFY(p.readLine().startsWith("/dev/pts/"));
    // On Unix this sends SIGTERM, so the exit code 0 below requires an orderly stop.
    p.terminate();
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestSimOptions)
#include "test_sim_options.moc"
