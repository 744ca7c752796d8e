// The window when the device's cable is pulled, put back, or the device stops
// sending: what the status line says, what stays on show, what is asked of the
// device when it comes back.

#include <QLabel>
#include <QCheckBox>
#include <QPushButton>
#include <QtTest>

#include "session/device_session.h"
#include "session/live_feed.h"
#include "window_fixture.h"

using namespace mwtest;

namespace {

// Bits 2, 5 and 6. The Euler bit is 5, the one the last test expects to be cleared.
constexpr std::uint16_t OUTPUTS = 0x0064;  // quaternion, Euler angles, magnetic field
// Not part of OUTPUTS, so finding it set in the device's mask means a dialog put it there.
constexpr std::uint16_t RAW_FIELD = 1u << 8;

// A missing label and an empty one both give an empty string, so a caller that must tell them
// apart looks for the label itself first.
QString panelText(QWidget* dialog) {
    auto* l = dialog->findChild<QLabel*>(QStringLiteral("label_device_work"));
    return l ? l->text() : QString();
}

// No command gets an answer: whatever a dialog asks next waits.
void stopAnswering(imusim::DeviceSim& sim) {
    for (int code : {10, 11, 12, 18, 19, 20, 21}) sim.setNoReply(code, true);
    for (int param : {7, 8, 9, 15, 23}) sim.setNoReply(param, true);
}

// The texts keep the order of kValueLabels, so two snapshots can be compared entry by entry.
QStringList valueTexts(MainWindow& w) {
    QStringList out;
    for (const char* name : kValueLabels) out << text(w, name);
    return out;
}

// A value counts as stale when its label is disabled. One enabled label is enough for false, so
// with a mix of both states this and valuesFresh() are both false; neither is the negation of the
// other.
bool valuesStale(MainWindow& w) {
    for (const char* name : kValueLabels)
        if (label(w, name)->isEnabled()) return false;
    return true;
}

bool valuesFresh(MainWindow& w) {
    for (const char* name : kValueLabels)
        if (!label(w, name)->isEnabled()) return false;
    return true;
}

// True as soon as one action is enabled. The negated checks are therefore the strong ones: they
// prove that every device action is disabled.
bool deviceActionsEnabled(MainWindow& w) {
    for (const char* name : kDeviceActions)
        if (action(w, name)->isEnabled()) return true;
    return false;
}

DeviceSession* sessionOf(MainWindow& w) { return w.findChild<DeviceSession*>(); }

// Tests compare the status line with this whole text, so a connection at another speed or on
// another path does not pass as the expected one.
QString connectedText(const SimPort& port, int baud) {
    return QStringLiteral("Connected to %1 @ %2 baud").arg(port.path()).arg(baud);
}

}  // namespace

// Four rate ticks a second: a tick still comes and goes within the waits below,
// and the counts between two pauses add up in a second, not in four.
constexpr int RATE_WINDOW_MS = 250;

class ReconnectTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { MainWindow::setTiming({RATE_WINDOW_MS, 0}); }
    void unplug_whileStreaming_saysDisconnectedAndStopsReading();
    void replug_samePath_streamsAgainAtTheSameSpeedWithoutProbe_data();
    void replug_samePath_streamsAgainAtTheSameSpeedWithoutProbe();
    void replug_afterDisconnect_nothingHappens();
    void unplug_whileDialogWaits_endsWithMessageAndKeepsMask_data();
    void unplug_whileDialogWaits_endsWithMessageAndKeepsMask();
    void silence_threeSeconds_statusAndStaleMarkingFollow();
    void silence_bytesWithoutFrames_isNotSilence();
    void outputSwitchedOff_valueShowsNone();
};

void ReconnectTest::unplug_whileStreaming_saysDisconnectedAndStopsReading() {
    ConnectedWindow c(deviceAt(921600, 1000, OUTPUTS));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    MainWindow& w = c.window;
    // Real values have to be on show before the cable is pulled, or the later check that they stay
    // would have nothing to prove.
    QVERIFY(waitFor([&] { return text(w, "label_quat") != QLatin1String("None"); }, 5000));
    QVERIFY(deviceActionsEnabled(w));

    c.port->unplug();
    QVERIFY(waitFor([&] { return status(w) == QLatin1String("Device disconnected"); }, 1000));
    QVERIFY(!deviceActionsEnabled(w));
    QCOMPARE(text(w, "label_datarate"), QStringLiteral("Receiving 0 Hz"));

    // Counted only after the disconnection is reported. An unchanged count 1.5 s later means no
    // read has completed since, so the window is not spinning on a dead port.
    const std::uint64_t reads = sessionOf(w)->readCompletions();
    QTest::qWait(1500);
    QCOMPARE(sessionOf(w)->readCompletions(), reads);
    // A rate tick came and went: the status line and the last values the device
    // sent stay.
    QCOMPARE(status(w), QStringLiteral("Device disconnected"));
    QCOMPARE(text(w, "label_datarate"), QStringLiteral("Receiving 0 Hz"));
    const QStringList kept = valueTexts(w);
    // Equal snapshots alone would also pass if all values had been cleared to "None"; this rules
    // that out for the first label.
    QVERIFY(kept[0] != QLatin1String("None"));
    QTest::qWait(1200);
    QCOMPARE(valueTexts(w), kept);
    QCOMPARE(text(w, "label_datarate"), QStringLiteral("Receiving 0 Hz"));
}

void ReconnectTest::replug_samePath_streamsAgainAtTheSameSpeedWithoutProbe_data() {
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("rate");
    QTest::newRow("921600 baud, 1000 Hz") << 921600 << 1000;
    // The fourth candidate of the probe: a probe would try three rates first.
    QTest::newRow("115200 baud, 100 Hz") << 115200 << 100;
}

void ReconnectTest::replug_samePath_streamsAgainAtTheSameSpeedWithoutProbe() {
    QFETCH(int, baud);
    QFETCH(int, rate);
    ConnectedWindow c(deviceAt(static_cast<std::uint32_t>(baud), static_cast<std::uint16_t>(rate), OUTPUTS));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    MainWindow& w = c.window;
    QVERIFY(waitFor([&] { return text(w, "label_quat") != QLatin1String("None"); }, 5000));
    c.port->unplug();
    QVERIFY(waitFor([&] { return status(w) == QLatin1String("Device disconnected"); }, 1000));
    const QString lastShown = text(w, "label_quat");

    StatusRecorder statuses(w);
    QVERIFY(c.port.replug());
    QVERIFY(waitFor([&] { return status(w) == connectedText(c.port, baud); }, 4000));
    QVERIFY2(statuses.matching(QStringLiteral("Reconnecting to ")) ==
                 QStringList{QStringLiteral("Reconnecting to %1…").arg(c.port.path())},
             qPrintable(statuses.texts().join(" | ")));
    QVERIFY2(statuses.matching(QStringLiteral("Trying")).isEmpty(), qPrintable(statuses.texts().join(" | ")));
    QVERIFY(deviceActionsEnabled(w));
    // Until new values come the old ones stay; then the stream goes on.
    QVERIFY(waitFor([&] { return text(w, "label_quat") != lastShown; }, 3000));
    // And every frame the device sends is counted: between two pauses of its
    // stream, the window's ticks add up to the frames it sent.
    RateTicks ticks(w);
    const std::uint64_t sent = streamBetweenPauses(c.port.sim(), ticks, OUTPUTS, 1);
    QVERIFY(sent > 0);
    QCOMPARE(std::uint64_t(ticks.total()), sent);
    QCOMPARE(c.port->hostBaud(), static_cast<std::uint32_t>(baud));
    for (const auto& heard : c.port->received()) QCOMPARE(heard.hostBaud, static_cast<std::uint32_t>(baud));
}

void ReconnectTest::replug_afterDisconnect_nothingHappens() {
    ConnectedWindow c(deviceAt(115200, 100, OUTPUTS));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    MainWindow& w = c.window;
    c.port->unplug();
    QVERIFY(waitFor([&] { return status(w) == QLatin1String("Device disconnected"); }, 1000));
    // Disconnecting by hand while the cable is out withdraws the wish to reconnect; the status
    // must change at once, without waiting.
    action(w, "actionDisconnect_4")->trigger();
    QCOMPARE(status(w), QStringLiteral("Not connected"));

    StatusRecorder statuses(w);
    QVERIFY(c.port.replug());
    // Several checks of the watcher would have passed by now.
    QTest::qWait(3000);
    // The single entry is the text already showing when the recorder started. Even a brief
    // reconnecting message would add another.
    QCOMPARE(statuses.texts(), QStringList{QStringLiteral("Not connected")});
    QVERIFY(c.port->received().empty());
    QVERIFY(!deviceActionsEnabled(w));
}

void ReconnectTest::unplug_whileDialogWaits_endsWithMessageAndKeepsMask_data() {
    QTest::addColumn<QString>("actionName");
    QTest::addColumn<QString>("button");  // what starts the wait inside the dialog; empty: opening it
    QTest::newRow("settings, saving") << "actionOpenSettings" << "push_save";
    // This dialog starts reading as it opens, so there is no button to press and the device has to
    // be mute beforehand.
    QTest::newRow("device info, reading") << "actionShowDeviceInfo_2" << "";
    QTest::newRow("calibration, loading the recording") << "actionCalibration" << "pushButton";
}

void ReconnectTest::unplug_whileDialogWaits_endsWithMessageAndKeepsMask() {
    QFETCH(QString, actionName);
    QFETCH(QString, button);
    ConnectedWindow c(deviceAt(115200, 100, OUTPUTS));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    MainWindow& w = c.window;
    // The other rows need answers while the dialog opens, or their button might not become
    // enabled; they silence the device just before the click.
    if (button.isEmpty()) stopAnswering(c.port.sim());

    // Filled in by the handlers and checked once the dialog is gone. A step that times out leaves
    // its string empty, so the failure shows up in the checks below; a QVERIFY inside a lambda
    // would only leave that lambda.
    QString waited, said;
    QStringList others;
    ModalDriver modal([&](QWidget* dialog) {
        // A modal widget without the work label is not the dialog under test. Its title is kept
        // for the failure message and it is closed, so that it cannot block the run.
        if (!dialog->findChild<QLabel*>(QStringLiteral("label_device_work"))) {
            others << dialog->windowTitle();
            dialog->close();
            return;
        }
        // The long waits run from the event loop, after the driver's handler has returned. With
        // the dialog as context, the call is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, dialog, [&, dialog] {
            if (!button.isEmpty()) {
                auto* push = dialog->findChild<QPushButton*>(button);
                if (!push || !QTest::qWaitFor([push] { return push->isEnabled(); }, 15000)) {
                    dialog->close();
                    return;
                }
                // The opener has set the raw field by now; from here nothing is answered.
                stopAnswering(c.port.sim());
                QTest::mouseClick(push, Qt::LeftButton);
            }
            // The label is empty until the dialog has something to wait for, so the cable is
            // pulled only once a wait is really under way.
            if (!QTest::qWaitFor([&] { return !panelText(dialog).isEmpty(); }, 10000)) {
                dialog->close();
                return;
            }
            waited = panelText(dialog);
            c.port->unplug();
            if (QTest::qWaitFor([&] { return panelText(dialog) == QLatin1String("The device was disconnected."); },
                                10000))
                said = panelText(dialog);
            dialog->close();
        });
    });
    action(w, actionName.toLatin1().constData())->trigger();
    // Needs both conditions: without the first, the wait could end before any dialog had appeared.
    QVERIFY(waitFor([&] { return !modal.seen().isEmpty() && !QApplication::activeModalWidget(); }, 30000));
    QVERIFY2(!waited.isEmpty(), "the dialog never waited on the device");
    QCOMPARE(said, QStringLiteral("The device was disconnected."));
    QVERIFY2(others.isEmpty(), qPrintable(others.join(", ")));
    QCOMPARE(status(w), QStringLiteral("Device disconnected"));

    // The device comes back with what it had in force when pulled; the window
    // leaves it with the operator's selection, without the calibration's raw field.
    QVERIFY(c.port.replug());
    QVERIFY(waitFor([&] { return status(w) == connectedText(c.port, 115200); }, 4000));
    // Compares the whole mask, so a lost output fails just as an extra one does. It is polled
    // because the mask may be put right only after the status already says connected.
    QVERIFY(waitFor([&] { return c.port->current().outputs == OUTPUTS; }, 5000));
    // For the calibration row a matching mask is not enough; the port must also have counted at
    // least one such command.
    if (actionName == QLatin1String("actionCalibration")) QVERIFY(c.port->countCommands(13, 9) >= 1);
    QVERIFY(!(c.port->current().outputs & RAW_FIELD));
}

void ReconnectTest::silence_threeSeconds_statusAndStaleMarkingFollow() {
    ConnectedWindow c(deviceAt(115200, 100, OUTPUTS));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    MainWindow& w = c.window;
    QVERIFY(waitFor([&] { return text(w, "label_quat") != QLatin1String("None"); }, 5000));
    QVERIFY(valuesFresh(w));

    StatusRecorder statuses(w);
    // The device stops sending on its own; the window never asked for it.
    c.port->setOutputs(0);
    QVERIFY(waitFor([&] { return status(w).startsWith(QLatin1String("No data from the device for ")); }, 4000));
    // Values are already marked stale when the first silence message shows, not only at three
    // seconds.
    QVERIFY(valuesStale(w));
    QVERIFY(waitFor([&] { return status(w) == QLatin1String("No data from the device for 3 s"); }, 4000));
    QVERIFY(valuesStale(w));
    // Silence is not a disconnection: the port is still there, so the device actions stay
    // available, unlike after an unplug.
    QVERIFY(deviceActionsEnabled(w));

    c.port->setOutputs(OUTPUTS);
    QVERIFY(waitFor([&] { return status(w) == connectedText(c.port, 115200); }, 3000));
    QVERIFY(valuesFresh(w));
    const QStringList silent = statuses.matching(QStringLiteral("No data from the device for "));
    // Two or more different moments of silence must have been reported, which shows the seconds
    // being counted up and not one fixed message.
    QVERIFY2(silent.size() >= 2,
             qPrintable(statuses.texts().join(" | ")));
}

// Silence is the line falling quiet, not frames failing to decode: while every
// frame arrives damaged the device still sends, and the window says so only
// once the bytes stop too.
void ReconnectTest::silence_bytesWithoutFrames_isNotSilence() {
    ConnectedWindow c(deviceAt(115200, 100, OUTPUTS));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    MainWindow& w = c.window;
    QVERIFY(waitFor([&] { return text(w, "label_quat") != QLatin1String("None"); }, 5000));
    const LiveFeed& feed = sessionOf(w)->feed();

    StatusRecorder statuses(w);
    imusim::Faults damaged;
    damaged.corruptFraction = 1.0;
    c.port->setFaults(damaged);
    // Frames sent whole before the fault may still be on the line.
    const std::uint64_t corruptedFirst = c.port->dataFramesCorrupted();
    QVERIFY(waitFor([&] { return c.port->dataFramesCorrupted() >= corruptedFirst + 20; }, 5000));
    const std::uint64_t decoded = feed.sequence();
    const std::uint64_t bytes = feed.counts().bytes;
    // Longer than the silence bound, counted in what the device sent.
    const std::uint64_t corrupted = c.port->dataFramesCorrupted();
    QVERIFY(waitFor([&] { return c.port->dataFramesCorrupted() >= corrupted + 300; }, 30000));
    QCOMPARE(feed.sequence(), decoded);  // not one frame passed
    QVERIFY(feed.counts().bytes > bytes);
    QVERIFY2(statuses.matching(QStringLiteral("No data from the device for ")).isEmpty(),
             qPrintable(statuses.texts().join(" | ")));
    QCOMPARE(status(w), connectedText(c.port, 115200));
    QVERIFY(valuesFresh(w));

    c.port->setOutputs(0);
    QVERIFY(waitFor([&] { return status(w).startsWith(QLatin1String("No data from the device for ")); }, 6000));
    QVERIFY(valuesStale(w));
}

void ReconnectTest::outputSwitchedOff_valueShowsNone() {
    ConnectedWindow c(deviceAt(115200, 100, OUTPUTS));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    MainWindow& w = c.window;
    QVERIFY(waitFor([&] { return text(w, "label_euler") != QLatin1String("None"); }, 5000));

    ModalDriver modal([&](QWidget* dialog) {
        auto* euler = dialog->findChild<QCheckBox*>(QStringLiteral("check_euler"));
        auto* save = dialog->findChild<QPushButton*>(QStringLiteral("push_save"));
        if (!euler || !save) {
            dialog->close();
            return;
        }
        // Deferred so that the handler returns before the wait for the save button, which may take
        // up to 15 s.
        QTimer::singleShot(0, dialog, [euler, save] {
            if (!QTest::qWaitFor([save] { return save->isEnabled(); }, 15000)) return;
            euler->setChecked(false);
            QTest::mouseClick(save, Qt::LeftButton);
        });
    });
    action(w, "actionOpenSettings")->trigger();
    QVERIFY(waitFor([&] { return !modal.seen().isEmpty() && !QApplication::activeModalWidget(); }, 30000));
    // 0x0064 without bit 5 (0x0020) leaves 0x0044: the Euler output is off and the other two are
    // untouched.
    QVERIFY(waitFor([&] { return c.port->current().outputs == (OUTPUTS & ~(1u << 5)); }, 5000));
    QCOMPARE(text(w, "label_euler"), QStringLiteral("None"));
    // The others go on.
    const QString quat = text(w, "label_quat");
    // A new quaternion proves that frames have arrived since the change, so the check after it
    // shows they do not bring the old Euler text back.
    QVERIFY(waitFor([&] { return text(w, "label_quat") != quat; }, 3000));
    QCOMPARE(text(w, "label_euler"), QStringLiteral("None"));
}

QTEST_MAIN(ReconnectTest)
#include "tst_reconnect.moc"
