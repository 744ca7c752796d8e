/*
 * Turns the device session's asynchronous answers into blocking calls: a request returns a ticket,
 * and a local event loop runs until the session reports that ticket. A link owns a started driver
 * with a session over it; findDevice() asks for a probe or a connect, passes on the speeds being
 * tried and waits for the reply. The pause clock is shared by the process and read when a link is
 * built, so set it before that.
 */
#include "device_link.h"

#include <QEventLoop>

#include <exception>

#include <boost/make_shared.hpp>

#include "ctl.h"
#include "driver/imu_driver.h"
#include "driver/pause_clock.h"
#include "session/device_session.h"

namespace imuctl {

namespace {

std::shared_ptr<PauseClock>& pauseClockForNewLinks() {
    static std::shared_ptr<PauseClock> clock;
    return clock;
}

}  // namespace

void setPauseClock(std::shared_ptr<PauseClock> clock) { pauseClockForNewLinks() = std::move(clock); }

DeviceLink::DeviceLink() : driver(boost::make_shared<imu>()) {
    driver->start();
    deviceSession = std::make_unique<DeviceSession>(driver, nullptr, pauseClockForNewLinks());
}

DeviceLink::~DeviceLink() {
    // The session works over the driver, so it is destroyed while the driver still runs.
    deviceSession.reset();
    driver->stop();
    try {
        driver->disconnect();
    } catch (const std::exception&) {
        // Closing a port that is gone; nothing more to do on the way out.
    }
}

SessionReply DeviceLink::wait(quint64 ticket) {
    SessionReply out;
    QEventLoop loop;
    // There is no timeout, and a reply reported before this connection exists is missed, so wait
    // right after making the request.
    const auto c = QObject::connect(deviceSession.get(), &DeviceSession::finished, &loop,
                                    [&](const SessionReply& r) {
                                        if (r.ticket != ticket) return;
                                        out = r;
                                        loop.quit();
                                    });
    loop.exec();
    QObject::disconnect(c);
    return out;
}

SessionReply findDevice(DeviceLink& link, const QString& path, unsigned int baud,
                        const std::function<void(int rate)>& trying) {
    DeviceSession* session = link.session();
    const quint64 ticket =
        baud ? session->probe(path, {static_cast<int>(baud)}) : session->connectDevice(path);
    const auto c = QObject::connect(session, &DeviceSession::stepStarted, session,
                                    [ticket, trying](quint64 t, DeviceTask task, int rate) {
                                        if (t == ticket && task == DeviceTask::Probe && trying) trying(rate);
                                    });
    SessionReply reply = link.wait(ticket);
    QObject::disconnect(c);
    return reply;
}

}  // namespace imuctl
