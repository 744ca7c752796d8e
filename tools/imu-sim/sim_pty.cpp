/*
 * Builds a pseudo-terminal pair by unlocking the master, setting the line mode through a briefly
 * opened slave and adding the wake-up pipe and link, and fills the caller's PtyLine only after the
 * descriptors and link exist.
 */
#include "sim_pty.h"

#include "sim_wire.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace imusim {

bool openPtyLine(std::uint32_t baud, const std::string& linkPath, PtyLine& line)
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
    termios t{};
    if (::tcgetattr(slave, &t) == 0) {
        ::cfmakeraw(&t);
        // B0 here means a rate the table lacks, but set on a terminal it requests a hang-up, so it
        // is not applied.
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
        struct stat st {};
        // lstat looks at the link itself, so a dangling one is replaced too; a regular file stays
        // and makes symlink fail.
        if (::lstat(linkPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            ::unlink(linkPath.c_str());
        if (::symlink(name, linkPath.c_str()) != 0) {
            ::close(master);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            return false;
        }
    }
    // From here the caller owns all three descriptors.
    line.master = master;
    line.slave = name;
    line.wakeRead = pipeFds[0];
    line.wakeWrite = pipeFds[1];
    return true;
}

}  // namespace imusim
