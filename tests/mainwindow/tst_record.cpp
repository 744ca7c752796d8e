// Recording from the window: the dialog, the state in the status bar, Stop, a
// refused path (a named pipe too), a recording asked for before the connection,
// and a disk that stalls: Stop, closing the window, SIGTERM and SIGHUP leave the
// window live while the writer finishes, and every frame taken reaches the file;
// SIGQUIT keeps its default, and a hang-up ignored at start stays ignored.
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
#include "testsupport/heartbeat.h"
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

// The program's settings in a folder of the test's own; the window's layout is
// written there when the program ends as closing its window does.
class ProgramSettings {
public:
    explicit ProgramSettings(QProcess& program) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.path());
        program.setProcessEnvironment(env);
    }
    bool windowSaved() const {
        const QSettings saved(folder.path() + QStringLiteral("/com.example/VeyraImuConfig.conf"), QSettings::IniFormat);
        return saved.contains(QStringLiteral("window/geometry"));
    }

private:
    QTemporaryDir folder;
};

// The suite's bound on how long the event loop may be held (see tst_heartbeat.cpp).
constexpr qint64 MAX_LATE_MS = 500;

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
bool recordWithDiskHeld(ConnectedWindow& c, rectest::DiskGate& disk, const QString& csv) {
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
    void quitSignal_whileRecording_everyFrameTakenIsInTheFile_data();
    void quitSignal_whileRecording_everyFrameTakenIsInTheFile();
    void program_sigtermWhileRecording_endsCleanlyWithWholeLines_data();
    void program_sigtermWhileRecording_endsCleanlyWithWholeLines();
    void program_sigquit_endsAtOnceAsByDefault();
    void program_hangupIgnoredAtStart_staysIgnored();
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
    rectest::DiskGate disk;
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

void RecordWindowTest::quitSignal_whileRecording_everyFrameTakenIsInTheFile_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP, the terminal closed") << SIGHUP;
}

// The signal is taken as main() takes it. The disk is held until the signal has
// come, so every line in the file is written on the way out.
void RecordWindowTest::quitSignal_whileRecording_everyFrameTakenIsInTheFile() {
    QFETCH(int, signalNumber);
    // A runner started under nohup would have the hang-up ignored already.
    std::signal(SIGHUP, SIG_DFL);
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("signal.csv"));
    QApplication::setQuitOnLastWindowClosed(false);  // later tests still need the loop
    const auto restore = qScopeGuard([] { QApplication::setQuitOnLastWindowClosed(true); });
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, qApp, &QApplication::closeAllWindows);
    ConnectedWindow c(deviceAt(115200, 200));
    QVERIFY(c.connected());
    rectest::DiskGate disk;
    QVERIFY(recordWithDiskHeld(c, disk, csv));
    Recorder* recorder = c.window.findChild<Recorder*>();

    Heartbeat beat;
    QVERIFY(::raise(signalNumber) == 0);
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
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<qint64>("sizeLimit");  // the program's file size limit, 0 for none
    QTest::newRow("SIGTERM") << SIGTERM << qint64(0);
    // Past the limit the CSV fails with EFBIG; SIGXFSZ must not end the program.
    QTest::newRow("SIGTERM, a file size limit") << SIGTERM << qint64(50 * 1000 + 3);
    QTest::newRow("SIGHUP, the terminal closed") << SIGHUP << qint64(0);
}

// The real program, as a user runs it: imu-config --record, then the signal. It
// ends as closing its window does: exit 0, whole lines, the settings saved.
void RecordWindowTest::program_sigtermWhileRecording_endsCleanlyWithWholeLines() {
    QFETCH(int, signalNumber);
    QFETCH(qint64, sizeLimit);
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("program.csv"));
    SimPort port(deviceAt(115200, 200));
    QVERIFY(port.started());
    port->keepSentFrames(true);
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const ProgramSettings settings(program);
    program.setChildProcessModifier([sizeLimit] {
        // As from a terminal, whatever the runner ignores.
        ::signal(SIGHUP, SIG_DFL);
        if (sizeLimit > 0) {
            rlimit limit{rlim_t(sizeLimit), rlim_t(sizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
    });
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
    QVERIFY(!settings.windowSaved());
    QVERIFY(::kill(pid_t(program.processId()), signalNumber) == 0);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(settings.windowSaved());

    const rectest::CsvFile file = rectest::readCsv(csv);
    QVERIFY(file.endsWithNewline);
    if (sizeLimit > 0) QVERIFY(QFileInfo(csv).size() <= sizeLimit);
    const QString diff = rowsAreSentFrames(file, port->sentDataFrames());
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// The way to end the program at once stays: no clean-up, no settings written.
void RecordWindowTest::program_sigquit_endsAtOnceAsByDefault() {
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("quit.csv"));
    SimPort port(deviceAt(115200, 200));
    QVERIFY(port.started());
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const ProgramSettings settings(program);
    program.setChildProcessModifier([] {
        ::signal(SIGQUIT, SIG_DFL);
        rlimit noCore{0, 0};  // its default dumps core: not from a test
        ::setrlimit(RLIMIT_CORE, &noCore);
    });
    program.start(QStringLiteral(IMU_CONFIG_PATH),
                  {QStringLiteral("--port"), port.path(), QStringLiteral("--baud"), QStringLiteral("115200"),
                   QStringLiteral("--record"), csv});
    QVERIFY(program.waitForStarted(30000));
    QVERIFY(waitFor([&] { return csvLines(csv) >= 200; }, 60000));
    QVERIFY(::kill(pid_t(program.processId()), SIGQUIT) == 0);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    QVERIFY(!settings.windowSaved());
}

// Started under nohup, the program keeps running when the terminal goes, and
// still ends cleanly when asked to.
void RecordWindowTest::program_hangupIgnoredAtStart_staysIgnored() {
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("nohup.csv"));
    SimPort port(deviceAt(115200, 200));
    QVERIFY(port.started());
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const ProgramSettings settings(program);
    // nohup sets the hang-up aside and then becomes the program, as a user's would.
    program.setWorkingDirectory(dir.path());
    program.start(QStringLiteral("nohup"),
                  {QStringLiteral(IMU_CONFIG_PATH), QStringLiteral("--port"), port.path(), QStringLiteral("--baud"),
                   QStringLiteral("115200"), QStringLiteral("--record"), csv});
    QVERIFY(program.waitForStarted(30000));
    QVERIFY(waitFor([&] { return csvLines(csv) >= 200; }, 60000));
    QVERIFY(::kill(pid_t(program.processId()), SIGHUP) == 0);
    // Still recording: the file goes on growing.
    const int lines = csvLines(csv);
    QVERIFY(waitFor([&] { return csvLines(csv) >= lines + 200; }, 60000));
    QCOMPARE(program.state(), QProcess::Running);
    program.terminate();
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(settings.windowSaved());
}

QTEST_MAIN(RecordWindowTest)
#include "tst_record.moc"
