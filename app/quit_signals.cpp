/*
 * Turns quit signals into quitRequested. The handler puts the signal number as one byte into a
 * pipe, and the notifier on the other end runs readPipe() from the event loop. The pipe and the
 * counter are file-wide because a C handler is given no object to work on.
 */
#include "quit_signals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int QUIT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

int pipeFds[2] = {-1, -1};
std::atomic<int> pending{0};
bool hangupTaken = false;

// Started under nohup: the hang-up stays ignored, as asked.
bool hangupIgnored() {
    struct sigaction current {};
    return ::sigaction(SIGHUP, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

extern "C" void onQuitSignal(int sig) {
    if (pending.fetch_add(1) > 0) {
        // Asked again while ending: do what the signal does by default.
        std::signal(sig, SIG_DFL);
        // The signal is blocked while its own handler runs, so this one takes effect on return.
        std::raise(sig);
        return;
    }
    const int saved = errno;
    const char byte = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    std::signal(SIGXFSZ, SIG_IGN);
    // Non-blocking at both ends: the handler cannot hang on a full pipe, and readPipe() stops when
    // it is empty.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &QuitSignals::readPipe);
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    hangupTaken = !hangupIgnored();
    for (int sig : QUIT_SIGNALS)
        if (sig != SIGHUP || hangupTaken) ::sigaction(sig, &action, nullptr);
}

QuitSignals::~QuitSignals() {
    if (!notifier) return;
    // Defaults come back before the pipe closes, so a late signal does not write to a closed
    // descriptor.
    for (int sig : QUIT_SIGNALS)
        if (sig != SIGHUP || hangupTaken) std::signal(sig, SIG_DFL);
    hangupTaken = false;
    delete notifier;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
    pending = 0;
}

void QuitSignals::readPipe() {
    char byte = 0;
    while (::read(pipeFds[0], &byte, 1) == 1) emit quitRequested(static_cast<unsigned char>(byte));
}
