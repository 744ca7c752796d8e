#pragma once
// What the device session can be asked to do, what it answers, and the longest a
// person is kept waiting for each kind of work.

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <boost/system/error_code.hpp>
#include <vector>

enum class DeviceTask {
    ReadSettings,
    WriteDataRate,
    ChangeBaud,
    WriteOutputs,
    SaveToFlash,
    FactoryRevert,
    ZeroThreshold,
    CalibrationStart,
    CalibrationStop,
    CalibrationSize,
    CalibrationBlock,
    ApplyCalibration,
    Probe,
    Disconnect,
    CalibrationOpen,
    RecordingDownload,
};

// Milliseconds; 0 = bounded by its own steps (the probe).
int taskTimeLimitMs(DeviceTask task);

// The device's parameters as one read reported them.
struct DeviceSettingsReport {
    unsigned int baudRate = 0;
    unsigned short dataRate = 0;
    unsigned short outputs = 0;
    unsigned short firmwareVersion = 0;
    unsigned short hardwareVersion = 0;
    unsigned int serialNumber = 0;
    QString portName;
};

struct SettingsChange {
    unsigned short dataRate = 0;
    unsigned int baudRate = 0;
    unsigned short outputs = 0;
};

struct SessionReply {
    // Disconnected: the device went away before the request could end well.
    enum class Outcome { Done, Failed, TimedOut, Cancelled, Error, Disconnected };
    quint64 ticket = 0;
    Outcome outcome = Outcome::Failed;
    DeviceTask task = DeviceTask::ReadSettings;  // the step that ended the request
    QString errorText;                            // Outcome::Error: what the port reported
    QString wrongEcho;                            // a write echoed with another value: that value
    DeviceSettingsReport settings;                // ReadSettings
    unsigned int dataSize = 0;                    // CalibrationSize
    std::vector<float> samples;                   // CalibrationBlock: x, y, z triples
    unsigned int lineBaud = 0;                    // the line speed in use when it ended
    QString portName;                             // Probe: the port it proved
    unsigned short savedOutputs = 0;              // CalibrationOpen: the outputs before the raw field
    bool complete = false;                        // RecordingDownload: every block was asked for
    bool opened = false;                          // Probe: the port opened at some rate
    boost::system::error_code openError;          // Probe: why it would not open, if it never did
    bool ok() const { return outcome == Outcome::Done; }
};

Q_DECLARE_METATYPE(SessionReply)
