#pragma once
// The device's side of a simulated serial line and the thread that serves it: a
// raw pseudo-terminal master, a wake-up pipe, an optional symlink to the slave.
// Its owner (the simulated device, a capture's replay) does the work of each turn
// under its own lock; between turns the loop waits, the lock released, for what
// the turn asked for: a deadline, the line, another descriptor or a wake-up.

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace imusim {

class PtyLoop {
public:
    // What the loop waits for after a turn: the first of these ends the wait.
    struct Wait {
        int timeoutMs = -1;    // -1: no deadline
        short lineEvents = 0;  // poll events on the master; 0 leaves it out (a hung-up
                               // master would end every wait at once)
        int otherFd = -1;      // also waited on for input; -1: none
    };

    // The owner's side. Every call comes from the loop's thread with the owner's lock held.
    class Turns {
    public:
        virtual void begin() {}         // once, before the first turn
        virtual Wait turn() = 0;        // does what is due now
        virtual void lineReadable() {}  // the wait ended with input on the master it watched

    protected:
        ~Turns() = default;
    };

    // lock is the owner's: the loop holds it except while it waits.
    PtyLoop(std::mutex& lock, Turns& turns) : lock_(lock), turns_(turns) {}
    ~PtyLoop();  // closes what is open; the owner stops the loop first
    PtyLoop(const PtyLoop&) = delete;
    PtyLoop& operator=(const PtyLoop&) = delete;

    // The members below are called with the owner's lock held.

    // Opens the line raw at baud (left as it is when the system has no such speed).
    // The slave is closed again at once, so the line looks hung up until a host opens
    // it. linkPath, when not empty, becomes a symlink to the slave (replacing an older
    // link). False, with nothing left open, when any step fails.
    bool open(std::uint32_t baud, const std::string& linkPath);
    // Starts the thread after open(); its first turn waits for the owner's lock.
    void run();
    bool running() const { return running_; }
    // Ends the thread, releasing `held` (the owner's lock) while it finishes, then
    // closes the line and removes the link if it still points at this line. False
    // when the loop was not running.
    bool stop(std::unique_lock<std::mutex>& held);
    void wake();  // ends the current wait; nothing when the loop never ran

    int master() const { return master_; }  // -1 once closed
    const std::string& slave() const { return slave_; }  // e.g. /dev/pts/7; kept after stop()
    // True when the master reports a hang-up: no host has the slave open.
    bool hungUp() const;
    // Unplugging: the host sees a hang-up, the loop runs on without the line.
    void closeMaster();
    void removeLink();

private:
    void serve();
    void closePipe();

    std::mutex& lock_;
    Turns& turns_;
    std::thread thread_;
    int master_ = -1;  // non-blocking
    int wakeRead_ = -1, wakeWrite_ = -1;  // non-blocking pipe
    std::string slave_;
    std::string linkPath_;
    bool running_ = false;
    bool stopRequested_ = false;
};

}  // namespace imusim
