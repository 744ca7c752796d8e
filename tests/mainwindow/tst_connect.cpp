// Scan, Connect with baud-rate detection against the simulated device, Disconnect
// and the status line.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStatusBar>
#include <QtTest>

#include <cstring>

#include <unistd.h>

#include "driver/pause_clock.h"
#include "window_fixture.h"

using namespace mwtest;

namespace {

QString connectedText(const QString& path, int rate) {
    return QStringLiteral("Connected to %1 @ %2 baud").arg(path).arg(rate);
}

bool deviceActionsEnabled(MainWindow& w, bool enabled) {
    for (const char* name : kDeviceActions)
        if (action(w, name)->isEnabled() != enabled) return false;
    return true;
}

bool connectionActionsEnabled(MainWindow& w) {
    return action(w, "actionScan")->isEnabled() && action(w, "actionConnect_2")->isEnabled() &&
           action(w, "actionDisconnect_4")->isEnabled();
}

// Frames the host wrote that are not the zero threshold write after connecting.
int commandsOtherThanZeroThreshold(imusim::DeviceSim& sim) {
    int others = 0;
    for (const auto& r : sim.received()) {
        const auto& f = r.frame;
        // [start, type, length(2), payload..., checksum]: payload starts at 4.
        const bool zeroThreshold = f.size() > 5 && f[4] == 13 && f[5] == 23;
        if (!zeroThreshold) ++others;
    }
    return others;
}

void waitForTick(MainWindow& w) {
    // The rate label is rewritten at every tick of the rate window; wait for a fresh write.
    label(w, "label_datarate")->setText(QStringLiteral("-"));
    QVERIFY(waitFor([&] { return text(w, "label_datarate") != QLatin1String("-"); }, 3000));
}

}  // namespace

// The rate window ticks ten times a second here: what a tick refreshes (the rate,
// a held status line) is seen without waiting seconds for it.
constexpr int RATE_WINDOW_MS = 100;

class ConnectTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { MainWindow::setTiming({RATE_WINDOW_MS, 0}); }
    void scan_keepsUsbAndAcmPortsInOrder_data();
    void scan_keepsUsbAndAcmPortsInOrder();
    void connect_withoutPorts_asksForScanWithoutPicker();
    void connect_pickerCancelled_changesNothing();
    void probe_findsDeviceRate_data();
    void probe_findsDeviceRate();
    void probe_failure_data();
    void probe_failure();
    void probe_stoppedByDisconnectOrEscape_data();
    void probe_stoppedByDisconnectOrEscape();
    void connect_whileConnected_switchesToNewPort();
    void connect_whileConnected_sameDeviceProvesRateAgain();
    void disconnect_disablesDeviceActionsAndHoldsNothing();
    void scan_whileConnected_replacesStatusKeepsConnection();
};

void ConnectTest::scan_keepsUsbAndAcmPortsInOrder_data() {
    QTest::addColumn<QStringList>("available");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("two adapters and a built-in port")
        << QStringList{"ttyACM0", "ttyUSB0", "ttyS0"} << QStringList{"ttyACM0", "ttyUSB0"};
    QTest::newRow("prefix is case-sensitive") << QStringList{"ttyusb0", "ttyUSB3", "ttyacm1"}
                                              << QStringList{"ttyUSB3"};
    QTest::newRow("enumeration order, duplicates kept")
        << QStringList{"ttyUSB1", "ttyS4", "ttyACM2", "ttyUSB1"} << QStringList{"ttyUSB1", "ttyACM2", "ttyUSB1"};
    QTest::newRow("prefix only at the start") << QStringList{"xttyUSB0", "ACM0", "ttyUSB"} << QStringList{"ttyUSB"};
    QTest::newRow("nothing matches") << QStringList{"ttyS0", "ttyusb0"} << QStringList{};
    QTest::newRow("no ports at all") << QStringList{} << QStringList{};
}

void ConnectTest::scan_keepsUsbAndAcmPortsInOrder() {
    QFETCH(QStringList, available);
    QFETCH(QStringList, listed);
    usePorts(available, QStringLiteral("/nonexistent/"));
    MainWindow w;
    w.show();
    action(w, "actionScan")->trigger();
    const QString expected = listed.isEmpty() ? QStringLiteral("No USB serial ports found!")
                                              : QStringLiteral("Scan complete: %1").arg(listed.join(", "));
    QCOMPARE(status(w), expected);
    // Held: the rate tick's refresh does not overwrite it.
    waitForTick(w);
    QCOMPARE(status(w), expected);
    if (listed.isEmpty()) return;

    QStringList items;
    QString title, labelText;
    int current = -1;
    ModalDriver modal([&](QWidget* widget) {
        auto* dialog = qobject_cast<QInputDialog*>(widget);
        QVERIFY(dialog);
        items = dialog->comboBoxItems();
        title = dialog->windowTitle();
        labelText = dialog->labelText();
        current = dialog->findChild<QComboBox*>()->currentIndex();
        QVERIFY(!dialog->findChild<QComboBox*>()->isEditable());
        dialog->reject();
    });
    action(w, "actionConnect_2")->trigger();
    QCOMPARE(modal.seen(), QStringList{"QInputDialog"});
    QCOMPARE(items, listed);
    QCOMPARE(title, QStringLiteral("Select Serial Port"));
    // The label names the list and gives it a mnemonic.
    QCOMPARE(QString(labelText).remove(QLatin1Char('&')), QStringLiteral("Available Ports:"));
    QVERIFY2(labelText.contains(QLatin1Char('&')), qPrintable(labelText));
    QCOMPARE(current, 0);
    QCOMPARE(status(w), QStringLiteral("Connection cancelled"));
}

void ConnectTest::connect_withoutPorts_asksForScanWithoutPicker() {
    usePorts({"ttyS0"}, QStringLiteral("/nonexistent/"));
    MainWindow w;
    w.show();
    ModalDriver modal([](QWidget* widget) { widget->close(); });

    // Before any scan the text is not held.
    action(w, "actionConnect_2")->trigger();
    QCOMPARE(status(w), QStringLiteral("Please run Scan first, no ports available."));
    QVERIFY(waitFor([&] { return status(w) == QLatin1String("Not connected"); }, 3000));

    // After a scan that found nothing it stays, since the scan holds the line.
    action(w, "actionScan")->trigger();
    QCOMPARE(status(w), QStringLiteral("No USB serial ports found!"));
    action(w, "actionConnect_2")->trigger();
    QCOMPARE(status(w), QStringLiteral("Please run Scan first, no ports available."));
    waitForTick(w);
    QCOMPARE(status(w), QStringLiteral("Please run Scan first, no ports available."));
    QCOMPARE(modal.seen(), QStringList{});
    QVERIFY(deviceActionsEnabled(w, true));
}

void ConnectTest::connect_pickerCancelled_changesNothing() {
    SimPort port(deviceAt(921600));
    QVERIFY(port.started());
    usePorts({port.name()}, port.directory());
    MainWindow w;
    w.show();
    action(w, "actionScan")->trigger();
    {
        ModalDriver modal(pickPort(QString()));
        action(w, "actionConnect_2")->trigger();
        QCOMPARE(modal.seen(), QStringList{"QInputDialog"});
    }
    QCOMPARE(status(w), QStringLiteral("Connection cancelled"));
    QVERIFY(deviceActionsEnabled(w, true));
    QTest::qWait(300);
    QCOMPARE(text(w, "label_quat"), QStringLiteral("None"));  // nothing was opened
    QVERIFY(port->received().empty());
    // Still held by the scan.
    waitForTick(w);
    QCOMPARE(status(w), QStringLiteral("Connection cancelled"));
}

void ConnectTest::probe_findsDeviceRate_data() {
    QTest::addColumn<int>("deviceBaud");
    QTest::addColumn<int>("outputs");
    // Every speed the Settings dialog can set; at each wrong one the line carries noise.
    for (int baud : DeviceSession::candidateRates())
        QTest::addRow("%d baud, quaternion", baud) << baud << 0x0064;
    // Any checksum-valid data frame proves the speed, not only a quaternion.
    QTest::newRow("115200 baud, Euler angles only") << 115200 << 0x0020;
    QTest::newRow("921600 baud, Euler angles only") << 921600 << 0x0020;
    QTest::newRow("460800 baud, calibrated field only") << 460800 << 0x0040;
}

void ConnectTest::probe_findsDeviceRate() {
    QFETCH(int, deviceBaud);
    QFETCH(int, outputs);
    SimPort port(deviceAt(static_cast<std::uint32_t>(deviceBaud), 100, static_cast<std::uint16_t>(outputs)));
    QVERIFY(port.started());
    usePorts({"ttyS0", port.name()}, port.directory());
    MainWindow w;
    w.show();
    ProbeSteps steps(w);
    scanAndConnect(w, port.name());

    QCOMPARE(steps.rates(), candidatesUpTo(deviceBaud));
    QCOMPARE(status(w), connectedText(port.path(), deviceBaud));
    QVERIFY(deviceActionsEnabled(w, true));
    QVERIFY(connectionActionsEnabled(w));
    QCOMPARE(port->hostBaud(), std::uint32_t(deviceBaud));

    // The probe itself sends nothing; afterwards the zero threshold is written once
    // it is acknowledged.
    QVERIFY(waitFor([&] { return port->current().zeroThreshold == 0.02f; }, 5000));
    QCOMPARE(commandsOtherThanZeroThreshold(port.sim()), 0);
    QVERIFY(port->countCommands(13, 23) >= 1);

    // Refreshed at every tick with the same values; the rate counts data frames
    // when no quaternion comes.
    waitForTick(w);
    waitForTick(w);
    QCOMPARE(status(w), connectedText(port.path(), deviceBaud));
    const bool quaternion = outputs & 0x0004;
    const QRegularExpression rate(quaternion ? QStringLiteral("^Receiving [1-9][0-9]* Hz$")
                                             : QStringLiteral("^Receiving [1-9][0-9]* frames/s$"));
    QVERIFY2(rate.match(text(w, "label_datarate")).hasMatch(), qPrintable(text(w, "label_datarate")));
    QCOMPARE(text(w, "label_quat") != QLatin1String("None"), quaternion);
    QVERIFY(w.statusBar()->currentMessage().isEmpty());
}

void ConnectTest::probe_failure_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    const QString failed = QStringLiteral("Connection failed (no valid baud found)");
    QTest::newRow("device that sends nothing") << "silent" << failed;
    QTest::newRow("missing device file")
        << "missing" << failed + QStringLiteral(": No such device: check the cable and the port name");
    // root opens it anyway, and then finds no terminal behind it.
    QTest::newRow("regular file without permissions")
        << "no-access"
        << failed + (::geteuid() == 0 ? QStringLiteral(": This is not a serial port")
                                      : QStringLiteral(": Permission denied: add yourself to the dialout group"));
}

void ConnectTest::probe_failure() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    std::unique_ptr<SimPort> device;
    QTemporaryDir dir;
    QString directory = dir.path() + QLatin1Char('/');
    const QString name = QStringLiteral("ttyUSB0");
    if (kind == QLatin1String("silent")) {
        device = std::make_unique<SimPort>(deviceAt(115200, 100, 0x0000), name, directory);
        QVERIFY(device->started());
    } else if (kind == QLatin1String("no-access")) {
        QFile file(directory + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a terminal");
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::Permissions()));
    }
    const QString path = directory + name;
    usePorts({name}, directory);
    // Nothing answers at any rate: the probe's silences are stepped through.
    const auto clock = std::make_shared<SteppingClock>();
    MainWindow::setPauseClock(clock);
    MainWindow w;
    MainWindow::setPauseClock(nullptr);
    w.show();
    ProbeSteps steps(w);
    clock->setStepping(true);
    scanAndConnect(w, name);
    clock->setStepping(false);

    // Every candidate, but a port that is not there (or may not be opened) is
    // not there at any speed: that ends at the first.
    const bool unopenable = kind == QLatin1String("missing") || (kind == QLatin1String("no-access") && ::geteuid() != 0);
    QCOMPARE(steps.rates(), unopenable ? candidatesUpTo(0).mid(0, 1) : candidatesUpTo(0));
    QCOMPARE(status(w), reason);
    if (device) QCOMPARE(device->sim().received().size(), std::size_t(0));
    QCOMPARE(openDescriptors(path), 0);
    QVERIFY(deviceActionsEnabled(w, false));
    QVERIFY(connectionActionsEnabled(w));
    // The failure stays on screen over the rate ticks.
    waitForTick(w);
    waitForTick(w);
    QCOMPARE(status(w), reason);
    QCOMPARE(text(w, "label_quat"), QStringLiteral("None"));
}

void ConnectTest::probe_stoppedByDisconnectOrEscape_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Disconnect") << false;
    QTest::newRow("Escape") << true;
}

void ConnectTest::probe_stoppedByDisconnectOrEscape() {
    QFETCH(bool, escape);
    // A device that sends nothing keeps the probe at each rate until its bound.
    SimPort port(deviceAt(115200, 100, 0x0000));
    QVERIFY(port.started());
    usePorts({port.name()}, port.directory());
    const auto clock = std::make_shared<SteppingClock>();
    MainWindow::setPauseClock(clock);
    MainWindow w;
    MainWindow::setPauseClock(nullptr);
    w.show();
    action(w, "actionScan")->trigger();
    {
        ModalDriver picker(pickPort(port.name()));
        action(w, "actionConnect_2")->trigger();
    }
    QVERIFY(waitFor([&] { return status(w).startsWith(QLatin1String("Trying")); }, 5000));
    QVERIFY(waitFor([&] { return openDescriptors(port.path()) == 1; }, 5000));
    // Scan and Connect would pull the port from under the probe; Disconnect stops it.
    QVERIFY(!action(w, "actionScan")->isEnabled());
    QVERIFY(!action(w, "actionConnect_2")->isEnabled());
    QVERIFY(action(w, "actionDisconnect_4")->isEnabled());

    if (escape) {
        pressKey(w.findChild<QStatusBar*>(), Qt::Key_Escape);
    } else {
        action(w, "actionDisconnect_4")->trigger();
    }
    QCOMPARE(status(w), QStringLiteral("Not connected"));
    StatusRecorder recorder(w);
    QVERIFY(waitFor([&] { return openDescriptors(port.path()) == 0; }, 5000));
    QVERIFY(connectionActionsEnabled(w));
    // A probe still listening would step through every rate's silence at once.
    clock->setStepping(true);
    QTest::qWait(300);
    clock->setStepping(false);
    QCOMPARE(recorder.matching("Trying"), QStringList{});
    QCOMPARE(openDescriptors(port.path()), 0);
    QVERIFY(deviceActionsEnabled(w, false));
}

void ConnectTest::connect_whileConnected_switchesToNewPort() {
    QTemporaryDir dir;
    const QString directory = dir.path() + QLatin1Char('/');
    SimPort first(deviceAt(921600), QStringLiteral("ttyUSB0"), directory);
    SimPort second(deviceAt(921600), QStringLiteral("ttyUSB1"), directory);
    QVERIFY(first.started() && second.started());
    first->setQuaternionOverride(true, {{0.f, 0.f, 0.f, 1.f}});
    second->setQuaternionOverride(true, {{0.5f, -0.5f, 0.5f, 0.5f}});
    usePorts({"ttyUSB0", "ttyUSB1"}, directory);
    MainWindow w;
    w.show();

    scanAndConnect(w, QStringLiteral("ttyUSB0"));
    QCOMPARE(status(w), connectedText(first.path(), 921600));
    QVERIFY(waitFor([&] { return text(w, "label_quat") == QLatin1String("0, 0, 0, 1"); }, 3000));

    scanAndConnect(w, QStringLiteral("ttyUSB1"));
    QCOMPARE(status(w), connectedText(second.path(), 921600));
    QVERIFY(waitFor([&] { return text(w, "label_quat") == QLatin1String("0.5, -0.5, 0.5, 0.5"); }, 3000));
    // Only the new port delivers: the old one is closed.
    QStringList shown;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { shown << text(w, "label_quat"); });
    sampler.start(10);
    QTest::qWait(500);
    sampler.stop();
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.count(QStringLiteral("0.5, -0.5, 0.5, 0.5")), shown.size());
}

void ConnectTest::connect_whileConnected_sameDeviceProvesRateAgain() {
    // A fast stream at a later candidate's rate: a probe that kept the open
    // connection, or took a frame decoded before it reopened the port, would
    // accept the first candidate.
    SimPort port(deviceAt(460800, 1000, 0x0004));
    QVERIFY(port.started());
    usePorts({port.name()}, port.directory());
    MainWindow w;
    w.show();
    scanAndConnect(w, port.name());
    QCOMPARE(status(w), connectedText(port.path(), 460800));
    for (int round = 0; round < 5; ++round) {
        // The remembered rate would be tried first and hide a wrong proof.
        forgetSettings();
        ProbeSteps steps(w);
        {
            ModalDriver picker(pickPort(port.name()));
            action(w, "actionConnect_2")->trigger();
            QVERIFY(waitForProbe(w));
        }
        QCOMPARE(steps.rates(), candidatesUpTo(460800));
        QCOMPARE(status(w), connectedText(port.path(), 460800));
        QCOMPARE(port->hostBaud(), 460800u);
    }
}

void ConnectTest::disconnect_disablesDeviceActionsAndHoldsNothing() {
    SimPort port(deviceAt(921600));
    QVERIFY(port.started());
    usePorts({port.name()}, port.directory());
    MainWindow w;
    w.show();
    scanAndConnect(w, port.name());
    QCOMPARE(status(w), connectedText(port.path(), 921600));

    action(w, "actionDisconnect_4")->trigger();
    QCOMPARE(status(w), QStringLiteral("Not connected"));
    QVERIFY(deviceActionsEnabled(w, false));
    waitForTick(w);  // may still count frames from before the disconnect
    QCOMPARE(status(w), QStringLiteral("Not connected"));
    waitForTick(w);
    QCOMPARE(text(w, "label_datarate"), QStringLiteral("Receiving 0 Hz"));

    // Disconnect again is harmless; a new connection enables the actions again.
    action(w, "actionDisconnect_4")->trigger();
    QCOMPARE(status(w), QStringLiteral("Not connected"));
    scanAndConnect(w, port.name());
    QCOMPARE(status(w), connectedText(port.path(), 921600));
    QVERIFY(deviceActionsEnabled(w, true));
}

void ConnectTest::scan_whileConnected_replacesStatusKeepsConnection() {
    SimPort port(deviceAt(921600));
    QVERIFY(port.started());
    usePorts({port.name()}, port.directory());
    MainWindow w;
    w.show();
    scanAndConnect(w, port.name());
    QCOMPARE(status(w), connectedText(port.path(), 921600));

    action(w, "actionScan")->trigger();
    const QString scanned = QStringLiteral("Scan complete: %1").arg(port.name());
    QCOMPARE(status(w), scanned);
    waitForTick(w);
    QCOMPARE(status(w), scanned);
    QVERIFY(text(w, "label_datarate") != QLatin1String("Receiving 0 Hz"));  // still streaming
    QVERIFY(deviceActionsEnabled(w, true));

    action(w, "actionDisconnect_4")->trigger();
    QCOMPARE(status(w), QStringLiteral("Not connected"));
}

QTEST_MAIN(ConnectTest)
#include "tst_connect.moc"
