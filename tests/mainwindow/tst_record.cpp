// Recording from the window: the dialog, the state in the status bar, Stop, a
// refused path (a named pipe too), a recording asked for before the connection,
// and a disk that stalls: Stop, closing the window and SIGTERM leave the window
// live while the writer finishes, and every frame taken reaches the file.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>

#include "app/quit_signals.h"
#include "app/record_dialog.h"
#include "record/recorder.h"
#include "tests/common/heartbeat.h"
#include "tests/record/record_support.h"
#include "window_fixture.h"

using namespace mwtest;

namespace {

// Fills the record dialog and accepts it; any other modal widget (a message
// box) is recorded by its text and closed.
std::function<void(QWidget*)> fillRecordDialog(QString csv, QString raw, QStringList* messages,
                                               bool replace = false) {
    return [=](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            messages->append(box->text());
            if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                (replace ? yes : box->button(QMessageBox::No))->click();
            else
                box->accept();
            return;
        }
        auto* dialog = qobject_cast<RecordDialog*>(w);
        if (!dialog) {
            w->close();
            return;
        }
        dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_csv"))->setText(csv);
        dialog->findChild<QCheckBox*>(QStringLiteral("check_raw"))->setChecked(!raw.isEmpty());
        if (!raw.isEmpty()) dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_raw"))->setText(raw);
        // Clicked from the event loop: a question the dialog asks then is a new modal
        // widget for the driver, whose timer does not fire inside its own handler.
        QTimer::singleShot(0, dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                           &QAbstractButton::click);
    };
}

int csvLines(const QString& path) { return rectest::readCsv(path).rows.size(); }

// The suite's bound on how long the event loop may be held (see tst_heartbeat.cpp).
constexpr qint64 MAX_LATE_MS = 500;

// Stands for a disk that has stalled: every write of the recorder waits while held.
class DiskGate {
public:
    std::function<void()> gate() {
        return [this] {
            std::unique_lock<std::mutex> guard(lock);
            if (letThrough > 0) {
                --letThrough;
                return;
            }
            ++waits;
            changed.wait(guard, [this] { return !held; });
        };
    }
    // Held from now on, but for the next `writes` writes (the header).
    void hold(int writes = 0) {
        std::lock_guard<std::mutex> guard(lock);
        held = true;
        letThrough = writes;
    }
    void release() {
        std::lock_guard<std::mutex> guard(lock);
        held = false;
        changed.notify_all();
    }
    bool writerWaiting() {
        std::lock_guard<std::mutex> guard(lock);
        return held && waits > 0;
    }
    ~DiskGate() { release(); }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    int letThrough = 0;
    int waits = 0;
};

// The rows are consecutive frames the device sent, bit for bit.
QString rowsAreSentFrames(const rectest::CsvFile& file, const std::vector<std::vector<std::uint8_t>>& frames) {
    if (file.rows.isEmpty()) return QStringLiteral("no rows");
    std::size_t first = 0;
    while (first < frames.size() && !rectest::compareRow(file.rows[0], rectest::expectedCells(frames[first])).isEmpty())
        ++first;
    if (first + std::size_t(file.rows.size()) > frames.size()) return QStringLiteral("rows not among the frames sent");
    for (int i = 1; i < file.rows.size(); ++i) {
        const QString diff = rectest::compareRow(file.rows[i], rectest::expectedCells(frames[first + std::size_t(i)]));
        if (!diff.isEmpty()) return QStringLiteral("line %1: %2").arg(i + 2).arg(diff);
    }
    return {};
}

// Records to csv from the window's menu with the disk held, once enough is taken.
bool recordWithDiskHeld(ConnectedWindow& c, DiskGate& disk, const QString& csv) {
    Recorder* recorder = c.window.findChild<Recorder*>();
    if (!recorder) return false;
    recorder->setWriteGate(disk.gate());
    disk.hold(1);  // the header only
    c.port->keepSentFrames(true);
    QStringList messages;
    {
        ModalDriver driver(fillRecordDialog(csv, QString(), &messages));
        action(c.window, "actionRecordToFile")->trigger();
    }
    if (!messages.isEmpty() || !waitFor([&] { return !rectest::readCsv(csv).header.isEmpty(); }, 20000))
        return false;
    return waitFor([&] { return disk.writerWaiting() && recorder->framesTaken() >= 100; }, 20000);
}

}  // namespace

class RecordWindowTest : public QObject {
    Q_OBJECT
private slots:
    void recordToFile_showsStateAndStopEndsIt();
    void unwritablePath_showsMessageAndDoesNotRecord();
    void existingFile_isReplacedOnlyWhenConfirmed_data();
    void existingFile_isReplacedOnlyWhenConfirmed();
    void recordWhenConnected_startsOnceTheConnectionIsUp();
    void namedPipe_refusedWithMessageWindowStaysLive();
    void stalledDisk_stopAndCloseStayLiveEveryFrameWritten();
    void quitSignal_whileRecording_everyFrameTakenIsInTheFile();
    void program_sigtermWhileRecording_endsCleanlyWithWholeLines_data();
    void program_sigtermWhileRecording_endsCleanlyWithWholeLines();
};

void RecordWindowTest::recordToFile_showsStateAndStopEndsIt() {
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("window.csv"));
    const QString raw = dir.filePath(QStringLiteral("window.imucap"));
    ConnectedWindow c(deviceAt(115200));
    QVERIFY(c.connected());
    QAction* stop = action(c.window, "actionStopRecording");
    QVERIFY(!stop->isEnabled());
    QVERIFY(!label(c.window, "label_recording")->isVisible());

    QStringList messages;
    {
        ModalDriver driver(fillRecordDialog(csv, raw, &messages));
        action(c.window, "actionRecordToFile")->trigger();
    }
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
    QVERIFY(stop->isEnabled());
    QVERIFY(!action(c.window, "actionRecordToFile")->isEnabled());
    QLabel* state = label(c.window, "label_recording");
    QVERIFY(waitFor([&] { return state->text().contains(QLatin1String("line")) && csvLines(csv) >= 100; }, 20000));
    QVERIFY(state->isVisible());
    QVERIFY2(state->text().startsWith(QLatin1String("Recording 00:00:")), qPrintable(state->text()));

    stop->trigger();
    QVERIFY(!stop->isEnabled());
    QVERIFY(waitFor([&] { return !state->isVisible(); }, 20000));
    const int lines = csvLines(csv);
    QTest::qWait(300);
    QCOMPARE(csvLines(csv), lines);  // nothing more after Stop
    QVERIFY(QFileInfo(raw).size() > 1000);
}

void RecordWindowTest::unwritablePath_showsMessageAndDoesNotRecord() {
    ConnectedWindow c(deviceAt(115200));
    QVERIFY(c.connected());
    QStringList messages;
    {
        // The writer finds the folder missing and says so after the dialog is gone.
        ModalDriver driver(fillRecordDialog(QStringLiteral("/nonexistent/folder/x.csv"), QString(), &messages));
        action(c.window, "actionRecordToFile")->trigger();
        QVERIFY(waitFor([&] { return !messages.isEmpty(); }, 20000));
        QVERIFY(waitFor([&] { return action(c.window, "actionRecordToFile")->isEnabled(); }, 20000));
    }
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().contains(QLatin1String("/nonexistent/folder/x.csv")), qPrintable(messages.first()));
    QVERIFY(!action(c.window, "actionStopRecording")->isEnabled());
    QVERIFY(action(c.window, "actionRecordToFile")->isEnabled());
}

void RecordWindowTest::existingFile_isReplacedOnlyWhenConfirmed_data() {
    QTest::addColumn<bool>("replace");
    QTest::newRow("kept") << false;
    QTest::newRow("replaced") << true;
}

void RecordWindowTest::existingFile_isReplacedOnlyWhenConfirmed() {
    QFETCH(bool, replace);
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("earlier.csv"));
    {
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("an earlier recording\n");
    }
    ConnectedWindow c(deviceAt(115200));
    QVERIFY(c.connected());
    QStringList messages;
    {
        // Without the question answered Yes the dialog stays open: cancel it then.
        ModalDriver driver([&, first = true](QWidget* w) mutable {
            if (!first && qobject_cast<RecordDialog*>(w)) {
                static_cast<QDialog*>(w)->reject();
                return;
            }
            first = false;
            fillRecordDialog(csv, QString(), &messages, replace)(w);
        });
        action(c.window, "actionRecordToFile")->trigger();
    }
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().contains(csv), qPrintable(messages.first()));
    QCOMPARE(action(c.window, "actionStopRecording")->isEnabled(), replace);
    if (replace)
        QVERIFY(waitFor([&] { return csvLines(csv) >= 10; }, 20000));
    else
        QCOMPARE(rectest::readCsv(csv).header, QByteArray("an earlier recording"));
}

void RecordWindowTest::recordWhenConnected_startsOnceTheConnectionIsUp() {
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("later.csv"));
    SimPort port(deviceAt(115200));
    QVERIFY(port.started());
    usePorts({port.name()}, port.directory());
    MainWindow window;
    window.show();
    window.recordWhenConnected(csv, QString());
    QTest::qWait(300);
    QVERIFY(!QFileInfo::exists(csv));
    scanAndConnect(window, port.name());
    QVERIFY(status(window).startsWith(QLatin1String("Connected to")));
    QVERIFY(action(window, "actionStopRecording")->isEnabled());
    QVERIFY(waitFor([&] { return csvLines(csv) >= 50; }, 20000));
}

// A named pipe nobody reads would hold open() for good.
void RecordWindowTest::namedPipe_refusedWithMessageWindowStaysLive() {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.csv"));
    QVERIFY(::mkfifo(fifo.toLocal8Bit().constData(), 0600) == 0);
    ConnectedWindow c(deviceAt(115200));
    QVERIFY(c.connected());
    Heartbeat beat;
    QStringList messages;
    {
        // The dialog asks whether to replace what is there (yes), then the refusal comes.
        ModalDriver driver(fillRecordDialog(fifo, QString(), &messages, true));
        action(c.window, "actionRecordToFile")->trigger();
        QVERIFY(waitFor([&] { return messages.size() == 2; }, 20000));
    }
    beat.stop();
    QVERIFY2(messages.last().contains(fifo) && messages.last().contains(QLatin1String("not a regular file")),
             qPrintable(messages.last()));
    QVERIFY(waitFor([&] { return action(c.window, "actionRecordToFile")->isEnabled(); }, 20000));
    QVERIFY(!action(c.window, "actionStopRecording")->isEnabled());
    QVERIFY2(beat.worstLateMs() <= MAX_LATE_MS, qPrintable(QStringLiteral("%1 ms late").arg(beat.worstLateMs())));
}

void RecordWindowTest::stalledDisk_stopAndCloseStayLiveEveryFrameWritten() {
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("stalled.csv"));
    ConnectedWindow c(deviceAt(115200, 200));
    QVERIFY(c.connected());
    DiskGate disk;
    QVERIFY(recordWithDiskHeld(c, disk, csv));
    Recorder* recorder = c.window.findChild<Recorder*>();
    QLabel* state = label(c.window, "label_recording");

    Heartbeat beat;
    action(c.window, "actionStopRecording")->trigger();
    QCOMPARE(state->text(), QStringLiteral("Finishing the recording…"));
    QVERIFY(!action(c.window, "actionStopRecording")->isEnabled());
    QVERIFY(!action(c.window, "actionRecordToFile")->isEnabled());
    QVERIFY(!c.window.close());  // waits for the file, without holding the window
    QVERIFY(c.window.isVisible());
    QVERIFY(waitFor([&] { return beat.beats >= 25; }, 20000));
    QVERIFY(c.window.isVisible());
    QCOMPARE(state->text(), QStringLiteral("Finishing the recording…"));
    QCOMPARE(csvLines(csv), 0);

    disk.release();
    QVERIFY(waitFor([&] { return !c.window.isVisible(); }, 20000));  // then it closes
    beat.stop();
    QVERIFY2(beat.worstLateMs() <= MAX_LATE_MS, qPrintable(QStringLiteral("%1 ms late").arg(beat.worstLateMs())));
    const rectest::CsvFile file = rectest::readCsv(csv);
    QCOMPARE(std::uint64_t(file.rows.size()), recorder->framesTaken());
    const QString diff = rowsAreSentFrames(file, c.port->sentDataFrames());
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// SIGTERM is taken as main() takes it. The disk is held until the signal has
// come, so every line in the file is written on the way out.
void RecordWindowTest::quitSignal_whileRecording_everyFrameTakenIsInTheFile() {
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("signal.csv"));
    QApplication::setQuitOnLastWindowClosed(false);  // later tests still need the loop
    const auto restore = qScopeGuard([] { QApplication::setQuitOnLastWindowClosed(true); });
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, qApp, &QApplication::closeAllWindows);
    ConnectedWindow c(deviceAt(115200, 200));
    QVERIFY(c.connected());
    DiskGate disk;
    QVERIFY(recordWithDiskHeld(c, disk, csv));
    Recorder* recorder = c.window.findChild<Recorder*>();

    Heartbeat beat;
    QVERIFY(::raise(SIGTERM) == 0);
    QVERIFY(waitFor([&] { return recorder->isFinishing(); }, 20000));
    QVERIFY(c.window.isVisible());
    QCOMPARE(label(c.window, "label_recording")->text(), QStringLiteral("Finishing the recording…"));
    QCOMPARE(csvLines(csv), 0);  // nothing written before the signal
    disk.release();
    QVERIFY(waitFor([&] { return !c.window.isVisible(); }, 20000));
    beat.stop();
    QVERIFY2(beat.worstLateMs() <= MAX_LATE_MS, qPrintable(QStringLiteral("%1 ms late").arg(beat.worstLateMs())));
    const rectest::CsvFile file = rectest::readCsv(csv);
    QVERIFY(file.endsWithNewline);
    QVERIFY(file.rows.size() >= 100);
    QCOMPARE(std::uint64_t(file.rows.size()), recorder->framesTaken());
    const QString diff = rowsAreSentFrames(file, c.port->sentDataFrames());
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void RecordWindowTest::program_sigtermWhileRecording_endsCleanlyWithWholeLines_data() {
    QTest::addColumn<qint64>("sizeLimit");  // the program's file size limit, 0 for none
    QTest::newRow("no limit") << qint64(0);
    // Past the limit the CSV fails with EFBIG; SIGXFSZ must not end the program.
    QTest::newRow("a file size limit") << qint64(50 * 1000 + 3);
}

// The real program, as a user runs it: imu-config --record, then SIGTERM.
void RecordWindowTest::program_sigtermWhileRecording_endsCleanlyWithWholeLines() {
    QFETCH(qint64, sizeLimit);
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("program.csv"));
    SimPort port(deviceAt(115200, 200));
    QVERIFY(port.started());
    port->keepSentFrames(true);
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (sizeLimit > 0) {
        program.setChildProcessModifier([sizeLimit] {
            rlimit limit{rlim_t(sizeLimit), rlim_t(sizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    program.start(QStringLiteral(IMU_CONFIG_PATH),
                  {QStringLiteral("--port"), port.path(), QStringLiteral("--baud"), QStringLiteral("115200"),
                   QStringLiteral("--record"), csv});
    QVERIFY(program.waitForStarted(30000));
    if (sizeLimit > 0) {
        // Fills up to the limit (the next block fails there) and goes on running.
        QVERIFY(waitFor([&] { return QFileInfo(csv).size() > sizeLimit - 400; }, 60000));
        const std::uint64_t sent = port->dataFramesSent();
        QVERIFY(waitFor([&] { return port->dataFramesSent() > sent + 1000; }, 60000));
        QCOMPARE(program.state(), QProcess::Running);
    } else {
        QVERIFY(waitFor([&] { return csvLines(csv) >= 200; }, 60000));
    }
    program.terminate();  // SIGTERM
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    const rectest::CsvFile file = rectest::readCsv(csv);
    QVERIFY(file.endsWithNewline);
    if (sizeLimit > 0) QVERIFY(QFileInfo(csv).size() <= sizeLimit);
    const QString diff = rowsAreSentFrames(file, port->sentDataFrames());
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

QTEST_MAIN(RecordWindowTest)
#include "tst_record.moc"
