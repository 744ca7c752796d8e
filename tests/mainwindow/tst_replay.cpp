// A recording played in the window: recorded from the simulated device, opened,
// played, sought and stepped, the values shown being the recording's rows; the
// device commands wait meanwhile; a connection ends it; a damaged or foreign
// file gets its reason on the status line and nothing more. The magnetometer
// calibration fits a recording's raw field without a word to the device, and
// stays off with its reason on a recording without one.
#include <QAbstractButton>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QtTest>

#include "app/replay_bar.h"
#include "calibration/magneto_calibration_dialog.h"
#include "replay/replay_player.h"
#include "tests/calibration/calibration_rig.h"
#include "tests/common/modal_driver.h"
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

constexpr std::uint16_t OUTPUTS_WITH_RAW_FIELD = 0x0164;  // quaternion, Euler, field, raw field

// What the calibration dialog showed and did on a recording, read inside its
// own event loop and checked once it is closed.
struct CalibrationSeen {
    bool opened = false;
    QStringList deviceButtonsOn;      // Load, Apply or Save found enabled
    QStringList deviceButtonTips;
    QString recordingLine;
    bool collectionEnded = false;
    std::size_t samples = 0;
    bool haveResult = false;
    Eigen::Vector3f bias = Eigen::Vector3f::Zero();
    bool exported = false;
    QStringList log;
};

// Everything about the device's own buttons, and what the line under the form says.
void noteDeviceParts(MagnetoCalibrationDialog& dlg, CalibrationSeen& seen) {
    for (const char* name : {"pushButton", "push_apply_calib", "push_save_device"}) {
        auto* b = caltest::child<QPushButton>(dlg, name);
        if (b->isEnabled()) seen.deviceButtonsOn << QString::fromLatin1(name);
        seen.deviceButtonTips << b->toolTip();
    }
    seen.recordingLine = dlg.findChild<QLabel*>(QStringLiteral("label_recording"))->text();
}

}  // namespace

class ReplayWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void recorded_playsSeeksAndStepsToItsRows();
    void droppedFile_playsIt();
    void damagedOrForeign_saysWhyAndKeepsWhatItRead_data();
    void damagedOrForeign_saysWhyAndKeepsWhatItRead();
    void calibration_fitsTheRecordedRawFieldAndSendsNothing();
    void calibration_recordingClosedUnderIt_endsItsRecordingMode();
    void calibration_offWithItsReasonWithoutRawField();

private:
    // Recorded once, with the raw field, while the device was turned through spread poses.
    QString rawFieldCsv();
    QString rawCsv;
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
    pressKey(&window, Qt::Key_Space);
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

QString ReplayWindowTest::rawFieldCsv() {
    if (!rawCsv.isEmpty()) return rawCsv;
    const QString path = dir.filePath(QStringLiteral("raw-field.csv"));
    SimPort port(deviceAt(115200, 100, OUTPUTS_WITH_RAW_FIELD));
    if (!port.started()) return QString();
    usePorts({port.name()}, port.directory());
    MainWindow window;
    window.show();
    window.recordWhenConnected(path, QString());
    scanAndConnect(window, port.name());
    caltest::Turner turner(port.sim());
    // Five seconds: a sample every tenth of a second of it gives some fifty poses.
    if (!waitFor([&] { return rectest::readCsv(path).rows.size() >= 500; }, 60000)) return QString();
    action(window, "actionStopRecording")->trigger();
    if (!waitFor([&] { return !action(window, "actionStopRecording")->isEnabled(); }, 20000)) return QString();
    rawCsv = path;
    return rawCsv;
}

// Start plays the paused recording; the collection ends with it, and the fit's
// centre is the device's hard iron: the model has no noise, so it is off by the
// solver's tolerance only, far below a thousandth of the field's radius.
void ReplayWindowTest::calibration_fitsTheRecordedRawFieldAndSendsNothing() {
    const QString path = rawFieldCsv();
    QVERIFY(!path.isEmpty());
    SimPort port(deviceAt(115200, 100, OUTPUTS_WITH_RAW_FIELD));
    QVERIFY(port.started());
    usePorts({port.name()}, port.directory());
    MainWindow window;
    window.show();
    scanAndConnect(window, port.name());
    QVERIFY(status(window).startsWith(QLatin1String("Connected to")));
    QVERIFY(window.openRecording(path));
    QAction* calibration = action(window, "actionCalibration");
    QVERIFY(waitFor([&] { return calibration->isEnabled(); }, 20000));
    QVERIFY(calibration->toolTip().contains(QLatin1String("nothing is sent")));
    for (const char* name : {"actionShowDeviceInfo_2", "actionOpenSettings"})
        QVERIFY2(!action(window, name)->isEnabled(), name);
    ReplayPlayer* player = bar(window)->player();
    player->pause();
    player->seek(player->startSeconds());
    QVERIFY(waitFor([&] { return std::abs(player->position() - player->startSeconds()) < 1e-6; }, 20000));
    // The connection is over: from here on the device must hear nothing.
    QTest::qWait(200);
    port->clearReceived();

    const QString exported = dir.filePath(QStringLiteral("from-recording.txt"));
    CalibrationSeen seen;
    ModalDriver modal([&](QWidget* w) {
        auto* dlg = qobject_cast<MagnetoCalibrationDialog*>(w);
        if (!dlg) {
            w->close();
            return;
        }
        seen.opened = dlg->isOnRecording();
        noteDeviceParts(*dlg, seen);
        // The recording plays fast and the test takes a sample per tenth of a
        // second of it, so a loaded machine gives as many as an idle one.
        dlg->stopSampleTimer();
        player->setSpeed(ReplayPlayer::MAX_SPEED);
        caltest::click(*dlg, "push_start_calib");
        double sampledAt = player->position();
        while (dlg->isCollecting()) {
            if (!QTest::qWaitFor([&] { return !dlg->isCollecting() || player->position() >= sampledAt + 0.1; }, 20000))
                break;
            sampledAt = player->position();
            dlg->sampleTick();
        }
        seen.collectionEnded = !dlg->isCollecting();
        // The fit left Apply off too.
        noteDeviceParts(*dlg, seen);
        seen.samples = dlg->collectedSamples().size();
        seen.haveResult = dlg->currentResult() != nullptr;
        seen.bias = dlg->fittedBias();
        seen.exported = dlg->exportSamplesTo(exported);
        seen.log = caltest::logLines(*dlg);
        dlg->close();
    });
    calibration->trigger();
    QVERIFY(waitFor([&] { return !modal.seen().isEmpty() && !QApplication::activeModalWidget(); }, 150000));
    QCOMPARE(modal.seen(), QStringList{"MagnetoCalibrationDialog"});
    QVERIFY(seen.opened);
    QVERIFY2(seen.deviceButtonsOn.isEmpty(), qPrintable(seen.deviceButtonsOn.join(u' ')));
    for (const QString& tip : seen.deviceButtonTips) QVERIFY2(tip.contains(QLatin1String("no device")), qPrintable(tip));
    QVERIFY2(seen.recordingLine.contains(QLatin1String("Start plays it again")), qPrintable(seen.recordingLine));
    QVERIFY(seen.collectionEnded);
    QVERIFY2(seen.log.contains(QStringLiteral("The recording has ended; the collection stops with it.")),
             qPrintable(seen.log.join(u'\n')));
    QVERIFY2(seen.samples >= 10, qPrintable(QString::number(seen.samples)));
    QVERIFY(seen.haveResult);
    const imusim::Vec3 iron = imusim::SimConfig{}.hardIron;
    const Eigen::Vector3f expected{static_cast<float>(iron[0]), static_cast<float>(iron[1]), static_cast<float>(iron[2])};
    const double radius = imusim::SimConfig{}.fieldRadius;
    QVERIFY2((seen.bias - expected).norm() < 1e-3 * radius,
             qPrintable(QStringLiteral("bias %1 %2 %3").arg(seen.bias[0]).arg(seen.bias[1]).arg(seen.bias[2])));
    QVERIFY(seen.exported);
    QVERIFY(QFile(exported).size() > 0);
    QCOMPARE(port->received().size(), std::size_t(0));
    QVERIFY(window.isReplaying());
}

// The recording closed while the dialog is open (here by opening another): the
// collection stops with what it had, the dialog lets go of the feed, and the next
// recording's samples are not taken.
void ReplayWindowTest::calibration_recordingClosedUnderIt_endsItsRecordingMode() {
    const QString path = rawFieldCsv();
    QVERIFY(!path.isEmpty());
    usePorts({}, dir.path() + QLatin1Char('/'));
    MainWindow window;
    window.show();
    QVERIFY(window.openRecording(path));
    QAction* calibration = action(window, "actionCalibration");
    QVERIFY(waitFor([&] { return calibration->isEnabled(); }, 20000));

    bool collected = false, stopped = false, startOff = false;
    std::size_t atClose = 0, later = 0;
    QString line;
    ModalDriver modal([&](QWidget* w) {
        auto* dlg = qobject_cast<MagnetoCalibrationDialog*>(w);
        if (!dlg) {
            w->close();
            return;
        }
        caltest::click(*dlg, "push_start_calib");
        collected = QTest::qWaitFor([&] { return dlg->collectedSamples().size() >= 3; }, 60000);
        window.openRecording(rawCsv);
        stopped = !dlg->isCollecting();
        atClose = dlg->collectedSamples().size();
        startOff = !caltest::child<QPushButton>(*dlg, "push_start_calib")->isEnabled();
        line = dlg->findChild<QLabel*>(QStringLiteral("label_recording"))->text();
        QTest::qWait(1500);  // the new recording plays meanwhile
        later = dlg->collectedSamples().size();
        dlg->close();
    });
    calibration->trigger();
    QVERIFY(waitFor([&] { return !modal.seen().isEmpty() && !QApplication::activeModalWidget(); }, 90000));
    QVERIFY(collected);
    QVERIFY(stopped);
    QVERIFY(startOff);
    QVERIFY2(line.contains(QLatin1String("was closed")), qPrintable(line));
    QCOMPARE(later, atClose);
    QVERIFY(window.isReplaying());
}

// A recording without the raw field: the action stays off and says why, after
// the recording has played for a while; triggered anyway, it opens nothing.
void ReplayWindowTest::calibration_offWithItsReasonWithoutRawField() {
    usePorts({}, dir.path() + QLatin1Char('/'));
    MainWindow window;
    window.show();
    QVERIFY(window.openRecording(csv));
    ReplayPlayer* player = bar(window)->player();
    QVERIFY(waitFor([&] { return player->position() > player->startSeconds() + 1.0; }, 20000));
    QAction* calibration = action(window, "actionCalibration");
    QVERIFY(!calibration->isEnabled());
    QVERIFY2(calibration->toolTip().contains(QLatin1String("no raw magnetic field")), qPrintable(calibration->toolTip()));
    ModalDriver modal([](QWidget* w) { w->close(); });
    calibration->trigger();
    QTest::qWait(300);
    QCOMPARE(modal.seen(), QStringList{});
}

QTEST_MAIN(ReplayWindowTest)
#include "tst_replay.moc"
