// The device dialogs opened from the window while connected, the outputs around
// the calibration dialog, and driver errors in the openers.
#include <QPushButton>
#include <QtTest>

#include "window_fixture.h"

using namespace mwtest;

namespace {
constexpr std::uint16_t DEVICE_OUTPUTS = 0x0064;  // quaternion, Euler angles, calibrated field
constexpr int READ_PARAMETERS = 12;
}

class OpenersTest : public QObject {
    Q_OBJECT
private slots:
    void opener_whileConnected_opensItsDialog_data();
    void opener_whileConnected_opensItsDialog();
    void calibration_switchesOnRawFieldAndPassesPreviousMask();
    void calibration_deviceSilent_warnsAndKeepsOutputs();
    void opener_unpluggedDevice_errorStaysInsideTheWindow_data();
    void opener_unpluggedDevice_errorStaysInsideTheWindow();
};

void OpenersTest::opener_whileConnected_opensItsDialog_data() {
    QTest::addColumn<QString>("actionName");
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
    ModalDriver modal([&](QWidget* dialog) {
        parent = dialog->parentWidget();
        QTimer::singleShot(300, dialog, [dialog] { dialog->close(); });
    });
    action(w, actionName.toLatin1().constData())->trigger();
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
    QCOMPARE(outputsWhileOpen, std::uint16_t(DEVICE_OUTPUTS | 0x0100));
    QVERIFY(waitFor([&] { return port->current().outputs == DEVICE_OUTPUTS; }, 10000));
}

void OpenersTest::calibration_deviceSilent_warnsAndKeepsOutputs() {
    ConnectedWindow c(deviceAt(921600, 100, DEVICE_OUTPUTS));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    MainWindow& w = c.window;
    SimPort& port = c.port;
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
        QCOMPARE(titles.size(), 1);
        QVERIFY2(titles[0] == QLatin1String("Magnetometer Calibration") || titles[0] == QLatin1String("Device error"),
                 qPrintable(titles[0]));
    }

    // The window carries on.
    action(w, "actionDisconnect_4")->trigger();
    QCOMPARE(status(w), QStringLiteral("Not connected"));
    QVERIFY(waitFor([&] { return text(w, "label_datarate") == QLatin1String("Receiving 0 Hz"); }, 3000));
}

QTEST_MAIN(OpenersTest)
#include "tst_openers.moc"
