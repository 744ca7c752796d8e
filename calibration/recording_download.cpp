#include "recording_download.h"

#include "session/device_task_text.h"

#include "session/device_session.h"

namespace {
constexpr unsigned int BLOCK_BYTES = 128;
constexpr unsigned int BLOCK_TAIL = 96;
}

RecordingDownload::RecordingDownload(DeviceSession* s, unsigned short fallback, QObject* parent)
    : QObject(parent), session(s), fallbackOutputs(fallback) {
    connect(session, &DeviceSession::finished, this, &RecordingDownload::onFinished);
}

void RecordingDownload::start() {
    lost.clear();
    if (stage != Stage::Idle) return;
    buffer.clear();
    loaded = false;
    request(Stage::Settings, session->readSettings(), DeviceTask::ReadSettings);
}

void RecordingDownload::cancel() {
    if (stage == Stage::Idle) return;
    stage = Stage::Idle;
    session->cancel(ticket);
    ticket = 0;
}

void RecordingDownload::request(Stage next, quint64 t, DeviceTask task) {
    stage = next;
    ticket = t;
    emit waiting(task);
}

void RecordingDownload::onFinished(const SessionReply& reply) {
    if (stage == Stage::Idle || reply.ticket != ticket) return;
    if (reply.outcome == SessionReply::Outcome::Error || reply.outcome == SessionReply::Outcome::Disconnected) {
        // A port that fails a write fails the rest too: the download ends here.
        if (reply.outcome == SessionReply::Outcome::Disconnected) lost = DeviceTaskText::outcome(reply);
        emit logLine(reply.outcome == SessionReply::Outcome::Error ? tr("Serial error: %1").arg(reply.errorText)
                                                                   : DeviceTaskText::outcome(reply));
        stage = Stage::Idle;
        ticket = 0;
        emit finished(buffer, false);
        return;
    }
    switch (stage) {
    case Stage::Settings:
        // A device that did not report its outputs gets back what the opener set,
        // never a mask of nothing.
        remembered = reply.ok() ? reply.settings.outputs : fallbackOutputs;
        request(Stage::StreamOff, session->setOutputs(0), DeviceTask::WriteOutputs);
        break;
    case Stage::StreamOff:
        request(Stage::Size, session->calibrationDataSize(), DeviceTask::CalibrationSize);
        break;
    case Stage::Size:
        total = reply.dataSize;
        emit logLine(tr("Reading %1 bytes ...").arg(total));
        if (total == 0) {
            // Said only when the device answered; a size it never gave is a failure.
            if (reply.ok()) emit logLine(tr("The device has no recorded samples."));
            restore(false);
            break;
        }
        if (total > MAX_RECORDING_BYTES) {
            emit logLine(tr("The device reports more recorded data than it can hold (at most %1 bytes); "
                            "nothing was loaded.")
                             .arg(MAX_RECORDING_BYTES));
            restore(false);
            break;
        }
        blockStart = 0;
        requestBlock();
        break;
    case Stage::Block: afterBlock(reply); break;
    case Stage::Restore:
        stage = Stage::Idle;
        ticket = 0;
        emit finished(buffer, loaded);
        break;
    case Stage::Idle: break;
    }
}

void RecordingDownload::requestBlock() {
    const unsigned int end = blockStart + BLOCK_BYTES;
    const unsigned int second = end <= total ? end : total + BLOCK_TAIL - end;
    request(Stage::Block, session->calibrationBlock(blockStart, second), DeviceTask::CalibrationBlock);
}

void RecordingDownload::afterBlock(const SessionReply& reply) {
    buffer.insert(buffer.end(), reply.samples.begin(), reply.samples.end());
    emit logLine(tr("Reading block %1").arg(blockStart));
    if (reply.samples.empty()) emit logLine(tr(" Read failed"));
    const unsigned int end = blockStart + BLOCK_BYTES;
    // end < start: the offset wrapped past 2^32 on a size near the limit.
    if (end >= total || end < blockStart) {
        emit logLine(tr("Data load successful from device: %1 points").arg(buffer.size() / 3));
        restore(true);
        return;
    }
    blockStart = end;
    requestBlock();
}

void RecordingDownload::restore(bool withSamples) {
    loaded = withSamples;
    request(Stage::Restore, session->setOutputs(remembered), DeviceTask::WriteOutputs);
}
