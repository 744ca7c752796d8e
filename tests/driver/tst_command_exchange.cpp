// The command exchange on its own: a port of two functions that counts the sends
// and answers as a table row says, on a clock that steps through every pause.

#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

#include "driver/command_exchange.h"
#include "driver/pause_clock.h"
#include "testsupport/test_frames.h"

using Answer = CommandExchange::Answer;
// The device's answer, asked with the sends made so far and the time since the first.
using Device = std::function<Answer(int sends, std::int64_t sinceFirstMs)>;
// Whether the n-th write (from 1) goes out whole.
using Line = std::function<bool(int write)>;
// The table below keeps whole functions in its columns. QTest::addColumn and QFETCH carry values
// through QVariant, so both function types must be declared as metatypes first.
Q_DECLARE_METATYPE(Device)
Q_DECLARE_METATYPE(Line)

namespace {

// One exchange with a port and clock of its own. The exchange shares the rig's clock, so its
// pauses advance that clock, and each test builds a fresh rig so that no cancel, limit or frame
// count carries over.
struct Rig {
    Rig() {
        clock->setStepping(true);
        exchange.setClock(clock);
    }
    // The returned functions capture this rig by pointer, so a port must not outlive it, while the
    // device and line are copied in. Each write is recorded before the line decides its result, so
    // short writes count in frames too.
    CommandExchange::Port port(Device device, Line line = [](int) { return true; }) {
        return {[this, line](const std::uint8_t* f, int n) {
                    frames.push_back(QByteArray(reinterpret_cast<const char*>(f), n));
                    // The device's time runs from the first write, even one that the line cuts
                    // short.
                    if (frames.size() == 1) firstAt = clock->nowMs();
                    return line(static_cast<int>(frames.size()));
                },
                [this, device] { return device(static_cast<int>(frames.size()), clock->nowMs() - firstAt); }};
    }
    // Time moved on by the pauses (the clock's own time also counts real time).
    std::int64_t stepped() { return clock->steppedMs(); }

    // Must stay declared before startMs, whose initializer reads this clock; members are
    // initialized in declaration order.
    std::shared_ptr<SteppingClock> clock = std::make_shared<SteppingClock>();
    CommandExchange exchange;
    std::int64_t startMs = clock->nowMs();
    QList<QByteArray> frames;
    std::int64_t firstAt = 0;
};

const std::uint8_t kPayload[] = {0x0D, 0x08, 0x64, 0x00, 0x00, 0x00};
// Listening time per send in milliseconds, long enough on the stepped clock that sends and polls
// are easily told apart.
constexpr int kListen = 1300;

}  // namespace

class CommandExchangeTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the _data function first, then calls the slot of the same name once for each
    // row.
    void exchange_sendsUntilAnswered_data();
    void exchange_sendsUntilAnswered();
    void exchange_timeLimit_endsAtNextPause();
    void exchange_cancel_endsWithinOnePoll();
    void waitFor_notEndedByCancel();
    void sendOnce_writesTheFrameOnly();
};

void CommandExchangeTest::exchange_sendsUntilAnswered_data() {
    QTest::addColumn<int>("maxSends");
    QTest::addColumn<Device>("device");
    QTest::addColumn<Line>("line");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("sends");
    QTest::addColumn<int>("listenedAtLeastMs");  // stepped time the sends waited through
    const Line whole = [](int) { return true; };
    QTest::newRow("answered at once") << 101 << Device([](int, std::int64_t) { return Answer::Accepted; }) << whole
                                      << true << 1 << 0;
    // The first send is listened to until 1300 ms and the second goes out then; the answer at 2000
    // ms falls within the second's listening, hence two sends.
    QTest::newRow("answer to the first send, 2 s late, counts")
        << 101 << Device([](int, std::int64_t t) { return t >= 2000 ? Answer::Accepted : Answer::Pending; }) << whole
        << true << 2 << 2000;
    QTest::newRow("silent device: every send, listened to in full")
        << 101 << Device([](int, std::int64_t) { return Answer::Pending; }) << whole << false << 101 << 101 * kListen;
    QTest::newRow("single send") << 1 << Device([](int, std::int64_t) { return Answer::Pending; }) << whole << false
                                 << 1 << kListen;
    // Sends one and two are each listened to for the full 1300 ms despite the rejection, so the
    // third goes out after at least 2600 ms.
    QTest::newRow("a wrong echo is listened past like silence")
        << 21 << Device([](int sends, std::int64_t) { return sends < 3 ? Answer::Rejected : Answer::Accepted; })
        << whole << true << 3 << 2 * kListen;
    QTest::newRow("wrong echoes to the bound, each send listened to in full")
        << 21 << Device([](int, std::int64_t) { return Answer::Rejected; }) << whole << false << 21 << 21 * kListen;
    // Writes one and two fail and the third succeeds, leaving two poll pauses between them. A
    // failed write uses up one of the allowed sends but gets no listening time.
    QTest::newRow("short writes made again after a poll")
        << 12 << Device([](int, std::int64_t) { return Answer::Accepted; }) << Line([](int n) { return n > 2; })
        << true << 3 << 2 * CommandExchange::POLL_MS;
    // Twelve failed writes have eleven gaps between them. The result is false although this device
    // would accept, because no write went out whole.
    QTest::newRow("short writes to the bound")
        << 12 << Device([](int, std::int64_t) { return Answer::Accepted; }) << Line([](int) { return false; })
        << false << 12 << 11 * CommandExchange::POLL_MS;
}

void CommandExchangeTest::exchange_sendsUntilAnswered() {
    QFETCH(int, maxSends);
    QFETCH(Device, device);
    QFETCH(Line, line);
    QFETCH(bool, accepted);
    QFETCH(int, sends);
    QFETCH(int, listenedAtLeastMs);
    Rig rig;
    QCOMPARE(rig.exchange.exchange(kPayload, 6, maxSends, kListen, rig.port(device, line)), accepted);
    QCOMPARE(rig.frames.size(), sends);
    // Built by the test helpers rather than by the exchange, so a repeat that differed from the
    // first send in any byte would fail.
    const QByteArray frame = tf::frame('C', tf::bytes({0x0D, 0x08, 0x64, 0, 0, 0}));
    for (const QByteArray& f : rig.frames) QCOMPARE(f, frame);
    const std::int64_t took = rig.clock->nowMs() - rig.startMs;
    // Real time can only add to this reading, so it serves for the lower bound; the upper bound
    // needs the stepped time alone.
    QVERIFY2(took >= listenedAtLeastMs, qPrintable(QString::number(took)));
    // No send waits longer than its listening time and one poll.
    QVERIFY2(rig.stepped() <= std::int64_t(sends) * (kListen + CommandExchange::POLL_MS),
             qPrintable(QString::number(rig.stepped())));
}

// 5 s at 1.3 s a send: the fourth send's listening reaches the limit.
void CommandExchangeTest::exchange_timeLimit_endsAtNextPause() {
    Rig rig;
    rig.exchange.limit(5000);
    const std::int64_t start = rig.clock->nowMs();
    QVERIFY(!rig.exchange.exchange(kPayload, 6, 101, kListen,
                                   rig.port([](int, std::int64_t) { return Answer::Pending; })));
    // Sends go out at about 0, 1300, 2600 and 3900 ms. A fifth would be due at about 5200 ms, past
    // the limit.
    QCOMPARE(rig.frames.size(), 4);
    QVERIFY(rig.exchange.aborted());
    QVERIFY(rig.clock->nowMs() - start <= 5000 + CommandExchange::POLL_MS);
    // A new limit clears the old one.
    rig.exchange.limit(0);
    QVERIFY(!rig.exchange.aborted());
    QVERIFY(rig.exchange.exchange(kPayload, 6, 1, kListen, rig.port([](int, std::int64_t) { return Answer::Accepted; })));
}

void CommandExchangeTest::exchange_cancel_endsWithinOnePoll() {
    Rig rig;
    // Cancelled from the device's side while the first send is listened to.
    const Device cancelling = [&rig](int, std::int64_t t) {
        // Runs inside the exchange's own question to the device, so the cancel arrives in
        // mid-listening without a second thread.
        if (t >= 500) rig.exchange.cancel();
        return Answer::Pending;
    };
    QVERIFY(!rig.exchange.exchange(kPayload, 6, 101, kListen, rig.port(cancelling)));
    QCOMPARE(rig.frames.size(), 1);
    // One poll of slack covers reaching the first question at or after 500 ms, the other covers
    // noticing the cancel.
    QVERIFY(rig.stepped() <= 500 + 2 * CommandExchange::POLL_MS);
    QVERIFY(rig.exchange.aborted());
    // The cancel outlasts the exchange it ended: later pauses report failure as well, until it is
    // cleared.
    QVERIFY(!rig.exchange.pause(10));
    QVERIFY(!rig.exchange.pauseRepeatedly(3, 10));
}

void CommandExchangeTest::waitFor_notEndedByCancel() {
    Rig rig;
    rig.exchange.cancel();
    const std::int64_t start = rig.clock->nowMs();
    int asked = 0;
    // The condition turns true on the fifth asking, after four polls. The second wait then runs
    // out its full 120 ms, which gives the sum checked below.
    QVERIFY(rig.exchange.waitFor(300, [&] { return ++asked == 5; }));
    QVERIFY(!rig.exchange.waitFor(120, [] { return false; }));
    QVERIFY(rig.clock->nowMs() - start >= 120 + 4 * CommandExchange::POLL_MS);
}

void CommandExchangeTest::sendOnce_writesTheFrameOnly() {
    Rig rig;
    int asked = 0;
    const auto port = rig.port([&asked](int, std::int64_t) {
        ++asked;
        return Answer::Pending;
    });
    const std::uint8_t start[] = {0x12};
    QVERIFY(rig.exchange.sendOnce(start, 1, port));
    // Spelt out as literal bytes, so this also checks the framing independently of the test
    // helpers.
    QCOMPARE(rig.frames, (QList<QByteArray>{QByteArray::fromHex("53430700121200")}));
    // Neither a question to the device nor a pause may follow the write: sendOnce returns without
    // waiting for an answer.
    QCOMPARE(asked, 0);
    QCOMPARE(rig.stepped(), std::int64_t(0));
}

QTEST_GUILESS_MAIN(CommandExchangeTest)
#include "tst_command_exchange.moc"
