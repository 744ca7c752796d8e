#pragma once
// imu-ctl run in the test's process against a simulated device: the run and its
// output, and the device's settings.

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cstdint>

#include "tools/imu-ctl/ctl.h"
#include "tools/imu-sim/device_sim.h"

namespace imuctltest {

struct Run {
    int code = -1;
    QString out, err;
};

inline Run ctl(const QStringList& args) {
    Run r;
    QTextStream out(&r.out), err(&r.err);
    r.code = imuctl::run(args, out, err);
    return r;
}

inline imusim::SimConfig device(std::uint32_t baud, std::uint16_t rate, std::uint16_t outputs, std::uint32_t serial = 0xBEEF12) {
    imusim::SimConfig c;
    c.settings.baudRate = baud;
    c.settings.dataRate = rate;
    c.settings.outputs = outputs;
    c.factory = c.settings;
    c.serialNumber = serial;
    return c;
}

inline QString port(const imusim::DeviceSim& sim) { return QString::fromStdString(sim.slavePath()); }

}  // namespace imuctltest
