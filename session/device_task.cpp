/*
 * Gives each kind of device work its time limit in milliseconds through one switch;
 * CalibrationBlock gets 3000, for example. Zero means no limit from here, and a value outside the
 * enum ends in the same zero.
 */
#include "device_task.h"

int taskTimeLimitMs(DeviceTask task) {
    switch (task) {
    case DeviceTask::ReadSettings: return 3000;
    case DeviceTask::WriteDataRate:
    case DeviceTask::WriteOutputs:
    case DeviceTask::ZeroThreshold:
    case DeviceTask::ApplyCalibration: return 5000;
    case DeviceTask::SaveToFlash:
    case DeviceTask::FactoryRevert:
    case DeviceTask::CalibrationStart:
    case DeviceTask::CalibrationStop:
    case DeviceTask::CalibrationSize: return 10000;
    case DeviceTask::CalibrationBlock: return 3000;
    case DeviceTask::ChangeBaud: return 15000;
    case DeviceTask::Probe:
    case DeviceTask::Disconnect:
    case DeviceTask::CalibrationOpen:
    case DeviceTask::RecordingDownload: return 0;
    }
    return 0;
}
