// The window on ROS 2, end to end on loopback: Publish to ROS 2 sends the
// simulated device's values to a subscriber in this process, and Watch ROS 2
// Topic… shows a remote publisher's values in the labels with the device's
// commands off, until Stop Watching or a connection ends it.
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "ros2/ros2_publisher.h"
#include "ros2/ros2_subscriber.h"
#include "session/live_feed.h"
#include "session/live_items.h"
#include "tests/ros2/ros2_support.h"
#include "window_fixture.h"

using namespace mwtest;

namespace {

// Each test holds both ends of the exchange in one process: the window, and a Ros2Subscriber or
// Ros2Publisher with a LiveFeed that the test reads or fills. Both ends use the domain set up by
// initTestCase, which therefore has to run first. Discovery and delivery take their own time, so
// remote effects are polled with waitFor, while effects inside the window are mostly checked right
// after the action. Quaternions are compared as text, in the form the window's labels use.
constexpr std::uint16_t QUATERNION_AND_PRESSURE = 0x000C;
const QString REASON = QStringLiteral("Not available while watching a ROS 2 topic");

ros2::Ros2Options optionsFromEnvironment(const std::string& ns = {}) {
    ros2::Ros2Options o;
    o.ns = ns;
    ros2::domainFromEnvironment(o.domainId, nullptr);
    return o;
}

// Sets the item's presence bit and writes the values from its offset on, leaving items set earlier
// in place. The number of values is not checked, so the caller must pass exactly as many as the
// item has.
void setItem(DecodedFrame& f, LiveItem item, std::initializer_list<float> values) {
    const int id = int(item);
    f.items |= 1u << id;
    int k = DecodedFrame::offsetOf(id);
    for (float v : values) f.values[k++] = v;
}

// Gives an empty string while the newest frame has no quaternion, so a wait on the expected text
// simply goes on until one arrives.
QString newestQuaternion(const LiveFeed& feed) {
    const DecodedFrame f = feed.newest();
    const float* q = itemValues(f, LiveItem::Quaternion);
    return q ? MainWindow::formatValues({q[0], q[1], q[2], q[3]}) : QString();
}

// Chooses `rosTopic` in the watch dialog once discovery lists it.
std::function<void(QWidget*)> chooseTopic(const QString& rosTopic, QStringList* listed) {
    // `listed` is kept as a pointer and written while the dialog is open, so it must outlive the
    // dialog.
    return [rosTopic, listed](QWidget* dialog) {
        // Being a child of the dialog, the timer goes with it, so no tick can reach a destroyed
        // dialog.
        auto* poll = new QTimer(dialog);
        QObject::connect(poll, &QTimer::timeout, dialog, [dialog, rosTopic, listed] {
            auto* list = dialog->findChild<QListWidget*>(QStringLiteral("ros2TopicList"));
            if (!list) return;
            for (int i = 0; i < list->count(); ++i) {
                if (list->item(i)->text() != rosTopic) continue;
                // The rows are copied before OK is clicked, since the click may end the dialog and
                // its list.
                listed->clear();
                for (int j = 0; j < list->count(); ++j) listed->append(list->item(j)->text());
                list->setCurrentRow(i);
                dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
                return;
            }
        });
        poll->start(50);
    };
}

}  // namespace

class Ros2WindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ros2test::useOwnDomain(); }
    void publish_sendsDeviceValues_untilSwitchedOff();
    void watch_showsRemoteValues_withDeviceCommandsOff();
};

void Ros2WindowTest::publish_sendsDeviceValues_untilSwitchedOff() {
    ConnectedWindow c(deviceAt(921600, 100, QUATERNION_AND_PRESSURE));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    MainWindow& w = c.window;
    // -1 stands for not publishing; it is expected again after switching off and after
    // disconnecting.
    QCOMPARE(w.ros2Subscribers(), -1);

    LiveFeed remote;
    ros2::Ros2Subscriber subscriber(remote, optionsFromEnvironment());
    QVERIFY2(subscriber.start(), subscriber.errorText().c_str());
    QAction* publish = action(w, "actionPublishRos2");
    QVERIFY(!publish->isChecked());
    publish->trigger();
    QVERIFY(publish->isChecked());
    QVERIFY(AppSettings::ros2Publishing());

    // These values and 1013.25 are sums of powers of two, which a float holds exactly, so they can
    // be compared without a tolerance.
    c.port->setQuaternionOverride(true, {{0.5f, -0.5f, 0.5f, 0.5f}});
    c.port->setPressure(1013.25f);
    QVERIFY2(waitFor([&] { return newestQuaternion(remote) == QLatin1String("0.5, -0.5, 0.5, 0.5"); }, 20000),
             qPrintable(newestQuaternion(remote)));
    const float* pressure = itemValues(remote.newest(), LiveItem::Pressure);
    QVERIFY(pressure);
    QCOMPARE(*pressure, 1013.25f);
    QVERIFY2(waitFor([&] {
                 return status(w).endsWith(QLatin1String(
                     "; publishing /imu/data, /imu/mag, /imu/pressure to ROS 2, subscribers: 1"));
             }, 10000),
             qPrintable(status(w)));

    publish->trigger();
    QVERIFY(!AppSettings::ros2Publishing());
    // The window drops its count within the trigger; the subscriber learns of it only through
    // discovery, hence the wait that follows.
    QCOMPARE(w.ros2Subscribers(), -1);
    QVERIFY(waitFor([&] { return subscriber.publishers() == 0; }, 10000));
    // waitFor raises shorter bounds to 10000 ms, so this wait may last 10 s, not 5.
    QVERIFY(waitFor([&] { return !status(w).contains(QLatin1String("ROS 2")); }, 5000));

    // On again: publishing follows the connection, and ends with it.
    publish->trigger();
    QVERIFY(waitFor([&] { return subscriber.publishers() == 1; }, 10000));
    action(w, "actionDisconnect_4")->trigger();
    QCOMPARE(w.ros2Subscribers(), -1);
    QVERIFY(publish->isChecked());

    // --ros2 turns it on for the run and leaves what is remembered alone.
    publish->trigger();
    QVERIFY(!AppSettings::ros2Publishing());
    w.publishToRos2ThisRun();
    QVERIFY(publish->isChecked());
    QVERIFY(!AppSettings::ros2Publishing());
    publish->trigger();
    QVERIFY(!AppSettings::ros2Publishing());
}

void Ros2WindowTest::watch_showsRemoteValues_withDeviceCommandsOff() {
    SimPort port(deviceAt(921600, 100, QUATERNION_AND_PRESSURE));
    QVERIFY(port.started());
    // Must come before the window is built, which takes its port source from here. The device
    // stays unconnected until the end of the test.
    usePorts({port.name()}, port.directory());
    MainWindow w;
    w.show();

    // A robot's IMU under its own namespace.
    LiveFeed robot;
    ros2::Ros2Publisher publisher(robot, optionsFromEnvironment("robot"));
    QVERIFY2(publisher.start(), publisher.errorText().c_str());
    QTimer source;
    // The timer fires from this thread's event loop, so frames keep flowing while waitFor spins
    // it. `source` is declared after `robot` and so is destroyed first, which keeps the captured
    // reference valid.
    QObject::connect(&source, &QTimer::timeout, [&robot] {
        DecodedFrame f;
        setItem(f, LiveItem::Quaternion, {0.5f, -0.5f, 0.5f, 0.5f});
        setItem(f, LiveItem::Pressure, {1013.25f});
        robot.push(f);
    });
    source.start(20);

    QStringList listed;
    {
        // The driver has to exist before the trigger, which does not return until the modal dialog
        // is closed.
        ModalDriver driver(chooseTopic(QStringLiteral("/robot/imu/data"), &listed));
        action(w, "actionWatchRos2")->trigger();
    }
    QVERIFY2(listed.contains(QStringLiteral("/robot/imu/data")), qPrintable(listed.join(QLatin1Char(' '))));
    QVERIFY(waitFor([&] { return text(w, "label_quat") == QLatin1String("0.5, -0.5, 0.5, 0.5"); }, 20000));
    QVERIFY(waitFor([&] { return text(w, "label_pressure") == QLatin1String("1013.25"); }, 5000));
    QVERIFY2(waitFor([&] { return status(w) == QLatin1String("Watching /robot/imu/data on ROS 2, publishers: 1"); },
                     10000),
             qPrintable(status(w)));
    QVERIFY2(waitFor([&] { return text(w, "label_link").startsWith(QLatin1String("Link: ROS 2, ")); }, 10000),
             qPrintable(text(w, "label_link")));
    for (const char* name : kDeviceActions) {
        QVERIFY2(!action(w, name)->isEnabled(), name);
        QCOMPARE(action(w, name)->statusTip(), REASON);
    }
    QVERIFY(action(w, "actionStopWatchingRos2")->isEnabled());

    action(w, "actionStopWatchingRos2")->trigger();
    QCOMPARE(status(w), QStringLiteral("Not connected"));
    QVERIFY(!action(w, "actionStopWatchingRos2")->isEnabled());
    QVERIFY(waitFor([&] { return publisher.subscribers() == 0; }, 10000));
    // Only the reason is checked to be gone, not that the actions are enabled: no device is
    // connected at this point.
    for (const char* name : kDeviceActions) QVERIFY(action(w, name)->statusTip().isEmpty());

    // Connecting to a device ends a watch too.
    QVERIFY(w.watchRos2Topic(QStringLiteral("rt/robot/imu/data")));
    QVERIFY(waitFor([&] { return publisher.subscribers() == 1; }, 10000));
    scanAndConnect(w, port.name());
    QVERIFY2(status(w).startsWith(QLatin1String("Connected to")), qPrintable(status(w)));
    QVERIFY(!action(w, "actionStopWatchingRos2")->isEnabled());
    QVERIFY(waitFor([&] { return publisher.subscribers() == 0; }, 10000));
    for (const char* name : kDeviceActions) QVERIFY2(action(w, name)->isEnabled(), name);
}

QTEST_MAIN(Ros2WindowTest)
#include "tst_ros2.moc"
