// A device that answers late, and handles one command at a time: every command
// succeeds, and none is sent more than twice. The device's delays and the
// driver's pauses run on one stepped clock; what is checked is what the device heard.

#include <QtTest>

#include <memory>

#include "common/lockstep_clock.h"
#include "driver/sim_fixture.h"

using namespace drvtest;

namespace {

struct Step {
    const char* name;
    int code;
    int param;
    std::function<bool(imu&)> run;
};

std::vector<Step> commandSet() {
    return {
        {"setDataRate", 13, 8, [](imu& d) { return d.setDataRate(50); }},
        {"setOutputs", 13, 9, [](imu& d) { return d.setOutputs(0x0024); }},
        {"setZeroThreshold", 13, 23, [](imu& d) { return d.setZeroThreshold(0.02f); }},
        {"setMagneticFieldCalibrationData", 13, 15,
         [](imu& d) {
             float bias[3] = {1.f, 2.f, 3.f};
             float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
             return d.setMagneticFieldCalibrationData(bias, m);
         }},
        {"loadSettings", 12, -1, [](imu& d) { return d.loadSettings(); }},
        {"saveSettings", 11, -1, [](imu& d) { return d.saveSettings(); }},
        {"getCalibrationDataSize", 21, -1, [](imu& d) { return d.getCalibrationDataSize() == 256u; }},
        {"getCalibrationData", 20, -1, [](imu& d) { return d.getCalibrationData(0, 128).size() == 18u; }},
    };
}

}  // namespace

class LateRepliesTest : public QObject {
    Q_OBJECT
private slots:
    void lateDevice_everyCommandSucceeds_atMostTwoSends_data();
    void lateDevice_everyCommandSucceeds_atMostTwoSends();
};

void LateRepliesTest::lateDevice_everyCommandSucceeds_atMostTwoSends_data() {
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");
    QTest::addColumn<bool>("oneAtATime");
    QTest::newRow("0.3 s, one at a time") << 300 << 300 << true;
    QTest::newRow("0.6 s, one at a time") << 600 << 600 << true;
    QTest::newRow("1.0 s, one at a time") << 1000 << 1000 << true;
    QTest::newRow("2.0 s, one at a time") << 2000 << 2000 << true;
    QTest::newRow("2.0 s, answers every send") << 2000 << 2000 << false;
    QTest::newRow("1.2 to 2.0 s, one at a time") << 1200 << 2000 << true;
}

void LateRepliesTest::lateDevice_everyCommandSucceeds_atMostTwoSends() {
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    QFETCH(bool, oneAtATime);
    imusim::SimConfig config;
    config.settings.outputs = 0;  // replies only: the clock waits for each byte on the line
    SimDriver s(config);
    s.sim.setRecordedSamples(std::vector<std::array<float, 3>>(12, {{1.f, 2.f, 3.f}}));
    QVERIFY(s.up());
    const auto clock = std::make_shared<LockstepClock>(s.sim, *s.drv);
    s.drv->setPauseClock(clock);
    s.sim.setReplyClock([clock] { return clock->nowMs(); });
    imusim::Faults f;
    f.replyLatencyMs = minMs;
    f.replyLatencyMaxMs = maxMs;
    f.oneCommandAtATime = oneAtATime;
    s.sim.setFaults(f);
    const std::int64_t startMs = clock->nowMs();
    for (const Step& step : commandSet()) {
        const int before = s.sim.countCommands(step.code, step.param);
        s.drv->forgetReplies();  // as the device session does between requests
        clock->holdUntilHeard([&] { return s.sim.countCommands(step.code, step.param) > before; });
        QVERIFY2(step.run(*s.drv), step.name);
        QVERIFY(waitUntil([&] { return s.sim.inputUnread() == 0; }));  // every send heard
        const int sends = s.sim.countCommands(step.code, step.param) - before;
        QVERIFY2(sends >= 1 && sends <= 2, qPrintable(QStringLiteral("%1: %2 sends").arg(step.name).arg(sends)));
        // A device that answers every send has a second reply on its way: let it
        // arrive before the next command listens.
        if (!oneAtATime) clock->sleepFor(maxMs);
    }
    // Every reply kept the device's latency. The clock's time is stepped time plus
    // whatever the wall gave, which a loaded machine makes large: the sum is what counts.
    QVERIFY(clock->nowMs() - startMs >= std::int64_t(minMs) * std::int64_t(commandSet().size()));
    s.drv->setPauseClock(nullptr);
    s.sim.setReplyClock({});
}

QTEST_GUILESS_MAIN(LateRepliesTest)
#include "tst_late_replies.moc"
