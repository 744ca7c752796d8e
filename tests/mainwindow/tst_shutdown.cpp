// The whole program's life in a child process: imu-demo (the real window and a
// simulated device) is closed while idle, while streaming and during a probe; it
// must end normally with the event loop's code and without a sanitizer report.
#include <QProcess>
#include <QtTest>

class ShutdownTest : public QObject {
    Q_OBJECT
private slots:
    void close_endsProcessCleanly_data();
    void close_endsProcessCleanly();
};

void ShutdownTest::close_endsProcessCleanly_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("connects");
    QTest::newRow("disconnected") << QStringList{"--quit-after", "1500"} << false;
    QTest::newRow("streaming 1000 Hz, all outputs")
        << QStringList{"--baud", "921600", "--rate", "1000", "--outputs", "0x7F", "--connect", "--quit-after", "4000"}
        << true;
    // The probe is still polling its third candidate when the window closes: the
    // window stays live during a probe, so it never gets to "Connected to".
    QTest::newRow("closed during the probe")
        << QStringList{"--baud", "57600", "--connect", "--quit-after", "5000"} << false;
}

void ShutdownTest::close_endsProcessCleanly() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, connects);
    QProcess demo;
    demo.setProgram(QStringLiteral(IMU_DEMO_PATH));
    demo.setArguments(arguments);
#ifdef IMU_LSAN_SUPPRESSIONS
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=1"));
    env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=" IMU_LSAN_SUPPRESSIONS));
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(IMU_LSAN_PRELOAD));
    demo.setProcessEnvironment(env);
#endif
    demo.start();
    QVERIFY2(demo.waitForStarted(10000), qPrintable(demo.errorString()));
    const bool finished = demo.waitForFinished(90000);
    if (!finished) demo.kill();
    const QString out = QString::fromLocal8Bit(demo.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(demo.readAllStandardError());
    QVERIFY2(finished, qPrintable(out + err));
    QCOMPARE(demo.exitStatus(), QProcess::NormalExit);
    QVERIFY2(demo.exitCode() == 0, qPrintable(out + err));
    if (connects) QVERIFY2(out.contains(QLatin1String("Connected to ")), qPrintable(out));
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "ThreadSanitizer", "runtime error:",
                               "terminate called", "QThread: Destroyed"})
        QVERIFY2(!err.contains(QLatin1String(report)), qPrintable(err));
}

QTEST_GUILESS_MAIN(ShutdownTest)
#include "tst_shutdown.moc"
