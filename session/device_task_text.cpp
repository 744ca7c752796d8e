/*
 * Turns a task with a number of seconds, or a finished reply, into one translated sentence. Both
 * functions are plain switches that keep no state. The timeout sentence takes its number from
 * taskTimeLimitMs, so a changed limit changes the message with it.
 */
#include "device_task_text.h"

QString DeviceTaskText::busy(DeviceTask task, int seconds) {
    switch (task) {
    case DeviceTask::ReadSettings: return tr("Reading the device's settings… %1 s").arg(seconds);
    case DeviceTask::WriteDataRate: return tr("Writing the data rate… %1 s").arg(seconds);
    case DeviceTask::ChangeBaud: return tr("Changing the baud rate… %1 s").arg(seconds);
    case DeviceTask::WriteOutputs: return tr("Writing the output selection… %1 s").arg(seconds);
    case DeviceTask::SaveToFlash: return tr("Saving the settings to the device's flash… %1 s").arg(seconds);
    case DeviceTask::FactoryRevert: return tr("Reverting to factory settings… %1 s").arg(seconds);
    case DeviceTask::ZeroThreshold: return tr("Writing the zero threshold… %1 s").arg(seconds);
    case DeviceTask::CalibrationStart: return tr("Starting the device's recording… %1 s").arg(seconds);
    case DeviceTask::CalibrationStop: return tr("Stopping the device's recording… %1 s").arg(seconds);
    case DeviceTask::CalibrationSize: return tr("Reading the size of the recording… %1 s").arg(seconds);
    case DeviceTask::CalibrationBlock: return tr("Reading recorded samples… %1 s").arg(seconds);
    case DeviceTask::ApplyCalibration: return tr("Writing the calibration… %1 s").arg(seconds);
    case DeviceTask::Probe: return tr("Looking for the device… %1 s").arg(seconds);
    case DeviceTask::Disconnect: return tr("Closing the port… %1 s").arg(seconds);
    case DeviceTask::CalibrationOpen: return tr("Preparing the calibration… %1 s").arg(seconds);
    // Shares its sentence with CalibrationBlock, so a whole download and a single block read the
    // same to the user.
    case DeviceTask::RecordingDownload: return tr("Reading recorded samples… %1 s").arg(seconds);
    }
    return QString();
}

QString DeviceTaskText::outcome(const SessionReply& reply) {
    switch (reply.outcome) {
    case SessionReply::Outcome::Done: return QString();
    case SessionReply::Outcome::Cancelled: return tr("Cancelled.");
    case SessionReply::Outcome::TimedOut:
        // reply.task is the step that ended the request, so the limit named is that step's own: a
        // timed-out ReadSettings gives 3000 / 1000 = 3 s.
        return tr("The device did not answer within %1 s.").arg(taskTimeLimitMs(reply.task) / 1000);
    case SessionReply::Outcome::Failed: return tr("The device did not give the expected answer.");
    // errorText is inserted as it came with the reply; only the words around it are translated.
    case SessionReply::Outcome::Error: return tr("Serial error: %1").arg(reply.errorText);
    case SessionReply::Outcome::Disconnected: return tr("The device was disconnected.");
    }
    return QString();
}
