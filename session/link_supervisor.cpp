#include "link_supervisor.h"

#include "device_session.h"
#include "port_watcher.h"
#include "silence_detector.h"

LinkSupervisor::LinkSupervisor(DeviceSession* s, FrameCounter counter, QObject* parent)
    : QObject(parent),
      session(s),
      frames(std::move(counter)),
      watcher(new PortWatcher(this)),
      silence(new SilenceDetector(this)) {
    connect(watcher, &PortWatcher::portAppeared, this, &LinkSupervisor::onPortAppeared);
    connect(silence, &SilenceDetector::silenceStarted, this, &LinkSupervisor::silenceStarted);
    connect(silence, &SilenceDetector::silenceContinues, this, &LinkSupervisor::silenceContinues);
    connect(silence, &SilenceDetector::silenceEnded, this, &LinkSupervisor::silenceEnded);
    connect(session, &DeviceSession::deviceLost, this, &LinkSupervisor::onLost);
    connect(session, &DeviceSession::outputsKnown, this, &LinkSupervisor::onOutputs);
    connect(session, &DeviceSession::finished, this, &LinkSupervisor::onReply);
}

bool LinkSupervisor::isSilent() const { return silence->isSilent(); }
int LinkSupervisor::silentSeconds() const { return silence->silentSeconds(); }

void LinkSupervisor::probeStarted(bool isReturn) {
    // Another port or a fresh connect: the device that went away is no longer awaited.
    watcher->stop();
    stopStream();
    returning = isReturn;
    if (!returning) outputs = -1;
    state = State::Probing;
}

void LinkSupervisor::connectionUp(const QString& p, int b) {
    path = p;
    baud = b;
    state = State::Up;
    // The calibration dialog's restore of the outputs may have failed with the
    // device gone; the device that came back still has the dialog's selection.
    if (returning && session->outputsLeftUnwritten()) session->setOutputs(session->unwrittenOutputs());
    returning = false;
    // The poll runs only while connected, so a device that is gone costs no timer.
    silence->setStreamingExpected(outputs != 0);
    silence->startPolling(frames);
}

void LinkSupervisor::connectionClosed() {
    watcher->stop();
    stopStream();
    returning = false;
    state = State::Idle;
}

void LinkSupervisor::stopStream() {
    silence->stopPolling();
    silence->setStreamingExpected(false);
}

void LinkSupervisor::onLost() {
    // A probe that loses its port fails on its own and says so.
    if (state != State::Up) return;
    state = State::AwaitingReturn;
    stopStream();
    watcher->start(path);
    emit deviceLost();
}

void LinkSupervisor::onPortAppeared(const QString& p) {
    if (state != State::AwaitingReturn || p != path) return;
    emit deviceReturned(path, baud);
}

void LinkSupervisor::onOutputs(unsigned short mask) {
    outputs = mask;
    if (state == State::Up) silence->setStreamingExpected(mask != 0);
    emit outputsKnown(mask);
}

void LinkSupervisor::onReply(const SessionReply& reply) {
    // The Settings dialog may have moved the line to another speed; a replug
    // comes back at the one last in use.
    if (state == State::Up && reply.lineBaud != 0) baud = static_cast<int>(reply.lineBaud);
}
