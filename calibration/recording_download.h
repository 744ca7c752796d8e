#pragma once
// Downloads the samples the device recorded as one device-session request (read
// the settings to restore the outputs afterwards, stream off, the size, each
// block, then the outputs back) and tells its progress as log lines. The dialog
// stays live throughout.

#include <QObject>
#include <QString>

#include <vector>

#include "session/device_session.h"
#include "session/device_task.h"

class RecordingDownload : public QObject {
    Q_OBJECT
public:
    static constexpr unsigned int MAX_RECORDING_BYTES = DeviceSession::MAX_RECORDING_BYTES;

    // fallbackOutputs: what to restore when the device does not report its outputs.
    RecordingDownload(DeviceSession* session, unsigned short fallbackOutputs, QObject* parent);

    void start();
    // Stops at once; the outputs are then the caller's to restore.
    void cancel();
    bool isRunning() const { return ticket != 0; }
    // Why the last download ended early when the device went away; else empty.
    QString lostText() const { return lost; }

signals:
    void logLine(const QString& line);
    void waiting(DeviceTask task);
    // samples: x, y, z triples; empty when nothing was recorded.
    void finished(const std::vector<float>& samples, bool loaded);

private:
    void onStep(quint64 ticket, DeviceTask task, int detail);
    void onSize(quint64 ticket, unsigned int bytes, bool answered);
    void onBlock(quint64 ticket, unsigned int first, bool ok);
    void onFinished(const SessionReply& reply);

    DeviceSession* session;
    unsigned short fallbackOutputs;
    QString lost;
    quint64 ticket = 0;
};
