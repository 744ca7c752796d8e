// What the status line says after a failed probe and after a language switch:
// always the true state of the connection. Runs beside the tests' Turkish catalog.
#include <QFileInfo>
#include <QMenu>
#include <QtTest>

#include "window_fixture.h"

using namespace mwtest;

namespace {

// Brings a main window with a simulated device into a named connection state, switches its menu
// language and checks the exact text of the status line. A data row gives the state, the menu
// entries to choose in turn and two expected texts. One rate tick passes before the switch; the
// line is compared right after it and again two ticks later, so a text that holds only until the
// next periodic update fails.
void switchLanguage(MainWindow& w, int index) {
    w.findChild<QMenu*>(QStringLiteral("menuLanguage"))->actions().value(index)->trigger();
    // Delivers the language-change events already queued, and no other posted kind, so the widgets
    // are retranslated before the caller reads a label.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

// Waits for the next rate tick (the rate label is rewritten about once a second).
bool nextTick(MainWindow& w) {
    label(w, "label_datarate")->setText(QStringLiteral("-"));
    // The dash is a marker: any other text means a tick has rewritten the label. waitFor raises
    // the 3000 ms to its own minimum of 10000.
    return waitFor([&] { return text(w, "label_datarate") != QLatin1String("-"); }, 3000);
}

}  // namespace

class StatusTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs after every data row, so a default locale changed in one row does not reach the next.
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void statusLine_tellsTruth_data();
    void statusLine_tellsTruth();
};

// A failure here keeps the rows from running, so a missing catalog is reported by its path and not
// as a series of wrong texts.
void StatusTest::initTestCase() {
    const QString catalog = QCoreApplication::applicationDirPath() + QStringLiteral("/languages/translate_tr.qm");
    QVERIFY2(QFileInfo::exists(catalog), qPrintable(catalog));
}

void StatusTest::statusLine_tellsTruth_data() {
    QTest::addColumn<QString>("before");     // connected | connected, scanned | failed | idle | unplugged
    QTest::addColumn<QList<int>>("languages");  // menu entries chosen in turn (0 English, 1 Türkçe)
    QTest::addColumn<QString>("shown");      // right after; %1 the port's path
    QTest::addColumn<QString>("afterTicks"); // two rate ticks later
    const QString failed = QStringLiteral("Connection failed (no valid baud found): No such device: check the "
                                          "cable and the port name");
    QTest::newRow("failed probe: the failure outlives the rate ticks")
        << "failed" << QList<int>{} << failed << failed;
    QTest::newRow("Turkish while connected: connected, in Turkish")
        << "connected" << QList<int>{1} << "Bağlandı: %1 @ 921600 baud" << "Bağlandı: %1 @ 921600 baud";
    QTest::newRow("Turkish after a scan while connected: still connected")
        << "connected, scanned" << QList<int>{1} << "Bağlandı: %1 @ 921600 baud" << "Bağlandı: %1 @ 921600 baud";
    QTest::newRow("back to English while connected")
        << "connected" << QList<int>{1, 0} << "Connected to %1 @ 921600 baud" << "Connected to %1 @ 921600 baud";
    // The one row whose two texts differ: the switch shows the longer form, and the ticks that
    // follow replace it with the shorter one.
    QTest::newRow("Turkish while not connected")
        << "idle" << QList<int>{1} << "Durum: Bağlı değil" << "Bağlı değil";
    const QString failedTr = QStringLiteral("Bağlantı olmadı -- Cihaz yok");
    QTest::newRow("Turkish after a failed probe: still the failure")
        << "failed" << QList<int>{1} << failedTr << failedTr;
    QTest::newRow("Turkish after an unplug: still disconnected")
        << "unplugged" << QList<int>{1} << "Cihaz gitti" << "Cihaz gitti";
    QTest::newRow("Turkish and back after an unplug: disconnected, in English")
        << "unplugged" << QList<int>{1, 0} << "Device disconnected" << "Device disconnected";
}

void StatusTest::statusLine_tellsTruth() {
    QFETCH(QString, before);
    QFETCH(QList<int>, languages);
    QFETCH(QString, shown);
    QFETCH(QString, afterTicks);
    SimPort port(deviceAt(921600));
    QVERIFY(port.started());
    const bool failing = before == QLatin1String("failed");
    // In the failing case the scan still lists the port, but its path lies in a folder that does
    // not exist, so opening it fails.
    usePorts({port.name()}, failing ? QStringLiteral("/nonexistent/") : port.directory());
    MainWindow w;
    w.show();
    scanAndConnect(w, port.name());
    if (before.startsWith(QLatin1String("connected")))
        QCOMPARE(status(w), QStringLiteral("Connected to %1 @ 921600 baud").arg(port.path()));
    if (before == QLatin1String("connected, scanned")) action(w, "actionScan")->trigger();
    if (before == QLatin1String("idle")) action(w, "actionDisconnect_4")->trigger();
    if (before == QLatin1String("unplugged")) {
        port->unplug();
        QVERIFY(waitFor([&] { return status(w) == QLatin1String("Device disconnected"); }, 5000));
    }
    QVERIFY(nextTick(w));

    for (int entry : languages) switchLanguage(w, entry);
    // QString::arg() warns when the text has no place marker, so texts without %1 pass through
    // unchanged.
    const auto withPath = [&](const QString& t) { return t.contains(QLatin1String("%1")) ? t.arg(port.path()) : t; };
    QCOMPARE(status(w), withPath(shown));
    QVERIFY(nextTick(w));
    QVERIFY(nextTick(w));
    QCOMPARE(status(w), withPath(afterTicks));
}

QTEST_MAIN(StatusTest)
#include "tst_status.moc"
