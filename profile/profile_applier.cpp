/*
 * Applies a plan to a device as a chain of session requests, one at a time: the writes, a read of
 * the settings to compare with the target, then a save to flash if the plan asks for it. start()
 * builds the steps, next() sends the current one and keeps its ticket, and onFinished() matches
 * the reply by that ticket, runs the step's `after` and moves on. A nonzero ticket means a request
 * is pending.
 */
#include "profile_applier.h"

#include "session/device_session.h"

using profile::Setting;

ProfileApplier::ProfileApplier(DeviceSession* deviceSession, QObject* parent)
    : QObject(parent), session(deviceSession) {
    // Queued connections can carry a Result only once its type is registered.
    qRegisterMetaType<ProfileApplier::Result>();
    connect(session, &DeviceSession::finished, this, &ProfileApplier::onFinished);
    connect(session, &DeviceSession::stepStarted, this, [this](quint64 t, DeviceTask task, int) {
        if (t == ticket && ticket != 0) emit stepStarted(task);
    });
}

ProfileApplier::~ProfileApplier() {
    if (ticket) session->cancel(ticket);
}

// Rate, outputs and speed are written only where device and target differ. The threshold and the
// correction go by the plan's flags, and only if the target has a value; start() relies on that
// when it dereferences the correction.
std::vector<Setting> ProfileApplier::writes(const Plan& plan) {
    std::vector<Setting> out;
    // The speed last, so every other write goes at the speed known to work.
    if (plan.device.dataRate != plan.target.dataRate) out.push_back(Setting::DataRate);
    if (plan.device.outputs != plan.target.outputs) out.push_back(Setting::Outputs);
    if (plan.writeZeroThreshold && plan.target.zeroThreshold) out.push_back(Setting::ZeroThreshold);
    if (plan.writeCorrection && plan.target.correction) out.push_back(Setting::Correction);
    if (plan.device.baudRate != plan.target.baudRate) out.push_back(Setting::BaudRate);
    return out;
}

void ProfileApplier::start(const Plan& plan) {
    if (ticket) return;
    steps.clear();
    current = 0;
    cancelRequested = false;
    result = Result();
    // The steps outlive this call, so their lambdas hold copies of the target, not references into
    // the plan.
    const Profile t = plan.target;
    for (Setting s : writes(plan)) {
        Step step;
        switch (s) {
        case Setting::DataRate:
            step = {DeviceTask::WriteDataRate, [this, t] { return session->setDataRate(t.dataRate); }, {}};
            break;
        case Setting::Outputs:
            step = {DeviceTask::WriteOutputs, [this, t] { return session->setOutputs(t.outputs); }, {}};
            break;
        case Setting::ZeroThreshold:
            step = {DeviceTask::ZeroThreshold, [this, t] { return session->setZeroThreshold(t.zeroThreshold.value_or(0.f)); }, {}};
            break;
        case Setting::Correction:
            step = {DeviceTask::ApplyCalibration,
                    [this, t] { return session->applyCalibration(t.correction->wireOffset(), t.correction->wireMatrix()); },
                    {}};
            break;
        case Setting::BaudRate:
            step = {DeviceTask::ChangeBaud, [this, t] { return session->changeBaud(t.baudRate); }, {}};
            break;
        }
        // Runs only after a reply of Done, so when a later step fails `written` still lists what
        // went through.
        step.after = [this, s](const SessionReply&) {
            result.written.push_back(s);
            return true;
        };
        steps.push_back(step);
    }
    // The comparison comes before the flash step, so settings that read back differently end the
    // run unsaved.
    steps.push_back({DeviceTask::ReadSettings, [this] { return session->readSettings(); },
                     [this, t](const SessionReply& r) {
                         result.readBack = r.settings;
                         const DeviceValues back{r.settings.dataRate, r.settings.outputs, r.settings.baudRate};
                         for (const profile::Difference& d : profile::diff(back, t))
                             if (d.deviceKnown) result.readBackDifferences.push_back(d);
                         if (result.readBackDifferences.empty()) return true;
                         finish(Outcome::Differs);
                         return false;
                     }});
    if (plan.saveToFlash)
        steps.push_back({DeviceTask::SaveToFlash, [this] { return session->saveToFlash(); },
                         [this](const SessionReply&) {
                             result.saved = true;
                             return true;
                         }});
    next();
}

void ProfileApplier::next() {
    if (current >= steps.size()) {
        finish(Outcome::Done);
        return;
    }
    result.task = steps[current].task;
    ticket = steps[current].request();
}

void ProfileApplier::onFinished(const SessionReply& reply) {
    if (ticket == 0 || reply.ticket != ticket) return;
    ticket = 0;
    result.reply = reply;
    result.task = steps[current].task;
    switch (reply.outcome) {
    case SessionReply::Outcome::Done: break;
    case SessionReply::Outcome::Cancelled: finish(Outcome::Cancelled); return;
    case SessionReply::Outcome::TimedOut: finish(Outcome::TimedOut); return;
    case SessionReply::Outcome::Disconnected: finish(Outcome::Disconnected); return;
    case SessionReply::Outcome::Error: finish(Outcome::Error); return;
    case SessionReply::Outcome::Failed: finish(Outcome::Refused); return;
    }
    const Step& step = steps[current];
    // False means that `after` has already called finish(); going on would report the run twice.
    if (step.after && !step.after(reply)) return;
    // The step completed although a cancel was asked for. Its result is kept, but the run ends as
    // Cancelled, even after the last step.
    if (cancelRequested) {
        finish(Outcome::Cancelled);
        return;
    }
    ++current;
    next();
}

// Only passes the request on; the run ends in onFinished(), when the session replies.
void ProfileApplier::cancel() {
    if (!ticket) return;
    cancelRequested = true;
    session->cancel(ticket);
}

void ProfileApplier::finish(Outcome outcome) {
    ticket = 0;
    result.outcome = outcome;
    emit finished(result);
}
