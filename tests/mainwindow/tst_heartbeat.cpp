// The window keeps answering while a dialog waits for a device that is slow or
// silent: a 20 ms heartbeat keeps beating in every one of these scenarios (the
// probe and a change of speed are in tst_heartbeat_link.cpp).

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "heartbeat_bound.h"
#include "testsupport/heartbeat.h"
#include "window_fixture.h"

using namespace mwtest;

namespace {

// Serves both as the key that mutes the reply and as the code whose received commands are counted,
// so each test silences exactly what it then counts.
constexpr int READ_PARAMETERS = 12;

// Every command the device knows, by the keys of the fault knobs.
void silence(imusim::DeviceSim& sim) {
    // Commands and parameters share one set of keys. Command 13, which carries a parameter number,
    // is not listed here; the parameters in the next loop are muted by their own numbers instead.
    for (int code : {10, 11, 12, 18, 19, 20, 21}) sim.setNoReply(code, true);
    for (int param : {7, 8, 9, 15, 23}) sim.setNoReply(param, true);
}

// A dialog without the label gives an empty string, so a wait on the text runs into its timeout
// instead of dereferencing null.
QString panelText(QWidget* dialog) {
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("label_device_work"));
    return label ? label->text() : QString();
}

}  // namespace

// Each test connects first and only then sets up the device's behaviour, because connecting needs
// its answers. The heartbeat is created idle, started inside the open dialog and stopped before
// the results are taken, so window setup and teardown are not measured. The steps inside a dialog
// are queued with timers from the ModalDriver callback and leave their findings in locals, which
// are checked after the dialog has gone.
class HeartbeatTest : public QObject {
    Q_OBJECT
private slots:
    void settings_deviceAnswersNoReads_staysLive();
    void settings_saveAgainstSilentWrites_staysLive();
    void deviceInfo_silentDeviceTenSeconds_staysLive();
    void calibration_openStartStopLoadClose_staysLive();
};

void HeartbeatTest::settings_deviceAnswersNoReads_staysLive() {
    // A 10 Hz stream with outputs 0x0064: quaternion 0x0004, Euler angles 0x0020 and field 0x0040.
    ConnectedWindow c(deviceAt(115200, 10, 0x0064));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    c.port->setNoReply(READ_PARAMETERS, true);
    // The counts checked at the end should cover the dialog alone, not what connecting sent.
    c.port->clearReceived();
    // Both start at the opposite of what is expected, so a driver step that returns early cannot
    // pass the checks below.
    bool saveEnabled = true, factoryEnabled = false;
    QString said;
    Heartbeat beat(false);
    ModalDriver modal([&](QWidget* dialog) {
        // The dialog pointer is captured by value because the callback's parameter is gone when
        // the timer fires; the captured locals outlive the dialog. As the timer's context, the
        // dialog also cancels the step if it is destroyed first.
        QTimer::singleShot(0, dialog, [&, dialog] {
            if (!QTest::qWaitForWindowExposed(dialog)) return;
            QTest::qWait(200);  // the first paint
            beat.start();
            if (!QTest::qWaitFor([&] { return panelText(dialog).startsWith("Could not"); }, 15000)) return;
            beat.stop();
            said = panelText(dialog);
            saveEnabled = dialog->findChild<QPushButton*>("push_save")->isEnabled();
            factoryEnabled = dialog->findChild<QPushButton*>("push_factory")->isEnabled();
            // A click on the disabled Save writes nothing.
            QTest::mouseClick(dialog->findChild<QPushButton*>("push_save"), Qt::LeftButton);
            dialog->close();
        });
    });
    action(c.window, "actionOpenSettings")->trigger();
    QVERIFY(waitFor([&] { return !modal.seen().isEmpty() && !QApplication::activeModalWidget(); }, 20000));
    QCOMPARE(said, QStringLiteral("Could not read the device's settings."));
    QVERIFY(!saveEnabled);
    QVERIFY(factoryEnabled);
    QVERIFY2(beat.worstLateMs() <= MAX_LATE_MS,
             qPrintable(QStringLiteral("%1 ms late, %2 ms in").arg(beat.worstLateMs()).arg(beat.worstAt)));
    // Neither a parameter write nor command 11 may follow from settings that were never read.
    for (int param : {7, 8, 9}) QCOMPARE(c.port->countCommands(13, param), 0);
    QCOMPARE(c.port->countCommands(11), 0);
    QVERIFY(c.port->countCommands(READ_PARAMETERS) >= 1);
}

void HeartbeatTest::settings_saveAgainstSilentWrites_staysLive() {
    ConnectedWindow c(deviceAt(115200, 100, 0x0064));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    c.port->setNoReply(8, true);  // the data rate is never echoed
    QStringList boxes;
    Heartbeat beat(false);
    // Runs once per modal widget: first for the settings dialog, which takes the lower half, then
    // for the message box raised by the failed write.
    ModalDriver modal([&](QWidget* widget) {
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            beat.stop();
            boxes << box->text();
            box->close();
            // The dialog is modal again under the box; close it next.
            QTimer::singleShot(0, [] {
                // Looked up when the timer fires, not now: during this callback the box itself may
                // still be the active modal widget.
                if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
            });
            return;
        }
        auto* save = widget->findChild<QPushButton*>(QStringLiteral("push_save"));
        auto* rate = widget->findChild<QComboBox*>(QStringLiteral("comboBox_quaternion_rate"));
        QTimer::singleShot(0, widget, [save, rate, widget, &beat] {
            if (!QTest::qWaitForWindowExposed(widget)) return;
            beat.start();
            // Save becomes enabled once the settings have been read; a rate chosen earlier could
            // be overwritten by that read.
            if (!QTest::qWaitFor([save] { return save->isEnabled(); }, 10000)) return;
            // The device starts at 100 Hz, so 200 Hz is a real change.
            rate->setCurrentIndex(rate->findText(QStringLiteral("200 Hz")));  // only a changed rate is written
            QTest::mouseClick(save, Qt::LeftButton);
        });
    });
    action(c.window, "actionOpenSettings")->trigger();
    QVERIFY(waitFor([&] { return !boxes.isEmpty() && !QApplication::activeModalWidget(); }, 30000));
    // Comparing the whole list also proves that the failure is reported just once.
    QCOMPARE(boxes, QStringList{"Failed to set Data Rate."});
    QVERIFY2(beat.worstLateMs() <= MAX_LATE_MS,
             qPrintable(QStringLiteral("%1 ms late, %2 ms in").arg(beat.worstLateMs()).arg(beat.worstAt)));
    // One failed write ends the save before command 11 goes out.
    QCOMPARE(c.port->countCommands(11), 0);
}

void HeartbeatTest::deviceInfo_silentDeviceTenSeconds_staysLive() {
    ConnectedWindow c(deviceAt(115200, 100, 0x0064));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    silence(c.port.sim());
    QString said;
    QElapsedTimer closing;
    qint64 closeMs = -1;
    Heartbeat beat(false);
    ModalDriver modal([&](QWidget* dialog) {
        QTimer::singleShot(0, dialog, [&, dialog] {
            if (QTest::qWaitForWindowExposed(dialog)) beat.start();
        });
        QTimer::singleShot(10000, dialog, [&, dialog] {
            beat.stop();
            said = panelText(dialog);
            // Started just before the click and read as soon as trigger() returns, so the span is
            // the time closing takes. This relies on trigger() blocking until the dialog has
            // ended.
            closing.start();
            QTest::mouseClick(dialog->findChild<QPushButton*>("push_close"), Qt::LeftButton);
        });
    });
    // Taken after connecting, so that reads sent by then are subtracted from the total.
    const int readsBefore = c.port->countCommands(READ_PARAMETERS);
    action(c.window, "actionShowDeviceInfo_2")->trigger();
    closeMs = closing.elapsed();
    QCOMPARE(modal.seen(), QStringList{"DeviceInfoDialog"});
    QCOMPARE(said, QStringLiteral("The device is not answering."));
    QVERIFY2(beat.worstLateMs() <= MAX_LATE_MS,
             qPrintable(QStringLiteral("%1 ms late, %2 ms in").arg(beat.worstLateMs()).arg(beat.worstAt)));
    // Close acted at once, without waiting for the read in progress.
    QVERIFY2(closeMs >= 0 && closeMs <= MAX_LATE_MS, qPrintable(QString::number(closeMs)));
    // Reads one after the other, each bounded at 3 s and followed by a pause: in 10 s
    // far fewer read frames than the 101-attempt read would send back to back.
    const int reads = c.port->countCommands(READ_PARAMETERS) - readsBefore;
    // A first read given up after 3 s leaves time for another within the 10 s, so two show that
    // the dialog keeps trying.
    QVERIFY2(reads >= 2, qPrintable(QString::number(reads)));
}

void HeartbeatTest::calibration_openStartStopLoadClose_staysLive() {
    ConnectedWindow c(deviceAt(115200, 10, 0x0064));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    std::vector<std::array<float, 3>> recorded;
    // Sample i is (i, -i, 2i), for example (2, -2, 4) for i = 2. The count of 60 comes back in the
    // log line checked below.
    for (int i = 0; i < 60; ++i) recorded.push_back({float(i), float(-i), float(2 * i)});
    c.port->setRecordedSamples(recorded);
    QStringList log;
    Heartbeat beat(false);
    ModalDriver modal([&](QWidget* dialog) {
        QTimer::singleShot(0, dialog, [&, dialog] {
            if (!QTest::qWaitForWindowExposed(dialog)) return;
            auto press = [dialog](const char* name) {
                QTest::mouseClick(dialog->findChild<QPushButton*>(name), Qt::LeftButton);
            };
            // Start and Stop fit the live samples on this thread (no device work);
            // the heartbeat covers the device's part: the download and the restores.
            press("push_start_calib");
            QTest::qWait(500);
            press("push_stop_calib");
            QTest::qWait(300);
            beat.start();
            press("pushButton");
            auto* text = dialog->findChild<QPlainTextEdit*>("plainTextEdit");
            // A timeout only warns, so the heartbeat is still stopped and the dialog closed; the
            // missing log line then fails the test.
            if (!QTest::qWaitFor([text] { return text->toPlainText().contains("Data load successful"); }, 30000))
                qWarning("no load");
            // Split into lines because the list's contains() matches a whole entry, so the check
            // below needs the exact line and not a part of one.
            log = text->toPlainText().split('\n');
            beat.stop();
            press("push_close");
        });
    });
    action(c.window, "actionCalibration")->trigger();
    QVERIFY(waitFor([&] { return !modal.seen().isEmpty() && !QApplication::activeModalWidget(); }, 40000));
    QCOMPARE(modal.seen(), QStringList{"MagnetoCalibrationDialog"});
    QVERIFY2(log.contains("Data load successful from device: 60 points"), qPrintable(log.join(" | ")));
    // The outputs must return to the value the device started with. This is polled because the
    // restore may finish after the dialog has closed.
    QVERIFY(waitFor([&] { return c.port->current().outputs == 0x0064; }, 10000));
    QVERIFY2(beat.worstLateMs() <= MAX_LATE_MS,
             qPrintable(QStringLiteral("%1 ms late, %2 ms in").arg(beat.worstLateMs()).arg(beat.worstAt)));
}

QTEST_MAIN(HeartbeatTest)
#include "tst_heartbeat.moc"
