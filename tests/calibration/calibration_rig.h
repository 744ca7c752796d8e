#pragma once
// A simulated device behind a real driver, opened the way the main window opens the
// calibration dialog, plus readers for the command frames the device received.

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <Eigen/Dense>

#include "calibration/calibration_presenter.h"
#include "calibration/calibration_result.h"
#include "calibration/magneto_calibration_dialog.h"
#include "driver/imu_driver.h"
#include "session/live_feed.h"
#include "session/live_items.h"
#include "tests/common/sim_link.h"
#include "tools/imu-sim/device_sim.h"
#include "views/magneto_gl_widget.h"

namespace caltest {

constexpr std::uint16_t PREV_MASK = 0x0064;  // quaternion, Euler angles, calibrated field
constexpr std::uint16_t RAW_BIT = 256;

inline imusim::SimConfig config(double noise = 0.0) {
    imusim::SimConfig c;
    c.settings.dataRate = 50;
    c.settings.outputs = PREV_MASK;
    c.fieldNoise = noise;
    c.seed = 5;
    return c;
}

struct Rig : SimLink {
    explicit Rig(imusim::SimConfig c = config()) : SimLink(c) {}

    // Started, connected, and the raw field switched on as the window's opener does.
    bool open() {
        if (!SimLink::open()) return false;
        driver->setOutputs(PREV_MASK | RAW_BIT);
        const bool ok = sim.current().outputs == (PREV_MASK | RAW_BIT);
        sim.clearReceived();
        return ok;
    }
};

// --- command frames: "S", 'C', u16 length, payload, u16 sum; payload[0] is the code.
inline int code(const imusim::DeviceSim::Received& r) { return r.frame.size() > 4 ? r.frame[4] : -1; }
inline std::uint32_t u32At(const std::vector<std::uint8_t>& f, std::size_t at) {
    return static_cast<std::uint32_t>(f[at]) | (static_cast<std::uint32_t>(f[at + 1]) << 8) |
           (static_cast<std::uint32_t>(f[at + 2]) << 16) | (static_cast<std::uint32_t>(f[at + 3]) << 24);
}
inline float f32At(const std::vector<std::uint8_t>& f, std::size_t at) {
    const std::uint32_t bits = u32At(f, at);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
inline bool isWrite(const imusim::DeviceSim::Received& r, int param) {
    return code(r) == imu::ID_WRITE && r.frame.size() > 5 && r.frame[5] == param;
}

// Output masks written, in order.
inline std::vector<std::uint16_t> masksWritten(const imusim::DeviceSim& sim) {
    std::vector<std::uint16_t> out;
    for (const auto& r : sim.received())
        if (isWrite(r, imu::ID_OUTPUTS)) out.push_back(static_cast<std::uint16_t>(r.frame[6] | (r.frame[7] << 8)));
    return out;
}

// (first, second) of every block request, in order.
inline std::vector<std::pair<std::uint32_t, std::uint32_t>> blockRequests(const imusim::DeviceSim& sim) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (const auto& r : sim.received())
        if (code(r) == imu::ID_CALIBRATION_DATA) out.emplace_back(u32At(r.frame, 5), u32At(r.frame, 9));
    return out;
}

// The 3 bias and 9 matrix floats of every calibration write, in order.
inline std::vector<std::array<float, 12>> calibrationWrites(const imusim::DeviceSim& sim) {
    std::vector<std::array<float, 12>> out;
    for (const auto& r : sim.received()) {
        if (!isWrite(r, imu::ID_MAG_CALIBRATION)) continue;
        std::array<float, 12> v;
        for (int i = 0; i < 12; ++i) v[i] = f32At(r.frame, 6 + 4 * static_cast<std::size_t>(i));
        out.push_back(v);
    }
    return out;
}

// --- the dialog's widgets
template <typename T> T* child(QWidget& dlg, const char* name) {
    T* w = dlg.findChild<T*>(QString::fromLatin1(name));
    if (!w) qFatal("no widget %s", name);
    return w;
}
inline QStringList logLines(QWidget& dlg) {
    const QString text = child<QPlainTextEdit>(dlg, "plainTextEdit")->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}
inline QString field(QWidget& dlg, const char* name) { return child<QLineEdit>(dlg, name)->text(); }
inline void click(QWidget& dlg, const char* name) {
    QTest::mouseClick(child<QPushButton>(dlg, name), Qt::LeftButton);
}
inline const std::vector<QVector3D>& shown(QWidget& dlg) {
    return child<MagnetoGLWidget>(dlg, "openGLSphere")->correctedSamples();
}

// Evenly spread orientations (low-discrepancy sequence over roll, sin(pitch), yaw),
// so a short collection covers the field sphere.
inline imusim::Pose spreadPose(int k) {
    auto frac = [](double x) { return x - std::floor(x); };
    imusim::Pose p;
    p.roll = 360.0 * frac(k * 0.6180339887) - 180.0;
    p.pitch = std::asin(2.0 * frac(k * 0.7548776662) - 1.0) * 180.0 / M_PI;
    p.yaw = 360.0 * frac(k * 0.5698402910) - 180.0;
    return p;
}

// True once the newest frame the feed holds was sent in pose p: the device's
// Euler angles are the pose's own, and its raw field comes in the same frame.
inline bool feedShows(const LiveFeed& feed, const imusim::Pose& p) {
    const DecodedFrame newest = feed.newest();
    const float* euler = itemValues(newest, LiveItem::EulerAngles);
    return euler && euler[0] == float(p.roll) && euler[1] == float(p.pitch) && euler[2] == float(p.yaw);
}

// One stepped sample (the dialog's timer stopped): the device turned to `pose`,
// a wait until a frame sent in that pose has reached the session's feed, then
// one tick of the dialog. Every sample is of its own pose however loaded the
// machine is, and none waits for the dialog's timer. False when the frame did
// not come or the tick took no sample.
inline bool sampleInPose(MagnetoCalibrationDialog& dlg, Rig& rig, const imusim::Pose& pose) {
    rig.sim.setPose(pose);
    if (!QTest::qWaitFor([&] { return feedShows(rig.session()->feed(), pose); }, 10000)) return false;
    const std::size_t before = dlg.collectedSamples().size();
    dlg.sampleTick();
    return dlg.collectedSamples().size() == before + 1;
}

// Turns the device to the next spread pose every 40 ms while it lives.
class Turner {
public:
    explicit Turner(imusim::DeviceSim& sim) : sim_(sim) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { sim_.setPose(spreadPose(k_++)); });
        timer_.start(40);
    }

private:
    imusim::DeviceSim& sim_;
    QTimer timer_;
    int k_ = 0;
};

// What the log shows for a stop: recomputed from the dialog's own samples.
inline QString qualityLine(MagnetoCalibrationDialog& dlg) {
    const magcal::CalibrationResult r = magcal::calibrate(dlg.collectedSamples());
    return QStringLiteral("Final Quality: avg|p|=%1, std|p|=%2, N=%3, %4")
        .arg(QString::number(r.mean, 'g', 6), QString::number(r.std, 'g', 6),
             QString::number(dlg.collectedSamples().size()), CalibrationPresenter::gradeText(r));
}

// Raw readings the noiseless device model gives for n spread poses.
inline std::vector<std::array<float, 3>> modelSamples(const imusim::DeviceSim& sim, int n, double noise = 0.0) {
    std::vector<std::array<float, 3>> out;
    std::uint32_t x = 99;
    auto uniform = [&x] {
        x = x * 1664525u + 1013904223u;
        return (x >> 8) / 16777216.0;
    };
    for (int k = 0; k < n; ++k) {
        const imusim::Vec3 r = sim.rawFieldFor(spreadPose(k));
        std::array<float, 3> s;
        for (int i = 0; i < 3; ++i) s[i] = static_cast<float>(r[i] + noise * (2.0 * uniform() - 1.0));
        out.push_back(s);
    }
    return out;
}

}  // namespace caltest
