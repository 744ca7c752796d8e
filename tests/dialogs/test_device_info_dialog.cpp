// Device info dialog against the simulated device: shown values, refresh, how it
// ends, a disconnected driver and an unplugged device.

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

#include "dialog_test_support.h"
#include "dialogs/device_info_dialog.h"

namespace {

// Checks the device info dialog from both ends: its widgets are read by object name, while the
// simulator is changed, silenced or unplugged and counts the ID_READ frames that reach it. Values
// travel from the simulator through the driver and the session to the form while the event loop
// runs, so the tests wait for a text before comparing the rest. A read count that grows shows that
// refreshing goes on, and one that stands still shows that it has stopped. The link is declared
// before the dialog, so the dialog is destroyed first.
QString field(QWidget* dlg, const char* name) { return dlg->findChild<QLineEdit*>(name)->text(); }
QPlainTextEdit* received(QWidget* dlg) { return dlg->findChild<QPlainTextEdit*>("plainText_received"); }

}  // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the rows for the slot it
// is named after, so such a pair has to be renamed together.
class TestDeviceInfoDialog : public QObject {
    Q_OBJECT
private slots:
    void form_withoutDriver_staysEmpty();
    void opening_showsDeviceValuesBeforeFirstTick_data();
    void opening_showsDeviceValuesBeforeFirstTick();
    void refresh_followsDeviceWhileOpen_twoLinesOnly();
    void disconnectedDriver_saysNotAnswering();
    void ending_stopsRefreshing_data();
    void ending_stopsRefreshing();
    void unpluggedDuringRefresh_keepsFields();
    void cancel_saysCancelledStopsReadsTryAgainResumes();
};

void TestDeviceInfoDialog::form_withoutDriver_staysEmpty() {
    DeviceInfoDialog dlg(nullptr, nullptr);
    QCOMPARE(dlg.windowTitle(), QString("Device Info"));
    const QList<std::pair<const char*, const char*>> labels = {
        {"label_baud", "Baud Rate"}, {"label_com", "COM Port"}, {"label_sn", "Serial No (S/N)"},
        {"label_fw", "Firmware Version"}};
    for (const auto& [name, text] : labels) QCOMPARE(dlg.findChild<QLabel*>(name)->text(), QString(text));
    for (const char* name : {"line_baud", "line_com", "line_sn", "line_fw"}) {
        QVERIFY2(dlg.findChild<QLineEdit*>(name)->isReadOnly(), name);
        QVERIFY2(field(&dlg, name).isEmpty(), name);
    }
    QVERIFY(received(&dlg)->isReadOnly());
    QCOMPARE(dlg.findChild<QGroupBox*>("group_received")->title(), QString("Received from device"));
    // A null QString compares equal to an empty one, so this asks for a box without a caption.
    QCOMPARE(dlg.findChild<QGroupBox*>("group_device_data_view")->title(), QString());
    QCOMPARE(dlg.findChild<QPushButton*>("push_close")->text(), QString("Close"));
    dlg.show();
    QTest::qWait(700);  // a tick without a driver does nothing
    QVERIFY(received(&dlg)->toPlainText().isEmpty());
}

void TestDeviceInfoDialog::opening_showsDeviceValuesBeforeFirstTick_data() {
    QTest::addColumn<uint>("serial");
    QTest::addColumn<uint>("firmware");
    QTest::addColumn<uint>("rate");
    QTest::addColumn<uint>("mask");
    QTest::addColumn<uint>("baud");
    QTest::addColumn<QString>("serialShown");
    QTest::addColumn<QString>("firmwareShown");
    QTest::addColumn<QString>("lines");
    // Serial number and firmware are shown in hexadecimal, the firmware as high byte, dot, low
    // byte: 0x020A becomes "2.a" and 0xBEEF12 becomes "beef12".
    QTest::newRow("hex letters") << 0xBEEF12u << 0x020Au << 100u << 0x4Fu << 115200u << "beef12" << "2.a"
                                 << "Data rate: 100 Hz\nOutputs: 0x4f";
    QTest::newRow("digits only") << 0x1u << 0x0103u << 1000u << 0x47u << 230400u << "1" << "1.3"
                                 << "Data rate: 1000 Hz\nOutputs: 0x47";
    QTest::newRow("no padding, no leading zeros")
        << 0x00012000u << 0x0A00u << 50u << 0x04u << 921600u << "12000" << "a.0" << "Data rate: 50 Hz\nOutputs: 0x4";
    // The largest 32-bit serial number must not turn negative or be cut short, and 0x1FF sets the
    // nine output bits at once. In 0xFF10 the low byte keeps its zero: "ff.10".
    QTest::newRow("all bits") << 0xFFFFFFFFu << 0xFF10u << 500u << 0x1FFu << 57600u << "ffffffff" << "ff.10"
                              << "Data rate: 500 Hz\nOutputs: 0x1ff";
}

void TestDeviceInfoDialog::opening_showsDeviceValuesBeforeFirstTick() {
    QFETCH(uint, serial);
    QFETCH(uint, firmware);
    QFETCH(uint, rate);
    QFETCH(uint, mask);
    QFETCH(uint, baud);
    QFETCH(QString, serialShown);
    QFETCH(QString, firmwareShown);
    QFETCH(QString, lines);
    imusim::SimConfig config =
        simConfig(baud, static_cast<std::uint16_t>(rate), static_cast<std::uint16_t>(mask));
    config.serialNumber = serial;
    config.firmwareVersion = static_cast<std::uint16_t>(firmware);
    SimLink link(config);
    QVERIFY(link.open());
    // The dialog is not shown in this test, so the values have to arrive without show().
    DeviceInfoDialog dlg(link.session(), nullptr);
    // The dialog's first read, asked for by the constructor.
    QTRY_COMPARE_WITH_TIMEOUT(field(&dlg, "line_baud"), QString::number(baud), 10000);
    // From here on nothing waits: the dialog has to fill the other fields in the same step as the
    // baud rate.
    QCOMPARE(field(&dlg, "line_com"), QString::fromStdString(link.sim.slavePath()));
    QCOMPARE(field(&dlg, "line_sn"), serialShown);
    QCOMPARE(field(&dlg, "line_fw"), firmwareShown);
    QCOMPARE(received(&dlg)->toPlainText(), lines);
    QVERIFY(link.sim.countCommands(imu::ID_READ) >= 1);
}

void TestDeviceInfoDialog::refresh_followsDeviceWhileOpen_twoLinesOnly() {
    SimLink link(simConfig(115200, 100, 0x4F));
    QVERIFY(link.open());
    DeviceInfoDialog dlg(link.session(), nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTRY_COMPARE_WITH_TIMEOUT(received(&dlg)->toPlainText(), QString("Data rate: 100 Hz\nOutputs: 0x4f"), 10000);
    // The change is made on the device alone; the dialog can learn of it only by reading again.
    link.sim.setDataRate(200);
    link.sim.setOutputs(0x24);
    QTRY_COMPARE_WITH_TIMEOUT(received(&dlg)->toPlainText(), QString("Data rate: 200 Hz\nOutputs: 0x24"), 5000);
    // Three more reads must leave two lines of text, which shows that a refresh replaces the lines
    // and does not append to them.
    const int reads = link.sim.countCommands(imu::ID_READ);
    QTRY_VERIFY_WITH_TIMEOUT(link.sim.countCommands(imu::ID_READ) >= reads + 3, 5000);
    QCOMPARE(received(&dlg)->document()->blockCount(), 2);
    QCOMPARE(received(&dlg)->toPlainText(), QString("Data rate: 200 Hz\nOutputs: 0x24"));
    QCOMPARE(field(&dlg, "line_baud"), QString("115200"));
}

// Nothing was ever read: the fields stay empty and the dialog says why.
void TestDeviceInfoDialog::disconnectedDriver_saysNotAnswering() {
    SimLink link;
    QVERIFY(link.open());
    // link.session() makes the session on first use, so here it is created on a driver that is
    // already disconnected.
    link.driver->disconnect();
    DeviceInfoDialog dlg(link.session(), nullptr);
    dlg.show();
    QTRY_COMPARE_WITH_TIMEOUT(dlg.findChild<QLabel*>("label_device_work")->text(),
                              QString("The device is not answering."), 5000);
    for (const char* name : {"line_baud", "line_sn", "line_fw", "line_com"}) QVERIFY2(field(&dlg, name).isEmpty(), name);
    QVERIFY(received(&dlg)->toPlainText().isEmpty());
    // The failed reads must not have put a single read frame on the line.
    QCOMPARE(link.sim.countCommands(imu::ID_READ), 0);
}

void TestDeviceInfoDialog::ending_stopsRefreshing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Close button") << "close";
    QTest::newRow("window close button") << "window";
    QTest::newRow("Escape") << "escape";
}

void TestDeviceInfoDialog::ending_stopsRefreshing() {
    QFETCH(QString, how);
    SimLink link;
    QVERIFY(link.open());
    DeviceInfoDialog dlg(link.session(), nullptr);
    // exec() blocks until the dialog ends, so the closing action is queued beforehand and runs
    // inside exec()'s own event loop. The 1200 ms leave room for the opening read and at least one
    // refresh, which the count of 2 below relies on.
    QTimer::singleShot(1200, &dlg, [&] {
        if (how == "close") {
            QTest::mouseClick(dlg.findChild<QPushButton*>("push_close"), Qt::LeftButton);
        } else if (how == "window") {
            dlg.windowHandle()->close();  // the path of the window manager's close request
        } else {
            // The key goes to the focused field, as it would from a keyboard, and has to find its
            // way up to the dialog.
            QWidget* target = dlg.focusWidget() ? dlg.focusWidget() : &dlg;
            QTest::keyClick(target, Qt::Key_Escape);
        }
    });
    const int result = dlg.exec();
    QCOMPARE(result, int(QDialog::Rejected));
    const int reads = link.sim.countCommands(imu::ID_READ);
    QVERIFY2(reads >= 2, "the timer refreshed while open");
    // The dialog object still exists during this wait, so it is the closing, not the destructor,
    // that must have stopped the refreshing.
    QTest::qWait(1600);
    QCOMPARE(link.sim.countCommands(imu::ID_READ), reads);
}

void TestDeviceInfoDialog::unpluggedDuringRefresh_keepsFields() {
    SimLink link(simConfig(230400, 200, 0x47));
    QVERIFY(link.open());
    DeviceInfoDialog dlg(link.session(), nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // The form has to be filled before the line is cut, or there would be no values to keep.
    QTRY_COMPARE_WITH_TIMEOUT(received(&dlg)->toPlainText(), QString("Data rate: 200 Hz\nOutputs: 0x47"), 10000);
    const QString text = received(&dlg)->toPlainText();
    link.sim.unplug();
    QTRY_VERIFY(link.sim.unplugged());
    QTest::qWait(1600);  // several refreshes against the dead line
    QVERIFY(dlg.isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(dlg.findChild<QLabel*>("label_device_work")->text(),
                              QString("The device was disconnected."), 10000);
    QCOMPARE(field(&dlg, "line_baud"), QString("230400"));
    // simConfig() sets neither serial number nor firmware, so these two are the simulator's
    // defaults.
    QCOMPARE(field(&dlg, "line_sn"), QString("beef12"));
    QCOMPARE(field(&dlg, "line_fw"), QString("2.a"));
    QCOMPARE(received(&dlg)->toPlainText(), text);
}

void TestDeviceInfoDialog::cancel_saysCancelledStopsReadsTryAgainResumes() {
    SimLink link;
    QVERIFY(link.open());
    // Silencing the device before the dialog is built keeps its very first read pending, and
    // waiting for one counted read makes sure that Cancel meets a request already sent.
    link.sim.setNoReply(imu::ID_READ, true);
    DeviceInfoDialog dlg(link.session(), nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTRY_VERIFY_WITH_TIMEOUT(link.sim.countCommands(imu::ID_READ) >= 1, 5000);
    QPushButton* cancel = nullptr;
    // The button is found by its English text; hidden buttons with the same text are passed over.
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Cancel") && b->isVisible()) cancel = b;
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QLabel* work = dlg.findChild<QLabel*>("label_device_work");
    QTRY_COMPARE_WITH_TIMEOUT(work->text(), QString("Cancelled."), 5000);
    // No read starts again by itself: more than the refresh interval and a read's bound.
    const int reads = link.sim.countCommands(imu::ID_READ);
    QTest::qWait(3500);
    QCOMPARE(link.sim.countCommands(imu::ID_READ), reads);
    QCOMPARE(work->text(), QString("Cancelled."));

    // Replies are allowed again before the click, so the new read can be answered. Before it the
    // fields had nothing to show, so the baud rate below can only come from that read.
    link.sim.setNoReply(imu::ID_READ, false);
    QPushButton* again = nullptr;
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Try Again") && b->isVisible()) again = b;
    QVERIFY(again);
    QTest::mouseClick(again, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(field(&dlg, "line_baud"), QString("115200"), 10000);
}

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestDeviceInfoDialog)
#include "test_device_info_dialog.moc"
