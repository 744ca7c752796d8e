#include "device_link.h"

#include <QEventLoop>

#include <exception>

#include <boost/make_shared.hpp>

#include "driver/ImuDriver.h"
#include "session/device_session.h"

namespace imuctl {

namespace {
constexpr int LISTEN_PER_RATE_MS = 2000;
}

DeviceLink::DeviceLink() : driver(boost::make_shared<imu>()) {
    driver->start();
    deviceSession = std::make_unique<DeviceSession>(driver);
}

DeviceLink::~DeviceLink() {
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

std::vector<int> candidateBaudRates() { return {921600, 460800, 230400, 115200, 57600, 1000000}; }

SessionReply findDevice(DeviceLink& link, const QString& path, unsigned int baud,
                        const std::function<void(int rate)>& trying) {
    DeviceSession* session = link.session();
    const std::vector<int> rates = baud ? std::vector<int>{static_cast<int>(baud)} : candidateBaudRates();
    const quint64 ticket = session->probe(path, rates, LISTEN_PER_RATE_MS);
    const auto c = QObject::connect(session, &DeviceSession::stepStarted, session,
                                    [ticket, trying](quint64 t, DeviceTask task, int rate) {
                                        if (t == ticket && task == DeviceTask::Probe && trying) trying(rate);
                                    });
    SessionReply reply = link.wait(ticket);
    QObject::disconnect(c);
    return reply;
}

}  // namespace imuctl
