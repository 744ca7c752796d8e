#pragma once
// Helpers of the driver's end-to-end tests against the simulated device.

#include <QDir>
#include <QFile>
#include <QThread>
#include <QtTest>

#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include <boost/make_shared.hpp>
#include <boost/system/system_error.hpp>

#include "common/sim_driver.h"
#include "driver/imu_driver.h"
#include "tools/imu-sim/device_sim.h"

namespace drvtest {

inline void sleepMs(int ms) { QThread::msleep(static_cast<unsigned long>(ms)); }

// Polls `done` every 5 ms for up to timeoutMs.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        sleepMs(5);
    }
    return true;
}

// Waits for `n` data frames decoded from now on.
inline bool waitFrames(imu& d, int n, int timeoutMs = 5000) {
    std::uint64_t seen = 0;
    d.waitForNewFrame(&seen, 0);  // start counting from the current frame
    QElapsedTimer t;
    t.start();
    int got = 0;
    while (got < n) {
        const int left = timeoutMs - static_cast<int>(t.elapsed());
        if (left <= 0) return false;
        const std::uint64_t before = seen;
        if (d.waitForNewFrame(&seen, left)) got += static_cast<int>(seen - before);
    }
    return true;
}

// Thread ids of the driver's threads (named by the driver), from /proc.
inline std::set<QString> driverThreads() {
    std::set<QString> out;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly)) continue;
        const QByteArray name = comm.readAll().trimmed();
        if (name == "imu-io" || name == "imu-worker") out.insert(tid + QLatin1Char(':') + QString::fromLatin1(name));
    }
    return out;
}

// The text of the system_error `fn` raises, or "" when it raises none.
inline std::string errorText(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const boost::system::system_error& e) {
        return e.what();
    }
    return {};
}

inline bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Captures std::cout for its lifetime.
class CoutCapture {
public:
    CoutCapture() : old_(std::cout.rdbuf(buf_.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(old_); }
    QString text() const { return QString::fromStdString(buf_.str()); }

private:
    std::ostringstream buf_;
    std::streambuf* old_;
};

// Stops and closes a started driver however the test leaves its scope.
struct StartedDriver {
    StartedDriver() : drv(boost::make_shared<imu>()) { drv->start(); }
    ~StartedDriver() {
        drv->stop();
        try {
            drv->disconnect();
        } catch (const boost::system::system_error&) {
        }
    }
    imu* operator->() const { return drv.get(); }
    imu& operator*() const { return *drv; }
    boost::shared_ptr<imu> drv;
};

using ::SimDriver;

}  // namespace drvtest
