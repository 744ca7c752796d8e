#pragma once
// Downloads the samples the device recorded, one session request at a time: read
// the settings (to restore the outputs afterwards), stream off, the size, each
// block, then the outputs back. The dialog stays live throughout.

#include <QObject>
#include <QString>

#include <vector>

#include "session/device_task.h"

class DeviceSession;

class RecordingDownload : public QObject {
    Q_OBJECT
public:
    // The most recorded bytes believed: 1 MiB, about 87 000 samples or a quarter of
    // an hour at 100 Hz, far beyond any device's sample memory. A larger size is a
    // garbled reply (0xFFFFFFFF would be 33 million block requests) and ends the
    // download with a message.
    static constexpr unsigned int MAX_RECORDING_BYTES = 1u << 20;

    // fallbackOutputs: what to restore when the device does not report its outputs.
    RecordingDownload(DeviceSession* session, unsigned short fallbackOutputs, QObject* parent);

    void start();
    // Stops at once; the outputs are then the caller's to restore.
    void cancel();
    bool isRunning() const { return stage != Stage::Idle; }
    // Why the last download ended early when the device went away; else empty.
    QString lostText() const { return lost; }

signals:
    void logLine(const QString& line);
    void waiting(DeviceTask task);
    // samples: x, y, z triples; empty when nothing was recorded.
    void finished(const std::vector<float>& samples, bool loaded);

private:
    enum class Stage { Idle, Settings, StreamOff, Size, Block, Restore };
    void onFinished(const SessionReply& reply);
    void request(Stage next, quint64 ticket, DeviceTask task);
    void requestBlock();
    void afterBlock(const SessionReply& reply);
    void restore(bool loaded);

    DeviceSession* session;
    unsigned short fallbackOutputs;
    Stage stage = Stage::Idle;
    QString lost;
    quint64 ticket = 0;
    unsigned short remembered = 0;
    unsigned int total = 0;
    unsigned int blockStart = 0;
    bool loaded = false;
    std::vector<float> buffer;
};
