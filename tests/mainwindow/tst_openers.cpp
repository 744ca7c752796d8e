// The device dialogs opened from the window while connected, the outputs around
// the calibration dialog, and driver errors in the openers.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <algorithm>
#include <vector>

#include "window_fixture.h"

using namespace mwtest;

namespace {
// Runs the window's device dialogs against a simulated IMU and checks three things: which dialogs
// opened, which output masks reached the device, and what the status line says afterwards. Each
// test connects a window, installs a ModalDriver whose callback acts on and closes whatever modal
// widget appears, then triggers a menu action. The driver has to be in place before the trigger,
// since a modal dialog would otherwise wait for a user. Most tests then wait until the driver has
// seen something and no modal widget is left, and compare the recorded class names. Silencing or
// unplugging the simulated port produces the failure cases.
constexpr std::uint16_t DEVICE_OUTPUTS = 0x0064;  // quaternion, Euler angles, calibrated field
constexpr int READ_PARAMETERS = 12;
constexpr int SAVE_TO_FLASH = 11;
constexpr int WRITE = 13;
constexpr int PARAM_BAUD = 7;
constexpr int PARAM_OUTPUTS = 9;

// The output masks the device was told to take, in order.
std::vector<std::uint16_t> outputsWritten(imusim::DeviceSim& sim) {
    std::vector<std::uint16_t> masks;
    for (const auto& r : sim.received()) {
        // A matching frame has at least 9 bytes: four of header, command, parameter, two of mask
        // and the checksum. The mask travels low byte first, so 0x64 then 0x01 gives 0x64 | (0x01
        // << 8) = 0x0164.
        const auto& f = r.frame;
        // [start, type, length(2), payload..., checksum]: payload starts at 4.
        if (f.size() > 8 && f[4] == WRITE && f[5] == PARAM_OUTPUTS)
            masks.push_back(static_cast<std::uint16_t>(f[6] | (f[7] << 8)));
    }
    return masks;
}

// Returns an empty string when the dialog has no such label, so callers can poll it on dialogs of
// other kinds without a null check.
QString workText(QWidget* dialog) {
    auto* l = dialog->findChild<QLabel*>(QStringLiteral("label_device_work"));
    return l ? l->text() : QString();
}
}

// QtTest runs the private slots in declaration order and calls a slot's _data partner first to
// fill its table; the test body then runs once per row.
class OpenersTest : public QObject {
    Q_OBJECT
private slots:
    void opener_whileConnected_opensItsDialog_data();
    void opener_whileConnected_opensItsDialog();
    void calibration_switchesOnRawFieldAndPassesPreviousMask();
    void calibration_deviceSilent_warnsAndKeepsOutputs();
    void opener_unpluggedDevice_errorStaysInsideTheWindow_data();
    void opener_unpluggedDevice_errorStaysInsideTheWindow();
    void disconnect_duringDeviceWork_endsQuietly_connectWorks_data();
    void disconnect_duringDeviceWork_endsQuietly_connectWorks();
    void calibrationOpener_keepsOtherDialogsClosedUntilItEnds();
    void calibrationOpener_endingUnderAnotherDialog_opensNothingRestoresOutputs();
};

void OpenersTest::opener_whileConnected_opensItsDialog_data() {
    QTest::addColumn<QString>("actionName");
    // Compared with the class names the ModalDriver records, so each row must spell the dialog's
    // class exactly.
    QTest::addColumn<QString>("dialogClass");
    QTest::newRow("device info") << "actionShowDeviceInfo_2" << "DeviceInfoDialog";
    QTest::newRow("settings") << "actionOpenSettings" << "SettingsDialog";
    QTest::newRow("calibration") << "actionCalibration" << "MagnetoCalibrationDialog";
}

void OpenersTest::opener_whileConnected_opensItsDialog() {
    QFETCH(QString, actionName);
    QFETCH(QString, dialogClass);
    ConnectedWindow c(deviceAt(921600, 100, DEVICE_OUTPUTS));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    MainWindow& w = c.window;

    QWidget* parent = nullptr;
    // The parent is read here, while the dialog still exists; later only the pointer value is
    // compared. Closing goes through a timer so that the dialog runs for a moment first, and with
    // the dialog as its context the timer is dropped if the dialog is destroyed early.
    ModalDriver modal([&](QWidget* dialog) {
        parent = dialog->parentWidget();
        QTimer::singleShot(300, dialog, [dialog] { dialog->close(); });
    });
    action(w, actionName.toLatin1().constData())->trigger();
    // Both halves are needed: the first alone would pass while the dialog is still open, the
    // second alone before it has appeared.
    QVERIFY(waitFor([&] { return !modal.seen().isEmpty() && !QApplication::activeModalWidget(); }, 15000));
    QCOMPARE(modal.seen(), QStringList{dialogClass});
    QCOMPARE(parent, &w);
    // Nothing in the window changes when the dialog returns.
    QVERIFY(status(w).startsWith(QLatin1String("Connected to")));
    QVERIFY(action(w, actionName.toLatin1().constData())->isEnabled());
}

void OpenersTest::calibration_switchesOnRawFieldAndPassesPreviousMask() {
    ConnectedWindow c(deviceAt(921600, 100, DEVICE_OUTPUTS));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    MainWindow& w = c.window;
    SimPort& port = c.port;

    std::uint16_t outputsWhileOpen = 0;
    ModalDriver modal([&](QWidget* dialog) {
        // Sampled as soon as the dialog shows up, which proves the raw field was switched on
        // before the dialog opened and not by something done in it.
        outputsWhileOpen = port->current().outputs;
        // The dialog's Close restores the mask the window handed it.
        auto* close = dialog->findChild<QPushButton*>(QStringLiteral("push_close"));
        QTimer::singleShot(200, dialog, [dialog, close] {
            if (close)
                QTest::mouseClick(close, Qt::LeftButton);
            else
                dialog->close();
        });
    });
    action(w, "actionCalibration")->trigger();
    QVERIFY(waitFor([&] { return !modal.seen().isEmpty() && !QApplication::activeModalWidget(); }, 15000));
    QCOMPARE(modal.seen(), QStringList{"MagnetoCalibrationDialog"});
    // The opener adds its bit to the mask and keeps the rest: 0x0064 | 0x0100 = 0x0164.
    QCOMPARE(outputsWhileOpen, std::uint16_t(DEVICE_OUTPUTS | 0x0100));
    // The restoring write may still be on its way when the dialog has gone, so the old mask is
    // waited for instead of compared at once.
    QVERIFY(waitFor([&] { return port->current().outputs == DEVICE_OUTPUTS; }, 10000));
}

void OpenersTest::calibration_deviceSilent_warnsAndKeepsOutputs() {
    ConnectedWindow c(deviceAt(921600, 100, DEVICE_OUTPUTS));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    MainWindow& w = c.window;
    SimPort& port = c.port;
    // Silenced only after connecting, so the connection succeeds and the opener's own settings
    // read is what goes unanswered.
    port->setNoReply(READ_PARAMETERS, true);

    QString title;
    ModalDriver modal([&](QWidget* widget) {
        title = widget->windowTitle();
        widget->close();
    });
    action(w, "actionCalibration")->trigger();
    QVERIFY(waitFor([&] { return !modal.seen().isEmpty() && !QApplication::activeModalWidget(); }, 15000));
    QCOMPARE(modal.seen(), QStringList{"QMessageBox"});
    QCOMPARE(title, QStringLiteral("Magnetometer Calibration"));
    // Counting the writes catches a mask that was changed and put back, which the comparison of
    // the final outputs below would miss.
    QCOMPARE(port->countCommands(13, 9), 0);  // the output mask was not touched
    QCOMPARE(port->current().outputs, DEVICE_OUTPUTS);
}

void OpenersTest::opener_unpluggedDevice_errorStaysInsideTheWindow_data() {
    QTest::addColumn<QString>("actionName");
    for (const char* name : kDeviceActions) QTest::newRow(name) << QString::fromLatin1(name);
}

void OpenersTest::opener_unpluggedDevice_errorStaysInsideTheWindow() {
    QFETCH(QString, actionName);
    ConnectedWindow c(deviceAt(921600, 100, DEVICE_OUTPUTS));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    MainWindow& w = c.window;
    SimPort& port = c.port;
    // No events are processed between this call and the trigger, apart from what the two calls do
    // themselves; a wait in between could let the window notice the loss and disable the action.
    port->unplug();

    // The opener starts before the window has heard of the loss (which disables
    // it); its commands on the dead line fail, and whatever the dialog makes of
    // it, the failure ends in a box or the dialog, never outside the slot.
    QStringList titles;
    ModalDriver modal([&](QWidget* widget) {
        titles << widget->windowTitle();
        QTimer::singleShot(100, widget, [widget] { widget->close(); });
    });
    action(w, actionName.toLatin1().constData())->trigger();
    QVERIFY(waitFor([&] { return !modal.seen().isEmpty() && !QApplication::activeModalWidget(); }, 15000));
    // The calibration opener talks to the device before the dialog exists: it
    // refuses without the device's settings, or reports the dead line's error.
    if (actionName == QLatin1String("actionCalibration")) {
        // Exactly one box: a single failure must not be reported twice.
        QCOMPARE(titles.size(), 1);
        QVERIFY2(titles[0] == QLatin1String("Magnetometer Calibration") || titles[0] == QLatin1String("Device error"),
                 qPrintable(titles[0]));
    }

    // The window carries on.
    action(w, "actionDisconnect_4")->trigger();
    QCOMPARE(status(w), QStringLiteral("Not connected"));
    QVERIFY(waitFor([&] { return text(w, "label_datarate") == QLatin1String("Receiving 0 Hz"); }, 3000));
}

void OpenersTest::disconnect_duringDeviceWork_endsQuietly_connectWorks_data() {
    QTest::addColumn<QString>("work");
    QTest::addColumn<int>("silentCode");   // the command the device leaves unanswered
    QTest::addColumn<int>("silentParam");
    QTest::addColumn<QString>("busyText");  // the Settings dialog's line while it waits
    // A silentParam of -1 marks a row that is about a command as a whole. The opener rows leave
    // busyText empty because no Settings dialog appears in them.
    QTest::newRow("calibration opener, reading") << "opener" << READ_PARAMETERS << -1 << "";
    QTest::newRow("calibration opener, raw field on") << "opener" << WRITE << PARAM_OUTPUTS << "";
    QTest::newRow("settings, reading") << "read" << READ_PARAMETERS << -1 << "Reading the device's settings";
    QTest::newRow("settings, saving") << "save" << SAVE_TO_FLASH << -1 << "Saving the settings";
    QTest::newRow("settings, baud change") << "baud" << WRITE << PARAM_BAUD << "Changing the baud rate";
}

void OpenersTest::disconnect_duringDeviceWork_endsQuietly_connectWorks() {
    QFETCH(QString, work);
    QFETCH(int, silentCode);
    QFETCH(int, silentParam);
    QFETCH(QString, busyText);
    // Connects at 115200, unlike the other tests, so that picking 230400 in the baud row is a real
    // change.
    ConnectedWindow c(deviceAt(115200, 100, DEVICE_OUTPUTS));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    MainWindow& w = c.window;
    SimPort& port = c.port;
    port->setNoReply(silentParam >= 0 ? silentParam : silentCode, true);

    QString shownAfter;  // the dialog's line once Disconnect has been chosen
    bool dialogSawDisconnect = false;
    ModalDriver modal([&](QWidget* dialog) {
        if (qobject_cast<QInputDialog*>(dialog)) return;  // the port picker, answered by its own driver
        if (dialog->metaObject()->className() != QByteArray("SettingsDialog")) {
            dialog->close();
            return;
        }
        // The "read" row needs no click, as the dialog reads the settings on opening. The other
        // rows wait for that read to finish, seen by the Save button becoming enabled, before they
        // start their own work.
        if (work != QLatin1String("read")) {
            auto* save = dialog->findChild<QPushButton*>(QStringLiteral("push_save"));
            if (!QTest::qWaitFor([&] { return save->isEnabled(); }, 15000)) {
                // Giving up closes the dialog so that the test can go on; shownAfter stays empty
                // and the comparison after the wait then fails.
                dialog->close();
                return;
            }
            if (work == QLatin1String("baud")) {
                auto* baud = dialog->findChild<QComboBox*>(QStringLiteral("comboBox_baud"));
                baud->setCurrentIndex(baud->findText(QStringLiteral("230400")));
            }
            QTest::mouseClick(save, Qt::LeftButton);
        }
        // Disconnect is chosen only once the dialog reports the expected work. If that line never
        // appears, dialogSawDisconnect stays false and the test fails.
        if (QTest::qWaitFor([&] { return workText(dialog).startsWith(busyText); }, 15000)) {
            QTest::qWait(200);
            action(w, "actionDisconnect_4")->trigger();
            dialogSawDisconnect = QTest::qWaitFor([&] { return workText(dialog) == QLatin1String("Cancelled."); }, 10000);
        }
        // Taken before closing, since the label belongs to the dialog.
        shownAfter = workText(dialog);
        dialog->close();
    });
    if (work == QLatin1String("opener")) {
        action(w, "actionCalibration")->trigger();
        // The command must have reached the device before Disconnect is chosen, otherwise the test
        // would cancel an opener that had not yet begun to wait.
        QVERIFY(waitFor([&] { return port->countCommands(silentCode, silentParam) >= 1; }, 10000));
        QTest::qWait(200);
        action(w, "actionDisconnect_4")->trigger();
    } else {
        action(w, "actionOpenSettings")->trigger();
        QVERIFY(waitFor([&] { return !modal.seen().isEmpty() && !QApplication::activeModalWidget(); }, 30000));
        QCOMPARE(shownAfter, QStringLiteral("Cancelled."));
        QVERIFY(dialogSawDisconnect);
    }
    QCOMPARE(status(w), QStringLiteral("Not connected"));
    // Past every bound, the save's too (a request still running would step to its
    // bound at once): nothing is reported late.
    const QStringList before = modal.seen();
    c.clock->setStepping(true);
    QTest::qWait(300);
    c.clock->setStepping(false);
    QCOMPARE(modal.seen(), before);
    // A cancelled opener shows neither its dialog nor an error box, and a cancelled Settings
    // dialog adds no box to itself.
    QCOMPARE(before, work == QLatin1String("opener") ? QStringList{} : QStringList{"SettingsDialog"});

    port->setNoReply(silentParam >= 0 ? silentParam : silentCode, false);
    scanAndConnect(w, port.name());
    QCOMPARE(status(w), QStringLiteral("Connected to %1 @ 115200 baud").arg(port.path()));
    // The one new entry is the port picker that reconnecting goes through; an error box left over
    // from the cancelled work would show up here.
    QCOMPARE(modal.seen(), before + QStringList{"QInputDialog"});
}

void OpenersTest::calibrationOpener_keepsOtherDialogsClosedUntilItEnds() {
    ConnectedWindow c(deviceAt(921600, 100, DEVICE_OUTPUTS));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    MainWindow& w = c.window;
    SimPort& port = c.port;
    // An unanswered read keeps the opener busy for as long as the test needs.
    port->setNoReply(READ_PARAMETERS, true);
    ModalDriver modal([&](QWidget* dialog) { QTimer::singleShot(200, dialog, [dialog] { dialog->close(); }); });
    action(w, "actionCalibration")->trigger();
    QVERIFY(waitFor([&] { return port->countCommands(READ_PARAMETERS) >= 1; }, 10000));
    for (const char* name : kDeviceActions) {
        QVERIFY2(!action(w, name)->isEnabled(), name);
        // Triggering a disabled action has no effect in Qt, so nothing may be recorded from this
        // loop.
        action(w, name)->trigger();
    }
    QTest::qWait(300);
    QCOMPARE(modal.seen(), QStringList{});
    // The device answers again: the opener's next read succeeds, and only its dialog opens.
    port->setNoReply(READ_PARAMETERS, false);
    QVERIFY(waitFor([&] { return !modal.seen().isEmpty() && !QApplication::activeModalWidget(); }, 20000));
    QCOMPARE(modal.seen().first(), QStringLiteral("MagnetoCalibrationDialog"));
    for (const char* name : kDeviceActions) QVERIFY2(action(w, name)->isEnabled(), name);
}

void OpenersTest::calibrationOpener_endingUnderAnotherDialog_opensNothingRestoresOutputs() {
    ConnectedWindow c(deviceAt(921600, 100, DEVICE_OUTPUTS));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    MainWindow& w = c.window;
    SimPort& port = c.port;
    port->setNoReply(READ_PARAMETERS, true);
    // Results are carried out of the callback in these flags, because a failing QVERIFY inside a
    // lambda returns only from the lambda and the test would run on.
    bool rawWasOn = false, rawBackOff = false;
    ModalDriver modal([&](QWidget* dialog) {
        if (dialog->metaObject()->className() != QByteArray("AboutDialog")) {
            dialog->close();
            return;
        }
        // The opener ends while About is open: its raw field goes on, then back off.
        // Told by what the device heard: the raw field can be on too briefly to see.
        port->setNoReply(READ_PARAMETERS, false);
        // The search for the old mask starts at the write that switched the raw field on, so an
        // earlier write of 0x0064 does not count as the restore. Writes of 0x0164 then 0x0064
        // satisfy both calls; 0x0164 alone satisfies only the one with needOff false.
        const auto onThenOff = [&](bool needOff) {
            const std::vector<std::uint16_t> masks = outputsWritten(port.sim());
            const auto on = std::find(masks.begin(), masks.end(), std::uint16_t(DEVICE_OUTPUTS | 0x0100));
            if (on == masks.end()) return false;
            return !needOff || (std::find(on, masks.end(), DEVICE_OUTPUTS) != masks.end() &&
                                port->current().outputs == DEVICE_OUTPUTS);
        };
        // qWaitFor keeps processing events, so the opener can proceed while this callback holds
        // the About dialog open.
        rawWasOn = QTest::qWaitFor([&] { return onThenOff(false); }, 20000);
        rawBackOff = QTest::qWaitFor([&] { return onThenOff(true); }, 20000);
        QTest::qWait(500);
        dialog->close();
    });
    action(w, "actionCalibration")->trigger();
    QVERIFY(waitFor([&] { return port->countCommands(READ_PARAMETERS) >= 1; }, 10000));
    action(w, "actionAboutDialog")->trigger();
    QVERIFY(waitFor([&] { return !modal.seen().isEmpty() && !QApplication::activeModalWidget(); }, 30000));
    QVERIFY(rawWasOn);
    QVERIFY(rawBackOff);
    // Leaves time after About has closed for a calibration dialog that was merely postponed; the
    // list below must still hold About alone.
    QTest::qWait(1000);
    QCOMPARE(modal.seen(), QStringList{"AboutDialog"});
    QCOMPARE(port->current().outputs, DEVICE_OUTPUTS);
    for (const char* name : kDeviceActions) QVERIFY2(action(w, name)->isEnabled(), name);
}

// Supplies main() with an application object for the widgets. The .moc include after it is needed
// because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(OpenersTest)
#include "tst_openers.moc"
