#pragma once
// imu-ctl's connection: a driver, the device session over it, and waits for the
// session's answers on a local event loop (the tool has no window to keep live).

#include <QString>

#include <memory>

#include <boost/shared_ptr.hpp>

#include "session/device_task.h"

class DeviceSession;
class imu;

namespace imuctl {

class DeviceLink {
public:
    DeviceLink();
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    DeviceSession* session() const { return deviceSession.get(); }
    // For the streaming commands, which read the driver's data through a feed or a recorder.
    boost::shared_ptr<imu> device() const { return driver; }
    // Blocks (running the event loop) until the session reports ticket.
    SessionReply wait(quint64 ticket);

private:
    boost::shared_ptr<imu> driver;
    std::unique_ptr<DeviceSession> deviceSession;
};

// Finds the device's speed the way the window does (baud 0: the session's candidates)
// and leaves the line open at it. The one place that knows the probe's API.
SessionReply findDevice(DeviceLink& link, const QString& path, unsigned int baud,
                        const std::function<void(int rate)>& trying);

}  // namespace imuctl
