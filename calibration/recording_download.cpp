/*
 * Runs one recording download at a time through the device session and turns the session's signals
 * into log lines and a closing finished signal. The ticket ties it together: start stores it, the
 * handlers drop signals that carry another one, and zero means idle. Size and block signals only
 * feed the log; the samples arrive with the final reply.
 */
#include "recording_download.h"

#include "session/device_task_text.h"

RecordingDownload::RecordingDownload(DeviceSession* s, unsigned short fallback, QObject* parent)
    : QObject(parent), session(s), fallbackOutputs(fallback) {
    connect(session, &DeviceSession::stepStarted, this, &RecordingDownload::onStep);
    connect(session, &DeviceSession::recordingSize, this, &RecordingDownload::onSize);
    connect(session, &DeviceSession::recordingBlock, this, &RecordingDownload::onBlock);
    connect(session, &DeviceSession::finished, this, &RecordingDownload::onFinished);
}

void RecordingDownload::start() {
    lost.clear();
    // A second start while one runs is ignored, so the running request keeps its ticket.
    if (ticket) return;
    ticket = session->downloadRecording(fallbackOutputs);
    emit waiting(DeviceTask::ReadSettings);
}

void RecordingDownload::cancel() {
    if (!ticket) return;
    session->cancel(ticket);
    // From here on the handlers ignore whatever still arrives for this request.
    ticket = 0;
}

void RecordingDownload::onStep(quint64 t, DeviceTask task, int) {
    if (t == ticket && ticket != 0) emit waiting(task);
}

void RecordingDownload::onSize(quint64 t, unsigned int bytes, bool answered) {
    if (t != ticket || ticket == 0) return;
    emit logLine(tr("Reading %1 bytes ...").arg(bytes));
    // Said only when the device answered; a size it never gave is a failure.
    if (bytes == 0 && answered) emit logLine(tr("The device has no recorded samples."));
    if (bytes > MAX_RECORDING_BYTES)
        emit logLine(tr("The device reports more recorded data than it can hold (at most %1 bytes); "
                        "nothing was loaded.")
                         .arg(MAX_RECORDING_BYTES));
}

void RecordingDownload::onBlock(quint64 t, unsigned int first, bool ok) {
    if (t != ticket || ticket == 0) return;
    emit logLine(tr("Reading block %1").arg(first));
    if (!ok) emit logLine(tr(" Read failed"));
}

void RecordingDownload::onFinished(const SessionReply& reply) {
    if (reply.ticket != ticket || ticket == 0) return;
    // Cleared before any signal goes out, so receivers of finished see isRunning() as false and
    // can start again.
    ticket = 0;
    const bool failed = reply.outcome == SessionReply::Outcome::Error ||
                        reply.outcome == SessionReply::Outcome::Disconnected ||
                        reply.outcome == SessionReply::Outcome::Cancelled;
    if (failed) {
        // A port that fails a write fails the rest too: the download ended there.
        if (reply.outcome == SessionReply::Outcome::Disconnected) lost = DeviceTaskText::outcome(reply);
        emit logLine(reply.outcome == SessionReply::Outcome::Error ? tr("Serial error: %1").arg(reply.errorText)
                                                                   : DeviceTaskText::outcome(reply));
        // Samples are passed on even after a failure; receivers must go by the flag.
        emit finished(reply.samples, false);
        return;
    }
    // A reply can be without error and still incomplete: it gets no success line and finishes with
    // loaded false. Three floats make a point, so 300 values are reported as 100.
    if (reply.complete)
        emit logLine(tr("Data load successful from device: %1 points").arg(reply.samples.size() / 3));
    emit finished(reply.samples, reply.complete);
}
