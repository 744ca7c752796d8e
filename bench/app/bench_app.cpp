// The whole program's cost, side by side in one run: process CPU time of the real
// main window over 10 s, disconnected and while it shows a stream with every output
// at 1000 Hz and at 100 Hz (plot and pose view shown) from a turning device and from
// one lying still, each beside the floor (a
// minimal Qt reader of the same stream, bench_floor_reader) measured just before it
// on the same device; the frames each view drew; and the GUI latency from a frame's
// arrival to the pixels that show it, with a device that keeps moving.
//
//   xvfb-run -a -s "-screen 0 1400x900x24" build/bench/app/bench_app
//
// The CPU runs talk to imu-sim in a process of its own, so the figures are the
// window's, its driver's and the GL renderer's only. The latency run uses the
// in-process simulated device, whose orientation it sets.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGraphicsView>
#include <QInputDialog>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <map>
#include <memory>
#include <mutex>
#include <functional>
#include <string>
#include <vector>

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include "app/app_settings.h"
#include "app/mainwindow.h"
#include "session/device_session.h"
#include "session/live_feed.h"
#include "session/live_items.h"
#include "tools/imu-sim/device_sim.h"
#include "views/gl_renderer.h"
#include "views/rpy_plotter.h"
#include "views/pose_gl_widget.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMeasureMs = 10000;
constexpr int kSettleMs = 2000;
constexpr std::uint16_t kAllOutputs = 0x007F;

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// CPU seconds per thread group: the GUI thread, Mesa's llvmpipe workers, the rest.
std::map<std::string, double> threadCpuSeconds() {
    std::map<std::string, double> out;
    const long hz = sysconf(_SC_CLK_TCK);
    const std::string self = std::to_string(getpid());
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return out;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string tid = e->d_name;
        std::ifstream comm("/proc/self/task/" + tid + "/comm");
        std::string name;
        std::getline(comm, name);
        std::ifstream stat("/proc/self/task/" + tid + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::stoull(field);
            if (i == 15) stime = std::stoull(field);
        }
        std::string group = "other threads";
        if (tid == self) group = "GUI thread";
        else if (name.rfind("llvmpipe", 0) == 0) group = "llvmpipe";
        else if (name == "imu-update") group = "update thread";
        out[group] += double(utime + stime) / double(hz);
    }
    closedir(dir);
    return out;
}

// CPU seconds of another process so far, from /proc/<pid>/stat.
double childCpuSeconds(qint64 pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) return 0.0;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

void runEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The floor reader's share of a core on this port, painting every paintMs; -1
// when it does not start.
double floorReaderCpu(const QString& port, int paintMs) {
    QProcess floor;
    floor.setProgram(QStringLiteral(FLOOR_READER_PATH));
    floor.setArguments({port, QStringLiteral("921600"), QString::number(paintMs)});
    floor.start();
    if (!floor.waitForStarted(5000)) return -1.0;
    runEventLoop(kSettleMs);
    const double before = childCpuSeconds(floor.processId());
    const auto wallBefore = Clock::now();
    runEventLoop(kMeasureMs);
    const double cpu = childCpuSeconds(floor.processId()) - before;
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    floor.terminate();
    if (!floor.waitForFinished(3000)) floor.kill();
    return 100.0 * cpu / wall;
}

bool scanAndConnect(MainWindow& window) {
    window.findChild<QAction*>(QStringLiteral("actionScan"))->trigger();
    QTimer picker;
    QObject::connect(&picker, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) dialog->accept();
    });
    picker.start(20);
    auto* connectAction = window.findChild<QAction*>(QStringLiteral("actionConnect_2"));
    connectAction->trigger();
    // The connection is made in the background; Connect is offered again when it ends.
    for (int i = 0; i < 400 && !connectAction->isEnabled(); ++i) runEventLoop(50);
    return window.findChild<QLabel*>(QStringLiteral("label_status"))->text().startsWith(QLatin1String("Connected"));
}

int shownRate(MainWindow& window) {
    const QStringList words = window.findChild<QLabel*>(QStringLiteral("label_datarate"))->text().split(' ');
    return words.size() == 3 ? words[1].toInt() : -1;
}

// Measures the process CPU over kMeasureMs with the window as it is now.
void measureCpu(benchmark::State& state, MainWindow& window) {
    runEventLoop(kSettleMs);
    const auto threadsBefore = threadCpuSeconds();
    const double cpuBefore = processCpuSeconds();
    const auto wallBefore = Clock::now();
    runEventLoop(kMeasureMs);
    const double cpu = processCpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    const auto threadsAfter = threadCpuSeconds();
    state.SetIterationTime(wall);
    state.counters["cpu_%core"] = 100.0 * cpu / wall;
    for (const auto& [group, seconds] : threadsAfter) {
        const double before = threadsBefore.count(group) ? threadsBefore.at(group) : 0.0;
        state.counters[group + " %core"] = 100.0 * (seconds - before) / wall;
    }
    state.counters["shown_Hz"] = shownRate(window);
}

void BM_ProgramCpu_Disconnected(benchmark::State& state) {
    MainWindow::setPortSource([] { return QStringList(); }, QStringLiteral("/nonexistent/"));
    for (auto _ : state) {
        MainWindow window;
        window.show();
        measureCpu(state, window);
    }
}

// imu-sim in its own process, linked as <dir>/ttyUSB0.
struct SimProcess {
    QTemporaryDir dir;
    QProcess process;
    bool start(const QStringList& extra) {
        const QString link = dir.path() + QStringLiteral("/ttyUSB0");
        process.setProgram(QStringLiteral(IMU_SIM_PATH));
        process.setArguments(QStringList{"--link", link} + extra);
        process.start();
        if (!process.waitForStarted(5000)) return false;
        for (int i = 0; i < 200 && !QFileInfo::exists(link); ++i) runEventLoop(10);
        return QFileInfo::exists(link);
    }
    ~SimProcess() {
        process.terminate();
        if (!process.waitForFinished(3000)) process.kill();
    }
};

// Counts the window's repaints (one UpdateRequest per backing-store flush; with a
// QOpenGLWidget in the window each was a full composition through OpenGL).
class RepaintCounter : public QObject {
public:
    int count = 0;
    QEvent::Type type = QEvent::UpdateRequest;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type) ++count;
        return false;
    }
};

// Arguments: data rate, output mask, whether the pose view stays visible, the
// plot's window in seconds, and whether the device lies still (else it turns).
void BM_ProgramCpu_Streaming(benchmark::State& state) {
    const int rate = int(state.range(0));
    const int outputs = int(state.range(1));
    const bool glView = state.range(2) != 0;
    AppSettings::setPlotWindowSeconds(double(state.range(3)));
    const bool still = state.range(4) != 0;
    QStringList simArgs{"--baud", "921600", "--rate", QString::number(rate), "--outputs", QString::number(outputs)};
    if (still)
        simArgs << QStringLiteral("--still");
    SimProcess sim;
    if (!sim.start(simArgs)) {
        state.SkipWithError("imu-sim did not start");
        return;
    }
    MainWindow::setPortSource([] { return QStringList{QStringLiteral("ttyUSB0")}; },
                              sim.dir.path() + QLatin1Char('/'));
    for (auto _ : state) {
        // The floors first, on the same device and the same line: the line painted
        // 60 times a second, and 30 times.
        const std::pair<int, const char*> floors[] = {{16, "floor_%core"}, {33, "floor30_%core"}};
        for (const auto& [paintMs, counter] : floors) {
            const double floorCpu = floorReaderCpu(sim.dir.path() + QStringLiteral("/ttyUSB0"), paintMs);
            if (floorCpu < 0) {
                state.SkipWithError("the floor reader did not start");
                return;
            }
            state.counters[counter] = floorCpu;
        }
        MainWindow window;
        window.show();
        // Hidden only to show what the GL composition costs; the program never hides it.
        if (!glView) window.findChild<QWidget*>(QStringLiteral("PoseWidget"))->hide();
        if (!scanAndConnect(window)) {
            state.SkipWithError("no connection");
            return;
        }
        // Still is a steady state once the plot's window is full; before, its
        // curves grow across the plot with every frame.
        if (still)
            runEventLoop(int(1000 * state.range(3)));
        RepaintCounter repaints;
        window.installEventFilter(&repaints);
        RepaintCounter plotPaints;
        plotPaints.type = QEvent::Paint;
        window.findChild<QGraphicsView*>(QStringLiteral("graphicsView_rpy"))->viewport()->installEventFilter(&plotPaints);
        int poseFrames = 0;
        QObject::connect(window.findChild<PoseGLWidget*>(QStringLiteral("PoseWidget")), &OrbitGLWidget::frameSwapped,
                         [&poseFrames] { ++poseFrames; });
        measureCpu(state, window);
        const double seconds = (kSettleMs + kMeasureMs) / 1000.0;
        state.counters["window_repaints/s"] = double(repaints.count) / seconds;
        state.counters["plot_paints/s"] = double(plotPaints.count) / seconds;
        state.counters["pose_frames/s"] = double(poseFrames) / seconds;
        if (state.counters["floor_%core"] > 0)
            state.counters["ratio_to_floor"] = state.counters["cpu_%core"] / state.counters["floor_%core"];
        if (state.counters["floor30_%core"] > 0)
            state.counters["ratio_to_floor30"] = state.counters["cpu_%core"] / state.counters["floor30_%core"];
    }
}

// The device streams every output at 1000 Hz, then its process ends (the cable
// pulled): the window's cost while it waits for the path to come back.
void BM_ProgramCpu_Unplugged(benchmark::State& state) {
    auto sim = std::make_unique<SimProcess>();
    if (!sim->start({"--baud", "921600", "--rate", "1000", "--outputs", QString::number(kAllOutputs)})) {
        state.SkipWithError("imu-sim did not start");
        return;
    }
    MainWindow::setPortSource([] { return QStringList{QStringLiteral("ttyUSB0")}; },
                              sim->dir.path() + QLatin1Char('/'));
    for (auto _ : state) {
        MainWindow window;
        window.show();
        if (!scanAndConnect(window)) {
            state.SkipWithError("no connection");
            return;
        }
        runEventLoop(1000);
        sim->process.kill();
        sim->process.waitForFinished(3000);
        measureCpu(state, window);
        state.SetLabel(window.findChild<QLabel*>(QStringLiteral("label_status"))->text().toStdString());
    }
}

// Paints the window now and notes when its pixels have gone to the screen: the
// window's update request is handled inside the filter, which then knows it is done.
class FlushWatch : public QObject {
public:
    explicit FlushWatch(QWidget* window) : window_(window) { window->installEventFilter(this); }
    std::function<void()> flushed;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || event->type() != QEvent::UpdateRequest || inside_) return false;
        inside_ = true;
        QCoreApplication::sendEvent(window_, event);
        inside_ = false;
        if (flushed) flushed();
        return true;
    }

private:
    QWidget* window_;
    bool inside_ = false;
};

// The device follows its trajectory, so every frame brings a new orientation. Each
// quaternion's arrival (the driver's I/O thread decoding it) is stamped; each frame
// a view draws shows the newest quaternion it has taken, and its latency is the time
// from that quaternion's arrival to the frame's pixels: the pose view's buffer swap,
// the plot's flush of the window's backing store.
void BM_GuiLatency_1000HzAllOutputs(benchmark::State& state) {
    QTemporaryDir dir;
    imusim::SimConfig config;
    config.settings.baudRate = 921600;
    config.settings.dataRate = 1000;
    config.settings.outputs = kAllOutputs;
    config.factory = config.settings;
    config.linkPath = (dir.path() + QStringLiteral("/ttyUSB0")).toStdString();
    imusim::DeviceSim device(config);
    if (!device.start()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    MainWindow::setPortSource([] { return QStringList{QStringLiteral("ttyUSB0")}; }, dir.path() + QLatin1Char('/'));
    std::vector<double> plotMs, poseMs;
    for (auto _ : state) {
        MainWindow window;
        window.show();
        if (!scanAndConnect(window)) {
            state.SkipWithError("no connection");
            return;
        }
        auto* plotter = window.findChild<RpyPlotter*>();
        auto* pose = window.findChild<PoseGLWidget*>(QStringLiteral("PoseWidget"));
        auto* viewport = window.findChild<QGraphicsView*>(QStringLiteral("graphicsView_rpy"))->viewport();
        // Arrivals, in the order the feed takes them in (stamped by a sink on the
        // driver's I/O thread); this reader drains on the feed's notification
        // after the window's, so when it has taken the k-th quaternion, so have
        // the views.
        LiveFeed& feed = window.findChild<DeviceSession*>()->feed();
        std::mutex lock;
        std::vector<Clock::time_point> arrivals;
        std::size_t taken = 0;
        const auto isQuaternion = [](const LiveSample& s) { return s.frame.has(int(LiveItem::Quaternion)); };
        const LiveFeed::SinkId stamp = feed.addSink([&](const LiveSample& s) {
            if (!isQuaternion(s)) return;
            std::lock_guard<std::mutex> guard(lock);
            arrivals.push_back(Clock::now());
        });
        const LiveFeed::ReaderId reader = feed.addReader();
        std::vector<LiveSample> drained;
        QObject receiver;
        const QMetaObject::Connection take = QObject::connect(&feed, &LiveFeed::samplesReady, &receiver, [&] {
            drained.clear();
            feed.drain(reader, drained);
            taken += std::size_t(std::count_if(drained.begin(), drained.end(), isQuaternion));
        });
        runEventLoop(1000);
        bool measuring = false;
        std::size_t takenAtPlotPaint = 0;
        bool plotPainted = false;
        struct PaintMark : QObject {
            std::function<void()> onPaint;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint && onPaint) onPaint();
                return false;
            }
        } mark;
        // What the plot paints was built from its paths; samples it took since come later.
        mark.onPaint = [&] {
            const quint64 notYetShown = plotter->samplesAdded() - plotter->samplesInPaths();
            takenAtPlotPaint = taken >= notYetShown ? taken - std::size_t(notYetShown) : 0;
            plotPainted = true;
        };
        viewport->installEventFilter(&mark);
        FlushWatch watch(&window);
        const auto arrivalOf = [&](std::size_t k) {
            std::lock_guard<std::mutex> guard(lock);
            return k > 0 && k <= arrivals.size() ? arrivals[k - 1] : Clock::time_point{};
        };
        watch.flushed = [&] {
            if (!plotPainted) return;
            plotPainted = false;
            const auto at = arrivalOf(takenAtPlotPaint);
            if (measuring && at != Clock::time_point{})
                plotMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - at).count());
        };
        const QMetaObject::Connection frames = QObject::connect(pose, &OrbitGLWidget::frameSwapped, [&] {
            const auto at = arrivalOf(taken);
            if (measuring && at != Clock::time_point{})
                poseMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - at).count());
        });
        runEventLoop(kSettleMs);
        measuring = true;
        runEventLoop(20000);
        measuring = false;
        QObject::disconnect(frames);
        feed.removeSink(stamp);
        QObject::disconnect(take);
        feed.removeReader(reader);
        viewport->removeEventFilter(&mark);
        state.SetIterationTime(20.0);
    }
    auto pct = [](std::vector<double> v, double p) {
        if (v.empty()) return -1.0;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
    };
    state.counters["plot_p50_ms"] = pct(plotMs, 0.5);
    state.counters["plot_p99_ms"] = pct(plotMs, 0.99);
    state.counters["plot_max_ms"] = pct(plotMs, 1.0);
    state.counters["plot_frames"] = double(plotMs.size());
    state.counters["pose_p50_ms"] = pct(poseMs, 0.5);
    state.counters["pose_p99_ms"] = pct(poseMs, 0.99);
    state.counters["pose_max_ms"] = pct(poseMs, 1.0);
    state.counters["pose_frames"] = double(poseMs.size());
}

}  // namespace

BENCHMARK(BM_ProgramCpu_Disconnected)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ProgramCpu_Streaming)
    ->ArgNames({"hz", "outputs", "glview", "window_s", "still"})
    ->Args({1000, kAllOutputs, 1, 10, 0})
    ->Args({1000, kAllOutputs, 1, 60, 0})
    ->Args({1000, kAllOutputs, 0, 10, 0})
    ->Args({1000, 0x0004, 1, 10, 0})
    ->Args({100, kAllOutputs, 1, 10, 0})
    ->Args({1000, kAllOutputs, 1, 10, 1})
    ->Args({100, kAllOutputs, 1, 10, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_ProgramCpu_Unplugged)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_GuiLatency_1000HzAllOutputs)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    // As the program does, before the first GL context.
    capSoftwareRendererThreads();
    QApplication app(argc, argv);
    // The window remembers its port, layout and language: in a folder of the run's
    // own, as the tests do, never in the user's settings.
    QTemporaryDir settingsFolder;
    if (!settingsFolder.isValid()) {
        std::fprintf(stderr, "bench_app: cannot create a temporary folder\n");
        return 1;
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
