#pragma once
// One command to the device and its answer: the payload framed once, sent up to a
// number of times, each send listened to for a while, and every pause bounded by
// the commands' time limit and a cancel. Knows no port and no cache: it writes and
// asks for the answer through the two functions it is handed.
//
// Threads: exchanges run on one thread at a time (the caller's, blocked); cancel()
// and aborted() may be called from any thread.

#include <cstdint>
#include <functional>
#include <memory>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include "imu_protocol.h"
#include "pause_clock.h"

class CommandExchange {
public:
    enum class Answer { Pending, Accepted, Rejected };
    // What an exchange needs of the line. write: one write of the whole frame, true
    // when every byte went out (a dead line throws). answer: whether the device has
    // answered, asked after each send and then every POLL_MS; Rejected (an answer
    // with other values) is listened past as Pending is.
    struct Port {
        std::function<bool(const std::uint8_t* frame, int length)> write;
        std::function<Answer()> answer;
    };
    static constexpr int POLL_MS = 10;
    static constexpr int MAX_PAYLOAD = 64;

    // Frames the payload (at most MAX_PAYLOAD bytes) as a command and sends it up to
    // maxSends times, listenMs apart, until the answer is accepted: true then; false
    // when the sends are spent or the command was aborted. A send that went out in
    // part is made again after one poll.
    bool exchange(const std::uint8_t* payload, int payloadLength, int maxSends, int listenMs, const Port& port);
    // Frames and writes the command once, expecting no answer.
    bool sendOnce(const std::uint8_t* payload, int payloadLength, const Port& port);

    // Bounds. A command that is cancelled, or whose pauses reach the time limit,
    // gives up at its next pause. limit() also clears a cancel; 0 means no limit.
    void limit(int milliseconds);
    void cancel();
    bool aborted();
    // The clock the pauses run on (the steady clock unless replaced); set it while no
    // command runs. Null restores the steady clock.
    void setClock(std::shared_ptr<PauseClock> clock);
    std::int64_t nowMs();
    // Sleeps ms unless the command is aborted first; false when it is.
    bool pause(int ms);
    bool pauseRepeatedly(int times, int ms);
    // Waits up to ms for `done`, asked every POLL_MS; a cancel does not end it.
    bool waitFor(int ms, const std::function<bool()>& done);

private:
    int build(const std::uint8_t* payload, int payloadLength);

    std::uint8_t frame_[MAX_PAYLOAD + imuproto::OVERHEAD] = {};

    boost::mutex abortLock_;
    boost::condition_variable abortWake_;
    bool cancelRequested_ = false;    // under abortLock_
    bool deadlineSet_ = false;        // under abortLock_
    std::int64_t deadlineMs_ = 0;     // clock time; under abortLock_
    std::shared_ptr<PauseClock> clock_ = PauseClock::steady();  // under abortLock_
};
