// Help → Save Diagnostics…: the report holds the versions, the connection, the
// remembered settings and the recent log; the log ring keeps the newest lines
// and still hands every message to the handler that was there before it.
#include <QAccessible>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

#include "app/log_ring.h"
#include "window_fixture.h"

using namespace mwtest;

namespace {

// Fills with each message that reaches the handler below the ring and is not cleared between
// tests. Qt Test runs the slots in declaration order, so the exact count in the ring test holds
// only while that test comes before the ones that open a window and log.
QStringList handedOn;
QtMessageHandler original = nullptr;

// Stands in for a handler that was there before the ring. It notes the text, then passes the
// message on to the one it replaced, so test output still appears.
void earlierHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    handedOn << message;
    if (original) original(type, context, message);
}

// The QtInfoMsg threshold drops debug messages before a handler is called, so they reach neither
// the ring nor handedOn.
Q_LOGGING_CATEGORY(testLog, "imu.test", QtInfoMsg)

}  // namespace

class DiagnosticsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void ring_keepsNewestAndChains();
    void report_holdsVersionsConnectionSettingsAndLog();
    void report_unwritablePath_warnsAndSaysNothing();
};

void DiagnosticsTest::initTestCase() {
    QVERIFY(kPrivateSettings);
    // Has to come before logring::install(), because the ring can only chain to the handler it
    // finds at that moment.
    original = qInstallMessageHandler(earlierHandler);
    // A made-up version, so the report test can look for exactly "imu-config 9.8.7".
    QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7"));
    logring::install();
}

void DiagnosticsTest::ring_keepsNewestAndChains() {
    for (int i = 0; i < logring::CAPACITY + 20; ++i) qCInfo(testLog, "line %d", i);
    qCDebug(testLog, "a debug line, off by default");
    const QStringList lines = logring::recentLines();
    QCOMPARE(lines.size(), logring::CAPACITY);
    // Only the end is compared, which leaves whatever stands before the level open.
    QVERIFY2(lines.last().endsWith(QStringLiteral(" info imu.test: line %1").arg(logring::CAPACITY + 19)),
             qPrintable(lines.last()));
    QVERIFY2(lines.first().endsWith(QStringLiteral("imu.test: line 20")), qPrintable(lines.first()));
    QVERIFY(!lines.join('\n').contains(QLatin1String("debug line")));
    // The earlier handler gets the 20 lines the ring has since dropped as well, but not the debug
    // line.
    QCOMPARE(handedOn.size(), logring::CAPACITY + 20);
    QCOMPARE(handedOn.last(), QStringLiteral("line %1").arg(logring::CAPACITY + 19));
}

void DiagnosticsTest::report_holdsVersionsConnectionSettingsAndLog() {
    QTemporaryDir folder;
    ConnectedWindow cw(deviceAt(460800));
    // The report is saved only once the connection is up, since the port, baud rate and log line
    // checked below depend on it.
    QVERIFY(waitFor([&] { return cw.connected(); }, 30000));
    const QString path = folder.filePath(QStringLiteral("report.txt"));
    QVERIFY(cw.window.saveDiagnosticsTo(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString report = QString::fromUtf8(file.readAll());
    // The same port is looked for in three forms: as the current connection, as remembered
    // settings and as a logged line. The last one shows that the ring's content ends up in the
    // report.
    for (const QString& part :
         {QStringLiteral("imu-config 9.8.7"), QStringLiteral("Qt %1").arg(QLatin1String(qVersion())),
          QStringLiteral("%1 at 460800 baud").arg(cw.port.path()),
          QStringLiteral("connection/port = %1").arg(cw.port.path()), QStringLiteral("connection/baud = 460800"),
          QStringLiteral("imu.app: connected to %1 at 460800 baud").arg(cw.port.path())})
        QVERIFY2(report.contains(part), qPrintable(part + QStringLiteral(" missing from:\n") + report));
    // The status names the file without its folder, and is polled because it may not change at
    // once.
    QVERIFY(waitFor([&] { return status(cw.window) == QStringLiteral("Diagnostics saved to report.txt"); }, 1000));
}

void DiagnosticsTest::report_unwritablePath_warnsAndSaysNothing() {
    usePorts({}, QStringLiteral("/nonexistent/"));
    MainWindow w;
    QStringList warned;
    // Must exist before the save: the warning is counted right after that call, so the box has to
    // be read and closed while the call runs.
    ModalDriver modal([&](QWidget* widget) {
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            warned << box->text();
            box->close();
        }
    });
    // Taken before the attempt, so the last check proves that a failed save leaves the status text
    // as it was.
    const QString before = status(w);
    QVERIFY(!w.saveDiagnosticsTo(QStringLiteral("/nonexistent/folder/report.txt")));
    QCOMPARE(warned.size(), 1);
    QVERIFY2(warned[0].startsWith(QStringLiteral("Could not write /nonexistent/folder/report.txt")), qPrintable(warned[0]));
    QCOMPARE(status(w), before);
}

QTEST_MAIN(DiagnosticsTest)
#include "tst_diagnostics.moc"
