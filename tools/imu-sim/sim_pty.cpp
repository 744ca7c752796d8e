/*
 * Creates a pseudo-terminal whose slave plays the serial port, and runs a thread that alternates
 * between the owner's work and a poll. open() builds the descriptors, run() starts the thread, and
 * stop() joins it before closing them. The fields are shared under the owner's lock, which serve()
 * gives up only around the poll; a byte in the pipe cuts that poll short.
 */
#include "sim_pty.h"

#include "sim_wire.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace imusim {

PtyLoop::~PtyLoop()
{
    closeMaster();
    closePipe();
}

bool PtyLoop::open(std::uint32_t baud, const std::string& linkPath)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return false;
    char name[256];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0
        || ::ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        return false;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        ::close(master);
        return false;
    }
    // The settings belong to the terminal, not to this descriptor, so they outlast the close below
    // while the master stays open.
    termios t{};
    if (::tcgetattr(slave, &t) == 0) {
        ::cfmakeraw(&t);
        const speed_t s = wire::baudToSpeed(baud);
        if (s != B0)
            ::cfsetspeed(&t, s);
        ::tcsetattr(slave, TCSANOW, &t);
    }
    ::close(slave);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
        ::close(master);
        return false;
    }
    if (!linkPath.empty()) {
        // lstat() looks at the path itself, so only a symlink is removed; an ordinary file stays,
        // symlink() then fails and so does open().
        struct stat st {};
        if (::lstat(linkPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            ::unlink(linkPath.c_str());
        if (::symlink(name, linkPath.c_str()) != 0) {
            ::close(master);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            return false;
        }
    }
    master_ = master;
    slave_ = name;
    linkPath_ = linkPath;
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    return true;
}

void PtyLoop::run()
{
    stopRequested_ = false;
    running_ = true;
    thread_ = std::thread([this] { serve(); });
}

bool PtyLoop::stop(std::unique_lock<std::mutex>& held)
{
    if (!running_)
        return false;
    // The flag is set under the lock and the byte stays in the pipe, so a loop just about to poll
    // still wakes. The lock must go before join(), because serve() needs it to see the flag.
    stopRequested_ = true;
    wake();
    held.unlock();
    thread_.join();
    held.lock();
    closeMaster();
    removeLink();
    closePipe();
    running_ = false;
    return true;
}

void PtyLoop::wake()
{
    // A full pipe makes the write fail, which does no harm: it is readable already.
    if (wakeWrite_ >= 0) {
        const char c = 1;
        [[maybe_unused]] ssize_t r = ::write(wakeWrite_, &c, 1);
    }
}

bool PtyLoop::hungUp() const
{
    // poll() reports a hang-up unasked and skips a negative descriptor, so a closed master gives
    // false.
    pollfd p{master_, POLLIN, 0};
    return ::poll(&p, 1, 0) >= 0 && (p.revents & (POLLHUP | POLLERR));
}

void PtyLoop::closeMaster()
{
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
}

void PtyLoop::removeLink()
{
    if (linkPath_.empty())
        return;
    char target[4096];
    const ssize_t n = ::readlink(linkPath_.c_str(), target, sizeof target - 1);
    if (n >= 0 && std::string(target, static_cast<std::size_t>(n)) == slave_)
        ::unlink(linkPath_.c_str());
}

void PtyLoop::closePipe()
{
    if (wakeRead_ >= 0)
        ::close(wakeRead_);
    if (wakeWrite_ >= 0)
        ::close(wakeWrite_);
    wakeRead_ = wakeWrite_ = -1;
}

void PtyLoop::serve()
{
    std::unique_lock<std::mutex> lock(lock_);
    turns_.begin();
    while (!stopRequested_) {
        const Wait wait = turns_.turn();
        const bool watchLine = wait.lineEvents != 0;
        // Entries set to -1 are ignored by poll(), which keeps each descriptor at a fixed index.
        pollfd fds[3] = {{wakeRead_, POLLIN, 0},
                         {wait.otherFd, POLLIN, 0},
                         {watchLine ? master_ : -1, wait.lineEvents, 0}};
        lock.unlock();
        ::poll(fds, 3, wait.timeoutMs);
        lock.lock();
        if (fds[0].revents & POLLIN) {
            char buf[64];
            while (::read(wakeRead_, buf, sizeof buf) > 0) {
            }
        }
        // Input on otherFd is not read here; the owner's turn() has to consume it, or the next
        // poll returns at once.
        if (stopRequested_ || !watchLine)
            continue;
        if (fds[2].revents & POLLIN)
            turns_.lineReadable();
    }
}

}  // namespace imusim
