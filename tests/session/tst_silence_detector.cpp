// Silence of a device that should stream, on a clock the test moves.
#include <QtTest>

#include "session/silence_detector.h"

namespace {

// Runs a script of steps, each "<op><value>@<ms>": E1/E0 streaming expected or
// not, P<n> a poll with n frames decoded so far. Returns the signals as text.
QStringList run(const QString& script) {
    // The detector reads its time through this variable, so a step moves the clock by setting it
    // and no real time passes.
    qint64 now = 0;
    SilenceDetector detector(nullptr, [&now] { return now; });
    QStringList log;
    QObject::connect(&detector, &SilenceDetector::silenceStarted,
                     [&](int s) { log << QStringLiteral("started %1").arg(s); });
    QObject::connect(&detector, &SilenceDetector::silenceContinues,
                     [&](int s) { log << QStringLiteral("continues %1").arg(s); });
    QObject::connect(&detector, &SilenceDetector::silenceEnded, [&] { log << QStringLiteral("ended"); });
    const QStringList steps = script.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& step : steps) {
        // "P5@2100" becomes "5" and "2100". A missing part reads as 0.
        const QStringList parts = step.mid(1).split(QLatin1Char('@'));
        now = parts.value(1).toLongLong();
        const qulonglong value = parts.value(0).toULongLong();
        if (step.startsWith(QLatin1Char('E')))
            detector.setStreamingExpected(value != 0);
        else
            detector.poll(value);
    }
    return log;
}

}  // namespace

// Most cases are scripts run on a clock the test moves; the last test uses the real polling timer
// with a false clock.
class SilenceDetectorTest : public QObject {
    Q_OBJECT
private slots:
    void script_data();
    void script();
    void state_followsSignals();
    void startPolling_readsCounterOnItsTimer();
};

void SilenceDetectorTest::script_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("signals_");
    QTest::newRow("frames keep coming: nothing")
        << "E1@0 P0@0 P10@500 P20@1000 P30@1500 P40@2000 P50@2500 P60@3000 P70@3500" << QStringList{};
    // Quiet from 100 to 2099 is 1999 ms, one short of the bound.
    QTest::newRow("quiet for just under two seconds: nothing")
        << "E1@0 P0@0 P5@100 P5@2099 P6@2200" << QStringList{};
    // The last new frame is at 100, so 2100, 3100 and 4100 are 2, 3 and 4 whole seconds. The polls
    // at 2600 and 3500 complete no further second and stay quiet.
    QTest::newRow("silence at two seconds, each further second, ends with a frame")
        << "E1@0 P0@0 P5@100 P5@2100 P5@2600 P5@3100 P5@3500 P5@4100 P6@4200"
        << QStringList{"started 2", "continues 3", "continues 4", "ended"};
    // 5500 ms have gone, which gives one signal with 5 and none for the seconds passed over.
    QTest::newRow("late poll reports the whole seconds gone")
        << "E1@0 P0@0 P5@1000 P5@6500" << QStringList{"started 5"};
    QTest::newRow("silence again after frames resumed")
        << "E1@0 P0@0 P5@2000 P5@4000 P6@4100 P6@6000 P6@6100"
        << QStringList{"started 2", "ended", "started 2"};
    QTest::newRow("not expected (outputs off): never silent")
        << "E0@0 P0@0 P0@3000 P0@10000" << QStringList{};
    // The wait counts from 10000, not from the first poll: 11999 is still too early, 12000 is
    // exactly two seconds.
    QTest::newRow("becoming expected starts the wait afresh")
        << "P0@0 P0@5000 E1@10000 P0@11999 P0@12000" << QStringList{"started 2"};
    QTest::newRow("no longer expected ends the silence")
        << "E1@0 P0@0 P0@3000 E0@3100 P0@9000" << QStringList{"started 3", "ended"};
    // Were 1000 taken as new frames, the wait would restart at 2500. It runs from E1 at 0 instead,
    // giving 2 whole seconds.
    QTest::newRow("first count is where counting starts, not a frame")
        << "E1@0 P1000@2500" << QStringList{"started 2"};
    // The count falls from 900 to 3, so a change in either direction has to end the silence.
    QTest::newRow("counter restarting at a new connection is a frame")
        << "E1@0 P900@0 P900@2500 P3@2600" << QStringList{"started 2", "ended"};
}

void SilenceDetectorTest::script() {
    QFETCH(QString, script);
    QFETCH(QStringList, signals_);
    QCOMPARE(run(script), signals_);
}

void SilenceDetectorTest::state_followsSignals() {
    qint64 now = 0;
    SilenceDetector d(nullptr, [&now] { return now; });
    d.setStreamingExpected(true);
    d.poll(0);
    QVERIFY(!d.isSilent());
    QCOMPARE(d.silentSeconds(), 0);
    now = 3400;
    d.poll(0);
    QVERIFY(d.isSilent());
    QCOMPARE(d.silentSeconds(), 3);
    now = 3500;
    d.poll(1);
    QVERIFY(!d.isSilent());
    QCOMPARE(d.silentSeconds(), 0);
}

void SilenceDetectorTest::startPolling_readsCounterOnItsTimer() {
    qint64 now = 0;
    std::uint64_t frames = 0;
    SilenceDetector d(nullptr, [&now] { return now; });
    QSignalSpy started(&d, &SilenceDetector::silenceStarted);
    QSignalSpy ended(&d, &SilenceDetector::silenceEnded);
    d.setStreamingExpected(true);
    d.startPolling([&frames] { return frames; }, 5);
    // Real time passes and the timer polls, but the detector's clock stands at 0, so no silence
    // can build up.
    QTest::qWait(50);
    now = 2500;
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 5000);
    frames = 7;
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 5000);
    d.stopPolling();
    // The clock is now 7500 ms past the last change it saw, so a single poll after stopPolling
    // would start a second silence.
    now = 10000;
    QTest::qWait(50);
    QCOMPARE(started.count(), 1);
}

QTEST_GUILESS_MAIN(SilenceDetectorTest)
#include "tst_silence_detector.moc"
