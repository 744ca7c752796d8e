#pragma once
// A pseudo-terminal pair for tests that talk to the driver without the simulated
// device: the driver opens the slave path, the test owns the master.

#include <QByteArray>
#include <QElapsedTimer>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

class TestPty {
public:
    TestPty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        const char* name = ::ptsname(master_);
        if (name) slave_ = name;
        // Raw on the master side too, so test bytes pass unchanged.
        termios t{};
        if (::tcgetattr(master_, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(master_, TCSANOW, &t);
        }
    }
    ~TestPty() {
        if (probe_ >= 0) ::close(probe_);
        if (master_ >= 0) ::close(master_);
    }
    TestPty(const TestPty&) = delete;
    TestPty& operator=(const TestPty&) = delete;

    // Closes the master, as a pulled adapter does: the host's reads fail.
    void hangUp() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    bool ok() const { return master_ >= 0 && !slave_.empty(); }
    const std::string& slavePath() const { return slave_; }
    int master() const { return master_; }

    bool write(const QByteArray& bytes) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.constData() + done,
                                      static_cast<size_t>(bytes.size() - done));
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                return false;
            }
            done += n;
        }
        return true;
    }

    // Reads what the host sent within timeoutMs (stops early once `want` bytes came).
    QByteArray read(int timeoutMs, int want = 1 << 20) {
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        while (out.size() < want) {
            const int left = timeoutMs - static_cast<int>(clock.elapsed());
            if (left <= 0) break;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0) break;
            if (!(p.revents & POLLIN)) {
                // The slave is closed (POLLHUP): nothing to read until it reopens.
                ::usleep(1000);
                continue;
            }
            char buf[4096];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) continue;
            out.append(buf, static_cast<int>(n));
        }
        return out;
    }

    // Bytes written to the master that no reader of the slave has taken yet, or -1.
    // Holds a descriptor of the slave open from the first call on, so closing the
    // host's side no longer hangs the line up.
    int slaveQueued() {
        if (probe_ < 0) probe_ = ::open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        int n = -1;
        if (probe_ < 0 || ::ioctl(probe_, FIONREAD, &n) != 0) return -1;
        return n;
    }

private:
    int master_ = -1;
    int probe_ = -1;
    std::string slave_;
};
