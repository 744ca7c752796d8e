// Every command against the simulated device: success with one frame, and the
// failure modes that end quickly. Counts are the frames the device received.

#include <QtTest>

#include <atomic>
#include <cmath>
#include <thread>

#include "driver/sim_fixture.h"

using namespace drvtest;
using Command = std::function<bool(imu&)>;
using SimCheck = std::function<bool(imusim::DeviceSim&, imu&)>;
// Runs driver commands against a simulated device over a live link and judges them by the frames
// the device counted. Two tests are driven by tables whose cells hold functions, which is why both
// std::function types are declared as metatypes; the others script one device behaviour each. A
// test prepares the simulator first, brings the link up, waits for a data frame, runs the command
// and then compares the settled count for its code and parameter. A parameter of -1 stands in the
// rows that name a code alone.
Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(SimCheck)

namespace {

// Turns a device knob back once the device has received `frames` frames of a command.
class AfterFrames {
public:
    // The thread polls every millisecond and calls act on itself, while the test thread is blocked
    // inside the command. The count compared is the simulator's total for that code and parameter,
    // not the number since construction. Both sim and whatever act captures must outlive this
    // object.
    AfterFrames(imusim::DeviceSim& sim, int code, int param, int frames, std::function<void()> act)
        : thread_([&sim, code, param, frames, act, this] {
              while (!quit_ && sim.countCommands(code, param) < frames) sleepMs(1);
              // The loop also ends when the destructor asks it to; then act must not run, because
              // the awaited frames may never have come.
              if (!quit_) act();
          }) {}
    // Joining here means that after the enclosing scope act has either finished or will never run,
    // so the references it captured are not used later.
    ~AfterFrames() {
        quit_ = true;
        thread_.join();
    }

private:
    // Declared before thread_ because members are initialised in declaration order, and the new
    // thread reads this flag at once.
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name.
class CommandsTest : public QObject {
    Q_OBJECT
private slots:
    void command_succeedsWithOneFrame_data();
    void command_succeedsWithOneFrame();
    void wrongEcho_retriesToBound_data();
    void wrongEcho_retriesToBound();
    void setDataRate_staleReply_isNotTheAnswer();
    void getCalibrationDataSize_deviceAnswersZero_oneSend();
    void getCalibrationDataSize_lateAnswer_resends();
    void getCalibrationData_missedBlock_resends();
    void blockDownload_returnsRecordedSamples();
};

// A row gives the command, the code and parameter of the one frame it may cost, and a check of
// what the device or driver holds afterwards.
void CommandsTest::command_succeedsWithOneFrame_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("param");
    QTest::addColumn<SimCheck>("check");
    using S = imusim::DeviceSim;

    QTest::newRow("setDataRate") << Command([](imu& d) { return d.setDataRate(200); }) << 13 << 8
                                 << SimCheck([](S& s, imu& d) {
                                        // The echo was consumed by the command itself.
                                        return s.current().dataRate == 200 && d.getDataRate() == 0;
                                    });
    QTest::newRow("setOutputs") << Command([](imu& d) { return d.setOutputs(0x0164); }) << 13 << 9
                                << SimCheck([](S& s, imu& d) { return s.current().outputs == 0x0164 && d.getOutputs() == 0; });
    QTest::newRow("setZeroThreshold") << Command([](imu& d) { return d.setZeroThreshold(0.02f); }) << 13 << 23
                                      << SimCheck([](S& s, imu&) { return s.current().zeroThreshold == 0.02f; });
    // 250 is the rate the test body gives the simulator before connecting, so finding it in flash
    // shows the running settings were stored.
    QTest::newRow("saveSettings") << Command([](imu& d) { return d.saveSettings(); }) << 11 << -1
                                  << SimCheck([](S& s, imu&) { return s.flash().dataRate == 250; });
    QTest::newRow("revertToFactorySettings") << Command([](imu& d) { return d.revertToFactorySettings(); }) << 10 << -1
                                             << SimCheck([](S& s, imu&) { return s.factoryResetPending(); });
    QTest::newRow("loadSettings") << Command([](imu& d) { return d.loadSettings(); }) << 12 << -1
                                  << SimCheck([](S&, imu& d) {
                                         // One load fills all six getters from the device's
                                         // replies; the rate is again the 250 set by the test
                                         // body.
                                         return d.getBaudRate() == 115200 && d.getDataRate() == 250 &&
                                                d.getOutputs() == 0x0064 && d.getFirmwareVersion() == 0x020A &&
                                                d.getHardwareVersion() == 0x0103 && d.getSerialNumber() == 0x00BEEF12;
                                     });
    QTest::newRow("startCalibration") << Command([](imu& d) { return d.startCalibration(); }) << 18 << -1
                                      << SimCheck([](S& s, imu&) { return s.recording(); });
    // The start goes out first so that there is a recording to stop. Only code 19 is counted, so
    // the start frame does not disturb the expected 1.
    QTest::newRow("stopCalibration") << Command([](imu& d) { return d.startCalibration() && d.stopCalibration(); })
                                     << 19 << -1 << SimCheck([](S& s, imu&) { return !s.recording(); });
    // The test body loads 18 samples and a block of 128 holds 6 of them, hence three blocks, 384.
    QTest::newRow("getCalibrationDataSize") << Command([](imu& d) { return d.getCalibrationDataSize() == 3 * 128; })
                                            << 21 << -1 << SimCheck([](S&, imu&) { return true; });
    // The range 128 to 256 is the second block: 6 samples of 3 floats make 18 values.
    QTest::newRow("getCalibrationData") << Command([](imu& d) { return d.getCalibrationData(128, 256).size() == 18; })
                                        << 20 << -1 << SimCheck([](S& s, imu&) {
                                               // The fields are sent low byte first: 128 puts 128,
                                               // 0 at bytes 5 and 6, and 256 puts 0, 1 at bytes 9
                                               // and 10. Swapped fields or byte order would fail
                                               // here.
                                               const auto r = s.received().back().frame;
                                               // Both block fields go out as given.
                                               return r.size() == 15 && r[5] == 128 && r[6] == 0 && r[9] == 0 && r[10] == 1;
                                           });
    QTest::newRow("setMagneticFieldCalibrationData")
        << Command([](imu& d) {
               float bias[3] = {-120.f, 45.f, -30.f};
               float m[9] = {0.9f, 0.01f, 0.f, 0.01f, 1.05f, 0.02f, 0.f, 0.02f, 0.98f};
               return d.setMagneticFieldCalibrationData(bias, m);
           })
        << 13 << 15 << SimCheck([](S& s, imu&) {
               const auto c = s.current();
               // Exact comparison works because the same float literals are expected back
               // unchanged. Elements 1, 4 and 8 sample the matrix from its start to its end.
               return c.magBias == std::array<float, 3>{{-120.f, 45.f, -30.f}} && c.magMatrix[1] == 0.01f &&
                      c.magMatrix[4] == 1.05f && c.magMatrix[8] == 0.98f;
           });
}

void CommandsTest::command_succeedsWithOneFrame() {
    QFETCH(Command, command);
    QFETCH(int, code);
    QFETCH(int, param);
    QFETCH(SimCheck, check);
    SimDriver s;
    s.sim.setDataRate(250);
    std::vector<std::array<float, 3>> samples;
    // Each sample differs from the others; the last, i = 17, is 17, -17, 8.5.
    for (int i = 0; i < 18; ++i) samples.push_back({{float(i), float(-i), 0.5f * float(i)}});
    s.sim.setRecordedSamples(samples);
    QVERIFY(s.up());
    QVERIFY(waitFrames(*s.drv, 1));
    QVERIFY(command(*s.drv));
    QCOMPARE(s.settledCount(code, param), 1);
    QVERIFY(check(s.sim, *s.drv));
}

// The last column is the total number of frames sent before the command gives up, the first
// attempt included. The knob is the parameter whose echo the simulator falsifies.
void CommandsTest::wrongEcho_retriesToBound_data() {
    QTest::addColumn<int>("knob");
    QTest::addColumn<Command>("command");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("param");
    QTest::addColumn<int>("frames");
    QTest::newRow("setDataRate") << 8 << Command([](imu& d) { return d.setDataRate(50); }) << false << 13 << 8 << 101;
    QTest::newRow("setOutputs") << 9 << Command([](imu& d) { return d.setOutputs(0x0024); }) << false << 13 << 9 << 1002;
    QTest::newRow("setMagneticFieldCalibrationData") << 15 << Command([](imu& d) {
        float bias[3] = {1.f, 2.f, 3.f};
        float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        return d.setMagneticFieldCalibrationData(bias, m);
    }) << false << 13 << 15 << 101;
    // The threshold is confirmed by its echo like the others.
    QTest::newRow("setZeroThreshold") << 23 << Command([](imu& d) { return d.setZeroThreshold(0.02f); }) << false << 13 << 23
                                      << imu::ZERO_THRESHOLD_ATTEMPTS;
}

void CommandsTest::wrongEcho_retriesToBound() {
    QFETCH(int, knob);
    QFETCH(Command, command);
    QFETCH(bool, result);
    QFETCH(int, code);
    QFETCH(int, param);
    QFETCH(int, frames);
    SimDriver s;
    s.sim.setWrongEcho(knob, true);
    QVERIFY(s.up());
    QVERIFY(waitFrames(*s.drv, 1));
    // A wrong echo is listened out like silence: the pauses go by on the stepping clock.
    s.clock->setStepping(true);
    QCOMPARE(command(*s.drv), result);
    // The count is polled, since the simulator may still be working through queued frames when the
    // command returns.
    QTRY_COMPARE_WITH_TIMEOUT(s.sim.countCommands(code, param), frames, 20000);
    QCOMPARE(s.settledCount(code, param), frames);  // and no more
}

// The leftover reply says 100 while the command asks for 200, so old and new answers can be told
// apart.
void CommandsTest::setDataRate_staleReply_isNotTheAnswer() {
    SimDriver s;
    QVERIFY(s.up());
    QVERIFY(waitFrames(*s.drv, 1));
    QVERIFY(s.drv->loadSettings());  // leaves a data-rate reply (100) flagged
    QVERIFY(s.drv->setDataRate(200));
    // Only the echo of the frame just sent counts, so the first attempt succeeds.
    QCOMPARE(s.settledCount(13, 8), 1);
    QCOMPARE(s.sim.current().dataRate, 200);
}

// No samples are loaded, so 0 is the device's real answer. It must be taken as an answer and not
// as silence, which would cause a resend.
void CommandsTest::getCalibrationDataSize_deviceAnswersZero_oneSend() {
    SimDriver s;
    QVERIFY(s.up());
    QVERIFY(waitFrames(*s.drv, 1));
    QCOMPARE(s.drv->getCalibrationDataSize(), 0u);
    QCOMPARE(s.settledCount(21), 1);
}

// Twelve samples fill two blocks, so the size to come back is 256.
void CommandsTest::getCalibrationDataSize_lateAnswer_resends() {
    SimDriver s;
    s.sim.setRecordedSamples(std::vector<std::array<float, 3>>(12, {{1.f, 2.f, 3.f}}));
    s.sim.setNoReply(21, true);
    QVERIFY(s.up());
    QVERIFY(waitFrames(*s.drv, 1));
    {
        // Requests one and two stay unanswered; replies are switched on once the second has been
        // counted, and the third brings the size. That makes the three frames expected below.
        AfterFrames answer(s.sim, 21, -1, 2, [&] { s.sim.setNoReply(21, false); });
        QCOMPARE(s.drv->getCalibrationDataSize(), 256u);
    }
    QCOMPARE(s.settledCount(21), 3);
}

void CommandsTest::getCalibrationData_missedBlock_resends() {
    SimDriver s;
    s.sim.setRecordedSamples(std::vector<std::array<float, 3>>(6, {{4.f, 5.f, 6.f}}));
    // The first request is made to fail, so the block arrives on the second, giving two frames of
    // code 20.
    s.sim.failBlockRequest(0);
    QVERIFY(s.up());
    QVERIFY(waitFrames(*s.drv, 1));
    const std::vector<float> v = s.drv->getCalibrationData(0, 128);
    QCOMPARE(v.size(), 18u);
    // Index 17 is the third component of the sixth sample, so the block is complete to its end.
    QCOMPARE(v[17], 6.f);
    QCOMPARE(s.settledCount(20), 2);
}

void CommandsTest::blockDownload_returnsRecordedSamples() {
    SimDriver s;
    QVERIFY(s.up());
    QVERIFY(waitFrames(*s.drv, 1));
    QVERIFY(s.drv->startCalibration());
    // Thirty samples are five full blocks, enough for the download loop to run several times.
    QVERIFY(waitUntil([&] { return s.sim.recordedSamples().size() >= 30; }));
    QVERIFY(s.drv->stopCalibration());
    // Copied only after the stop, when the recording no longer grows between this copy and the
    // size request.
    const auto recorded = s.sim.recordedSamples();
    const unsigned int size = s.drv->getCalibrationDataSize();
    // The division drops a block that is not full: 32 samples give 5 blocks and a size of 640.
    QCOMPARE(size, static_cast<unsigned int>(recorded.size() / 6 * 128));
    std::vector<std::array<float, 3>> got;
    for (unsigned int first = 0; first < size; first += 128) {
        const std::vector<float> v = s.drv->getCalibrationData(first, first + 128);
        QCOMPARE(v.size(), 18u);
        for (std::size_t i = 0; i < v.size(); i += 3) got.push_back({{v[i], v[i + 1], v[i + 2]}});
    }
    // Samples beyond the last full block are not offered by the device; 32 recorded give 30
    // downloaded.
    QCOMPARE(got.size(), recorded.size() / 6 * 6);
    for (std::size_t i = 0; i < got.size(); ++i) QVERIFY2(got[i] == recorded[i], qPrintable(QString::number(i)));
}

QTEST_GUILESS_MAIN(CommandsTest)
#include "tst_commands.moc"
