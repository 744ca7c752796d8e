// The window keeps answering while the probe listens at silent rates and while a
// change of speed waits for the device to follow (or not): a 20 ms heartbeat
// keeps beating throughout.

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "heartbeat_bound.h"
#include "testsupport/heartbeat.h"
#include "window_fixture.h"

using namespace mwtest;

// Notices end after three seconds here: the status line is seen to go back to
// the connection without waiting ten.
constexpr int NOTICE_MS = 3000;

class HeartbeatLinkTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { MainWindow::setTiming({0, NOTICE_MS, 0}); }
    void connectProbe_staysLive();
    void baudChange_succeedsAndFails_staysLive_data();
    void baudChange_succeedsAndFails_staysLive();
};

void HeartbeatLinkTest::connectProbe_staysLive() {
    // The fifth candidate: the probe listens at four silent rates first.
    SimPort port(deviceAt(57600));
    QVERIFY(port.started());
    usePorts({port.name()}, port.directory());
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    Heartbeat beat;
    scanAndConnect(w, port.name());
    QVERIFY(waitForProbe(w));
    QCOMPARE(status(w), QStringLiteral("Connected to %1 @ 57600 baud").arg(port.path()));
    QVERIFY2(beat.worstLateMs() <= MAX_LATE_MS,
             qPrintable(QStringLiteral("%1 ms late, %2 ms in").arg(beat.worstLateMs()).arg(beat.worstAt)));
}

void HeartbeatLinkTest::baudChange_succeedsAndFails_staysLive_data() {
    QTest::addColumn<bool>("follows");
    QTest::newRow("device follows") << true;
    QTest::newRow("device ignores the change") << false;
}

void HeartbeatLinkTest::baudChange_succeedsAndFails_staysLive() {
    QFETCH(bool, follows);
    ConnectedWindow c(deviceAt(115200, 100, 0x0064));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    if (!follows) c.port->setNoReply(7, true);
    QStringList boxes;
    Heartbeat beat(false);
    ModalDriver modal([&](QWidget* widget) {
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            beat.stop();
            boxes << box->text();
            // After a failure the dialog stays, modal again under the box: close it
            // next. After the report of a save it closes by itself.
            const bool failure = box->icon() != QMessageBox::Information;
            box->close();
            if (failure)
                QTimer::singleShot(0, [] {
                    if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
                });
            return;
        }
        auto* baud = widget->findChild<QComboBox*>(QStringLiteral("comboBox_baud"));
        auto* save = widget->findChild<QPushButton*>(QStringLiteral("push_save"));
        QTimer::singleShot(0, widget, [save, baud, widget, &beat] {
            if (!QTest::qWaitForWindowExposed(widget)) return;
            beat.start();
            if (!QTest::qWaitFor([save] { return save->isEnabled(); }, 10000)) return;
            baud->setCurrentIndex(baud->findText(QStringLiteral("230400")));
            QTest::mouseClick(save, Qt::LeftButton);
        });
    });
    action(c.window, "actionOpenSettings")->trigger();
    QVERIFY(waitFor([&] { return !modal.seen().isEmpty() && !QApplication::activeModalWidget(); }, 60000));
    beat.stop();
    QVERIFY2(beat.worstLateMs() <= MAX_LATE_MS,
             qPrintable(QStringLiteral("%1 ms late, %2 ms in").arg(beat.worstLateMs()).arg(beat.worstAt)));
    const std::uint32_t speed = follows ? 230400u : 115200u;
    if (follows) {
        QVERIFY(boxes.isEmpty());
        QCOMPARE(status(c.window), QStringLiteral("Wrote the baud rate. The settings were saved to the device's flash."));
    } else {
        QCOMPARE(boxes, QStringList{"The device did not switch to 230400 baud; it stays at 115200 baud."});
        QCOMPARE(c.port->countCommands(11), 0);
    }
    QCOMPARE(c.port->hostBaud(), speed);
    QVERIFY(waitFor([&] {
        return status(c.window) == QStringLiteral("Connected to %1 @ %2 baud").arg(c.port.path()).arg(speed);
    }, 20000));
    QVERIFY(waitFor([&] { return text(c.window, "label_datarate") != QLatin1String("Receiving 0 Hz"); }, 5000));
}

QTEST_MAIN(HeartbeatLinkTest)
#include "tst_heartbeat_link.moc"
