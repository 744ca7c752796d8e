// A recording played in the window: recorded from the simulated device, opened,
// played, sought and stepped, the values shown being the recording's rows; the
// device commands wait meanwhile; a connection ends it; a damaged or foreign
// file gets its reason on the status line and nothing more.
#include <QAbstractButton>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QtTest>

#include "app/replay_bar.h"
#include "replay/replay_player.h"
#include "tests/record/record_support.h"
#include "window_fixture.h"

using namespace mwtest;

namespace {

constexpr int EULER_COLUMN = 15;  // roll, pitch, yaw after the time and 14 other values

double rowTime(const QList<QByteArray>& row) { return row[0].toDouble(); }

QString eulerText(const QList<QByteArray>& row) {
    std::vector<float> v;
    for (int i = 0; i < 3; ++i) v.push_back(row[EULER_COLUMN + i].toFloat());
    return MainWindow::formatValues(v);
}

ReplayBar* bar(QWidget& w) { return w.findChild<ReplayBar*>(QStringLiteral("replayBar")); }

}  // namespace

class ReplayWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void recorded_playsSeeksAndStepsToItsRows();
    void droppedFile_playsIt();
    void damagedOrForeign_saysWhyAndKeepsWhatItRead_data();
    void damagedOrForeign_saysWhyAndKeepsWhatItRead();

private:
    QTemporaryDir dir;
    QString csv;
};

// One recording of the simulated device for every case.
void ReplayWindowTest::initTestCase() {
    csv = dir.filePath(QStringLiteral("device.csv"));
    SimPort port(deviceAt(115200, 100, 0x0064));
    QVERIFY(port.started());
    usePorts({port.name()}, port.directory());
    MainWindow window;
    window.show();
    window.recordWhenConnected(csv, QString());
    scanAndConnect(window, port.name());
    QVERIFY(status(window).startsWith(QLatin1String("Connected to")));
    QVERIFY(waitFor([&] { return rectest::readCsv(csv).rows.size() >= 300; }, 30000));
    action(window, "actionStopRecording")->trigger();
    QVERIFY(waitFor([&] { return !action(window, "actionStopRecording")->isEnabled(); }, 20000));
}

void ReplayWindowTest::recorded_playsSeeksAndStepsToItsRows() {
    const rectest::CsvFile file = rectest::readCsv(csv);
    QVERIFY(file.rows.size() >= 300);
    SimPort port(deviceAt(115200));
    QVERIFY(port.started());
    usePorts({port.name()}, port.directory());
    MainWindow window;
    window.show();
    scanAndConnect(window, port.name());
    QVERIFY(status(window).startsWith(QLatin1String("Connected to")));

    // Opening ends the connection and plays the file as the device.
    QVERIFY(window.openRecording(csv));
    QVERIFY(window.isReplaying());
    QVERIFY(!status(window).startsWith(QLatin1String("Connected to")));
    QVERIFY(status(window).contains(QLatin1String("device.csv")));
    QVERIFY(bar(window)->isVisible());
    for (const char* name : kDeviceActions) {
        QVERIFY2(!action(window, name)->isEnabled(), name);
        QVERIFY2(action(window, name)->toolTip().contains(QLatin1String("recording")), name);
    }
    ReplayPlayer* player = bar(window)->player();
    QVERIFY(player);
    QVERIFY(waitFor([&] { return !text(window, "label_euler").isEmpty() && player->position() > rowTime(file.rows[5]); },
                    20000));

    // Paused at a row: the values are that row's.
    player->pause();
    const int at = int(file.rows.size()) / 2;
    player->seek(rowTime(file.rows[at]));
    QVERIFY(waitFor([&] { return text(window, "label_euler") == eulerText(file.rows[at]); }, 20000));
    QCOMPARE(player->position(), rowTime(file.rows[at]));

    // Right steps to the next row from the window, Left back.
    QTest::keyClick(&window, Qt::Key_Right);
    QVERIFY(waitFor([&] { return text(window, "label_euler") == eulerText(file.rows[at + 1]); }, 20000));
    QTest::keyClick(&window, Qt::Key_Left);
    QVERIFY(waitFor([&] { return text(window, "label_euler") == eulerText(file.rows[at]); }, 20000));

    // Space plays it while a recording is open, not the plot's pause.
    if (!QTest::qWaitForWindowActive(&window, 10000)) QApplication::setActiveWindow(&window);
    QTRY_VERIFY(QApplication::activeWindow() == &window);
    QTest::keyClick(&window, Qt::Key_Space);
    QVERIFY(waitFor([&] { return player->isPlaying(); }, 10000));
    QVERIFY(!window.findChild<QAbstractButton*>(QStringLiteral("toolButton_plotPause"))->isChecked());

    // Connecting ends the replay.
    scanAndConnect(window, port.name());
    QVERIFY(!window.isReplaying());
    QVERIFY(!bar(window)->isVisible());
    QVERIFY(status(window).startsWith(QLatin1String("Connected to")));
    QVERIFY(action(window, "actionOpenSettings")->isEnabled());
}

void ReplayWindowTest::droppedFile_playsIt() {
    usePorts({}, dir.path() + QLatin1Char('/'));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(csv)});
    const QPoint at = window.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    QVERIFY(waitFor([&] { return window.isReplaying(); }, 10000));
    QVERIFY(waitFor([&] { return !text(window, "label_euler").isEmpty(); }, 20000));
}

void ReplayWindowTest::damagedOrForeign_saysWhyAndKeepsWhatItRead_data() {
    QTest::addColumn<QByteArray>("tail");    // appended to the recording's first lines
    QTest::addColumn<bool>("whole");         // the recording's lines at all
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("said");
    QTest::newRow("garbage line") << QByteArray("not,a,recording\n") << true << true << QStringLiteral("damaged");
    QTest::newRow("cut mid-line") << QByteArray("12.5,0.1") << true << true << QString();
    QTest::newRow("foreign") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << false << false
                             << QStringLiteral("cannot be played");
    QTest::newRow("empty") << QByteArray() << false << false << QStringLiteral("cannot be played");
}

void ReplayWindowTest::damagedOrForeign_saysWhyAndKeepsWhatItRead() {
    QFETCH(QByteArray, tail);
    QFETCH(bool, whole);
    QFETCH(bool, opens);
    QFETCH(QString, said);
    const rectest::CsvFile recorded = rectest::readCsv(csv);
    QFile source(csv);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray bytes;
    if (whole) {
        for (int i = 0; i < 51; ++i) bytes += source.readLine();  // the header and 50 rows
    }
    bytes += tail;
    const QString damaged = dir.filePath(QStringLiteral("damaged.csv"));
    QFile out(damaged);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
    out.close();

    usePorts({}, dir.path() + QLatin1Char('/'));
    MainWindow window;
    window.show();
    QCOMPARE(window.openRecording(damaged), opens);
    QCOMPARE(window.isReplaying(), opens);
    if (!said.isEmpty()) QVERIFY(waitFor([&] { return status(window).contains(said); }, 20000));
    if (!opens) return;
    // What came before the damage is played, to its last whole row.
    ReplayPlayer* player = bar(window)->player();
    QVERIFY(waitFor([&] { return text(window, "label_euler") == eulerText(recorded.rows[49]); }, 30000));
    QCOMPARE(player->position(), rowTime(recorded.rows[49]));
}

QTEST_MAIN(ReplayWindowTest)
#include "tst_replay.moc"
