#pragma once
// Shared helpers of the main-window tests: a simulated device behind a port name
// in a temporary folder, access to the window's widgets by object name, a
// recorder of status-line texts and a driver for modal dialogs.

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include "app/app_settings.h"
#include "app/mainwindow.h"
#include "driver/pause_clock.h"
#include "tools/imu-sim/device_sim.h"
#include "session/device_session.h"
#include "tests/common/modal_driver.h"

namespace mwtest {

// Each test program remembers its settings in a folder of its own, empty at
// start, and starts in English whatever the runner's locale: no run depends on
// an earlier one or on the user's own settings.
inline const bool kPrivateSettings = [] {
    static QTemporaryDir folder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("LANGUAGE");
    return folder.isValid();
}();

// A simulated device reachable as <directory>/<name>; the directory is a
// temporary one of its own unless another is given.
class SimPort {
public:
    explicit SimPort(imusim::SimConfig config = {}, const QString& name = QStringLiteral("ttyUSB0"),
                     const QString& directory = QString()) {
        name_ = name;
        directory_ = directory.isEmpty() ? ownDir_.path() + QLatin1Char('/') : directory;
        config.linkPath = (directory_ + name).toStdString();
        config_ = config;
        sim_ = std::make_unique<imusim::DeviceSim>(config);
        started_ = ownDir_.isValid() && sim_->start();
    }
    bool started() const { return started_; }
    imusim::DeviceSim& sim() { return *sim_; }
    imusim::DeviceSim* operator->() { return sim_.get(); }
    QString directory() const { return directory_; }
    QString path() const { return directory_ + name_; }
    QString name() const { return name_; }
    // The cable back in: a new device at the same path. It stayed powered, so it
    // keeps the settings in force when it was pulled (outputs, speed), not only
    // its flash; commands heard and fault knobs start afresh.
    bool replug() {
        imusim::SimConfig c = config_;
        c.settings = sim_->current();
        sim_->stop();
        sim_ = std::make_unique<imusim::DeviceSim>(c);
        return sim_->start();
    }

private:
    QTemporaryDir ownDir_;
    QString directory_;
    QString name_;
    imusim::SimConfig config_;
    std::unique_ptr<imusim::DeviceSim> sim_;
    bool started_ = false;
};

inline imusim::SimConfig deviceAt(std::uint32_t baud, std::uint16_t rate = 100,
                                  std::uint16_t outputs = 0x0064) {
    imusim::SimConfig c;
    c.settings.baudRate = baud;
    c.settings.dataRate = rate;
    c.settings.outputs = outputs;
    c.factory = c.settings;
    return c;
}

// What earlier windows of this program remembered is forgotten.
// A window's shortcut needs its window active as the key arrives. The GUI tests
// share one X display, where another test's window can take the focus at any
// moment, so the window is made Qt's active one in the same breath as the key.
inline void pressKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QApplication::setActiveWindow(target->window());
    QTest::keyClick(target, key, modifiers);
}

inline void forgetSettings() { AppSettings::reset(); }

// The port source of the next window, which starts with nothing remembered.
inline void usePorts(const QStringList& names, const QString& directory) {
    forgetSettings();
    MainWindow::setPortSource([names] { return names; }, directory);
}

inline QLabel* label(QWidget& w, const char* name) {
    auto* l = w.findChild<QLabel*>(QLatin1String(name));
    if (!l) qFatal("no label %s", name);
    return l;
}
inline QString text(QWidget& w, const char* name) { return label(w, name)->text(); }
inline QString status(QWidget& w) { return text(w, "label_status"); }

// A menu or button text as read, without its mnemonic marker.
inline QString bare(QString text) {
    for (int i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char('&')) text.remove(i, 1);
    return text;
}

inline QAction* action(QWidget& w, const char* name) {
    auto* a = w.findChild<QAction*>(QLatin1String(name));
    if (!a) qFatal("no action %s", name);
    return a;
}

inline const char* const kValueLabels[] = {"label_quat",     "label_euler",          "label_covariance",
                                           "label_magfield", "label_linAcceleration", "label_angularRate",
                                           "label_pressure"};
inline const char* const kDeviceActions[] = {"actionShowDeviceInfo_2", "actionOpenSettings",
                                             "actionCalibration"};

// Records every text the status line shows, sampled on each pass of the event
// loop (a zero-interval timer fires on every processEvents()).
class StatusRecorder {
public:
    explicit StatusRecorder(QWidget& window) : label_(label(window, "label_status")) {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { sample(); });
        sample();
        timer_.start();
    }
    void sample() {
        if (!label_) return;
        const QString t = label_->text();
        if (texts_.isEmpty() || texts_.last() != t) texts_.append(t);
    }
    QStringList texts() const { return texts_; }
    QStringList matching(const QString& prefix) const {
        QStringList out;
        for (const QString& t : texts_)
            if (t.startsWith(prefix)) out.append(t);
        return out;
    }

private:
    QPointer<QLabel> label_;
    QTimer timer_;
    QStringList texts_;
};

// The rates the window's device session tried, in order, as it reported each.
class ProbeSteps {
public:
    explicit ProbeSteps(QWidget& window) {
        auto* session = window.findChild<DeviceSession*>();
        if (!session) qFatal("no device session");
        QObject::connect(session, &DeviceSession::stepStarted, &context_,
                         [this](quint64, DeviceTask task, int rate) {
                             if (task == DeviceTask::Probe) rates_.append(rate);
                         });
    }
    QList<int> rates() const { return rates_; }

private:
    QObject context_;
    QList<int> rates_;
};

// The candidates from the first up to and including rate.
inline QList<int> candidatesUpTo(int rate) {
    QList<int> out;
    for (int r : DeviceSession::candidateRates()) {
        out.append(r);
        if (r == rate) break;
    }
    return out;
}

// How many of this process's file descriptors are open on path (links followed).
inline int openDescriptors(const QString& path) {
    const QString target = QFileInfo(path).canonicalFilePath();
    int n = 0;
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString& fd : fds)
        if (QFileInfo(QStringLiteral("/proc/self/fd/") + fd).symLinkTarget() == target) ++n;
    return n;
}

// Picks `name` in the port picker (or cancels it when name is empty).
inline std::function<void(QWidget*)> pickPort(const QString& name) {
    return [name](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        if (!dialog) {
            w->close();
            return;
        }
        if (name.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->setTextValue(name);
        dialog->accept();
    };
}

// The probe runs on the device session; Connect is offered again when it ends.
inline bool waitForProbe(QWidget& window) {
    return QTest::qWaitFor([&] { return action(window, "actionConnect_2")->isEnabled(); }, 60000);
}

// Scan, then Connect to `name`; returns when the probe has ended.
inline void scanAndConnect(QWidget& window, const QString& name) {
    action(window, "actionScan")->trigger();
    ModalDriver picker(pickPort(name));
    action(window, "actionConnect_2")->trigger();
    waitForProbe(window);
}

// A shown window, connected through Scan and Connect to a simulated device of its
// own (the port source is set before the window is built).
class ConnectedWindow {
public:
    explicit ConnectedWindow(imusim::SimConfig config)
        : port(std::move(config)), sourceSet_(useOwnPort(port, clock)) {
        MainWindow::setPauseClock(nullptr);  // this window's alone
        window.show();
        if (port.started()) scanAndConnect(window, port.name());
    }
    bool connected() { return port.started() && status(window).startsWith(QLatin1String("Connected to")); }

    SimPort port;
    // The window's device session pauses on it; a test steps through bounds with
    // clock->setStepping(true).
    std::shared_ptr<SteppingClock> clock = std::make_shared<SteppingClock>();

private:
    static bool useOwnPort(const SimPort& p, std::shared_ptr<SteppingClock> clock) {
        usePorts({p.name()}, p.directory());
        MainWindow::setPauseClock(std::move(clock));
        return true;
    }
    bool sourceSet_;

public:
    MainWindow window;
};

// Waits for a state. The bound only ends a failing test, so it is never shorter
// than a loaded two-core machine may need; a passing wait returns at once.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    return QTest::qWaitFor(condition, std::max(timeoutMs, 10000));
}

// The counts of the window's rate ticks ("Receiving N Hz", "Receiving N frames/s"),
// taken where the update thread makes them, so a slow event loop loses none.
class RateTicks {
public:
    explicit RateTicks(MainWindow& w) {
        connection_ = QObject::connect(
            &w, &MainWindow::dataRateWrite, &w,
            [this](const QString& text) {
                const QStringList words = text.split(QLatin1Char(' '));
                std::lock_guard<std::mutex> guard(lock_);
                counts_.push_back(words.size() == 3 ? words[1].toInt() : -1);
                texts_.push_back(text);
            },
            Qt::DirectConnection);
    }
    ~RateTicks() { QObject::disconnect(connection_); }
    RateTicks(const RateTicks&) = delete;
    RateTicks& operator=(const RateTicks&) = delete;

    void clear() {
        std::lock_guard<std::mutex> guard(lock_);
        counts_.clear();
        texts_.clear();
    }
    QStringList texts() {
        std::lock_guard<std::mutex> guard(lock_);
        return texts_;
    }
    // Waits for two ticks in a row that counted nothing, both after the call. Once
    // the device has nothing left to send, a whole window without a frame means
    // nothing is on the line either: every frame before it is counted.
    bool waitForQuietTicks() {
        std::size_t from = 0;
        {
            std::lock_guard<std::mutex> guard(lock_);
            from = counts_.size();
        }
        return waitFor([this, from] {
            std::lock_guard<std::mutex> guard(lock_);
            const std::size_t n = counts_.size();
            return n >= from + 2 && counts_[n - 1] == 0 && counts_[n - 2] == 0;
        }, 10000);
    }
    bool waitForCountingTicks(int n) {
        return waitFor([this, n] {
            std::lock_guard<std::mutex> guard(lock_);
            return std::count_if(counts_.begin(), counts_.end(), [](int c) { return c > 0; }) >= n;
        }, 10000);
    }
    int total() {
        std::lock_guard<std::mutex> guard(lock_);
        int sum = 0;
        for (int c : counts_) sum += c;
        return sum;
    }

private:
    std::mutex lock_;
    std::vector<int> counts_;
    QStringList texts_;
    QMetaObject::Connection connection_;
};

// Lets the device stream `outputs` from a pause until the window has counted
// `ticks` seconds of it, then pauses it again; returns the frames the device sent
// meanwhile. Between the two pauses every one of them must be counted.
inline std::uint64_t streamBetweenPauses(imusim::DeviceSim& sim, RateTicks& rate, std::uint16_t outputs, int ticks) {
    const auto pause = [&sim, &rate] {
        sim.setOutputs(0);
        return waitFor([&sim] { return sim.bytesUnsent() == 0; }, 10000) && rate.waitForQuietTicks();
    };
    if (!pause()) return 0;
    rate.clear();
    const std::uint64_t before = sim.dataFramesSent();
    sim.setOutputs(outputs);
    const bool counting = rate.waitForCountingTicks(ticks);
    if (!pause() || !counting) return 0;
    return sim.dataFramesSent() - before;
}

}  // namespace mwtest
