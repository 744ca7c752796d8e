#pragma once
// imu-ctl's commands, apart from main() so tests run them in their own process
// against a simulated device. Results go to out, progress and errors to err, one
// line each. Needs a QCoreApplication; runs its event loop while it waits.

#include <QStringList>

#include <memory>

class PauseClock;
class QTextStream;

namespace imuctl {

enum ExitCode {
    EXIT_DONE = 0,
    EXIT_DEVICE = 1,     // the device refused, or a check differs
    EXIT_USAGE = 2,      // bad usage or bad file
    EXIT_NO_DEVICE = 3,  // no device answered
    EXIT_NO_ACCESS = 4,  // the user may not open the port (not in the dialout group)
};

// args without the program's name.
int run(const QStringList& args, QTextStream& out, QTextStream& err);

// Ends the running command at its next pause (SIGINT, SIGTERM): nothing after
// the step in progress is sent, and run() returns EXIT_DEVICE. Call on the thread
// that runs run(), from its event loop.
void requestCancel();

// The clock the device work of every later run() pauses on; null, the default,
// is the steady clock. Lets a test step through the bounds of a device that
// stays silent.
void setPauseClock(std::shared_ptr<PauseClock> clock);

}  // namespace imuctl
