#pragma once
// Writes what differs between a device and a wanted set of settings through the
// device session, one request at a time, reads the device back and compares,
// then saves to flash when asked. Each request is bounded by the session; Cancel
// ends the request in progress and nothing after it is sent.
//
// Threads: everything on the thread of the session (the GUI thread in the window,
// the main thread in imu-ctl); finished() is emitted there, once per start().

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

#include "profile/profile.h"
#include "profile/profile_diff.h"
#include "session/device_task.h"

class DeviceSession;

class ProfileApplier : public QObject {
    Q_OBJECT
public:
    using Profile = profile::Profile;
    using DeviceValues = profile::DeviceValues;
    struct Plan {
        Profile target;
        DeviceValues device;       // what the device reported before
        bool writeZeroThreshold = false;
        bool writeCorrection = false;  // target.correction, when it has one
        bool saveToFlash = false;
    };
    enum class Outcome { Done, Refused, Differs, Cancelled, TimedOut, Disconnected, Error };
    struct Result {
        Outcome outcome = Outcome::Done;
        DeviceTask task = DeviceTask::ReadSettings;  // the step that ended it
        SessionReply reply;                          // of that step
        std::vector<profile::Setting> written;       // in the order they were written
        std::vector<profile::Difference> readBackDifferences;  // Differs: read back against the target
        DeviceSettingsReport readBack;                // when the read back came
        bool saved = false;
    };
    explicit ProfileApplier(DeviceSession* session, QObject* parent = nullptr);
    ~ProfileApplier() override;

    // The settings the plan writes, in order; nothing is sent.
    static std::vector<profile::Setting> writes(const Plan& plan);

    void start(const Plan& plan);
    void cancel();
    bool isRunning() const { return ticket != 0; }

signals:
    void stepStarted(DeviceTask task);
    void finished(const ProfileApplier::Result& result);

private:
    struct Step {
        DeviceTask task;
        std::function<quint64()> request;
        std::function<bool(const SessionReply&)> after;  // false: ends the run
    };
    void next();
    void onFinished(const SessionReply& reply);
    void finish(Outcome outcome);

    DeviceSession* session;
    std::vector<Step> steps;
    std::size_t current = 0;
    quint64 ticket = 0;
    bool cancelRequested = false;  // also holds between a step's reply and the next request
    Result result;
};

Q_DECLARE_METATYPE(ProfileApplier::Result)
