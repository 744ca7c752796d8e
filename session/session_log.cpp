/*
 * Defines the session's log category and maps tasks and outcomes to fixed English words for its
 * lines.
 */
#include "session_log.h"

// QtInfoMsg is the lowest level enabled by default, so info and warnings pass while debug lines
// need a rule.
Q_LOGGING_CATEGORY(imuSessionLog, "imu.session", QtInfoMsg)

namespace sessionlog {

const char* taskName(DeviceTask task) {
    // There is no default case, so a compiler with switch warnings on can point out a task added
    // without a name.
    switch (task) {
    case DeviceTask::ReadSettings: return "read settings";
    case DeviceTask::WriteDataRate: return "write data rate";
    case DeviceTask::ChangeBaud: return "change baud rate";
    case DeviceTask::WriteOutputs: return "write outputs";
    case DeviceTask::SaveToFlash: return "save to flash";
    case DeviceTask::FactoryRevert: return "factory revert";
    case DeviceTask::ZeroThreshold: return "zero threshold";
    case DeviceTask::CalibrationStart: return "calibration start";
    case DeviceTask::CalibrationStop: return "calibration stop";
    case DeviceTask::CalibrationSize: return "calibration size";
    case DeviceTask::CalibrationBlock: return "calibration block";
    case DeviceTask::ApplyCalibration: return "apply calibration";
    case DeviceTask::Probe: return "probe";
    case DeviceTask::Disconnect: return "disconnect";
    case DeviceTask::CalibrationOpen: return "calibration opener";
    case DeviceTask::RecordingDownload: return "recording download";
    }
    // Reached only by a value outside the cases above; callers always get a printable string
    // literal, never null, and must not free it.
    return "?";
}

const char* outcomeName(SessionReply::Outcome outcome) {
    using O = SessionReply::Outcome;
    switch (outcome) {
    case O::Done: return "done";
    case O::Failed: return "failed";
    case O::TimedOut: return "timed out";
    case O::Cancelled: return "cancelled";
    case O::Error: return "error";
    case O::Disconnected: return "disconnected";
    }
    return "?";
}

}  // namespace sessionlog
