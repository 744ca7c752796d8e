// The longest stall of the GUI thread's event loop while the device does not
// answer: the same exchange made the old way (the driver's blocking command called
// on the GUI thread) and through the device session, side by side in one run.
//
//   build/bench/session/bench_gui_stall
//
// "stall_ms" is how late a 20 ms timer on the event loop fired at worst.

#include <QCoreApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include <boost/make_shared.hpp>

#include "driver/imu_driver.h"
#include "session/device_session.h"
#include "testsupport/heartbeat.h"
#include "tools/imu-sim/device_sim.h"

namespace {

enum Scenario { ReadSettings = 0, WriteDataRate = 1, BaudIgnored = 2 };

struct Rig {
    imusim::DeviceSim sim;
    boost::shared_ptr<imu> driver = boost::make_shared<imu>();
    Rig() {
        sim.start();
        driver->start();
        driver->connect(sim.slavePath(), 115200, 8, 0, 1);
    }
    ~Rig() {
        driver->stop();
        driver->disconnect();
        sim.stop();
    }
    void silence(Scenario s) {
        if (s == ReadSettings) sim.setNoReply(12, true);
        if (s == WriteDataRate) sim.setNoReply(8, true);
        if (s == BaudIgnored) sim.setNoReply(7, true);
    }
};

void runBlocking(imu& d, Scenario s) {
    if (s == ReadSettings) d.loadSettings();
    if (s == WriteDataRate) d.setDataRate(200);
    if (s == BaudIgnored) d.setBaudRate(230400);
}

quint64 ask(DeviceSession& session, Scenario s) {
    if (s == ReadSettings) return session.readSettings();
    if (s == WriteDataRate) {
        SettingsChange c;
        c.dataRate = 200;
        c.baudRate = 115200;
        c.outputs = 0x0064;
        return session.writeSettings(c);
    }
    return session.changeBaud(230400);
}

// Runs `work` from the event loop and returns the worst lateness seen until done.
qint64 worstStall(const std::function<void(const std::function<void()>&)>& work) {
    QEventLoop loop;
    Heartbeat beat;
    QTimer::singleShot(50, &loop, [&] { work([&] { loop.quit(); }); });
    loop.exec();
    beat.stop();
    return beat.worstLateMs();
}

void BM_Stall_GuiThreadBlocking(benchmark::State& state) {
    const Scenario s = static_cast<Scenario>(state.range(0));
    for (auto _ : state) {
        Rig rig;
        rig.silence(s);
        const qint64 ms = worstStall([&](const std::function<void()>& done) {
            runBlocking(*rig.driver, s);
            done();
        });
        state.counters["stall_ms"] = static_cast<double>(ms);
    }
}

void BM_Stall_DeviceSession(benchmark::State& state) {
    const Scenario s = static_cast<Scenario>(state.range(0));
    for (auto _ : state) {
        Rig rig;
        rig.silence(s);
        DeviceSession session(rig.driver);
        quint64 ticket = 0;
        const qint64 ms = worstStall([&](const std::function<void()>& done) {
            QObject::connect(&session, &DeviceSession::finished, &session, [&, done](const SessionReply& r) {
                if (r.ticket == ticket) done();
            });
            ticket = ask(session, s);
        });
        state.counters["stall_ms"] = static_cast<double>(ms);
    }
}

// range(0): 0 read settings, no reads answered; 1 data rate, never echoed;
// 2 baud change the device ignores.
BENCHMARK(BM_Stall_GuiThreadBlocking)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Stall_DeviceSession)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
