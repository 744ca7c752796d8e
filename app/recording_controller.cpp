/*
 * Drives one Recorder from two menu actions, a status bar label and the window's close event.
 * Requests go through start() and stop() to the recorder, and showState() reads its state back to
 * set the actions and the label, so no copy of that state is kept here. A timer repeats
 * showState() while a recording runs. The recorder's finished signal stops the timer and, when a
 * close of the window was held back, closes it again.
 */
#include "recording_controller.h"

#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>

#include "app/app_settings.h"
#include "app/record_dialog.h"
#include "record/recorder.h"

namespace {

constexpr int STATE_REFRESH_MS = 500;

// Cuts to whole seconds: 3725999 ms is 3725 s, shown as 01:02:05. Hours do not wrap at 24; two
// digits are the least width, so 100 hours take three.
QString clock(qint64 ms) {
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

RecordingController::RecordingController(LiveFeed& feed, QMainWindow* w, QMenu* menu)
    : QObject(w), window(w), recorder(new Recorder(feed, this)) {
    menu->addSeparator();
    recordAction = menu->addAction(QString());
    recordAction->setObjectName(QStringLiteral("actionRecordToFile"));
    stopAction = menu->addAction(QString());
    stopAction->setObjectName(QStringLiteral("actionStopRecording"));
    stateLabel = new QLabel(w);
    stateLabel->setObjectName(QStringLiteral("label_recording"));
    w->statusBar()->addPermanentWidget(stateLabel);
    stateTimer = new QTimer(this);
    stateTimer->setInterval(STATE_REFRESH_MS);

    connect(recordAction, &QAction::triggered, this, &RecordingController::openDialog);
    connect(stopAction, &QAction::triggered, this, &RecordingController::stop);
    connect(stateTimer, &QTimer::timeout, this, &RecordingController::showState);
    connect(recorder, &Recorder::failed, this, &RecordingController::onFailed);
    connect(recorder, &Recorder::finished, this, &RecordingController::onFinished);
    w->installEventFilter(this);
    // The actions were made with empty texts, which this fills in. showState() follows because
    // retranslate() calls it only while recording.
    retranslate();
    showState();
}

RecordingController::~RecordingController() {
    // The files are complete when the window goes. Normally the close of the
    // window waited for that already; the widgets may be gone by now.
    recorder->disconnect(this);
    recorder->stop();
    recorder->waitForFinished();
}

// Replaces an earlier request; two empty paths cancel it.
void RecordingController::recordWhenConnected(const QString& csvPath, const QString& capturePath) {
    pendingCsv = csvPath;
    pendingCapture = capturePath;
}

void RecordingController::onConnectionUp() {
    // A recording still finishing would make start() wait for it.
    if ((pendingCsv.isEmpty() && pendingCapture.isEmpty()) || recorder->isFinishing()) return;
    // Taken and cleared before start(), which may open a modal message: a connection coming up
    // meanwhile finds nothing pending. A request therefore serves one connection, and a later
    // reconnect does not start it again.
    const QString csv = pendingCsv;
    const QString capture = pendingCapture;
    pendingCsv.clear();
    pendingCapture.clear();
    start(csv, capture);
}

bool RecordingController::start(const QString& csvPath, const QString& capturePath) {
    const bool ok = recorder->start(csvPath, capturePath);
    if (ok) stateTimer->start();
    // Before the warning, which blocks until it is answered, so the menu and label are already
    // right behind it.
    showState();
    if (!ok) QMessageBox::warning(window, tr("Recording"), recorder->errorText());
    return ok;
}

void RecordingController::stop() {
    recorder->stop();
    showState();
}

bool RecordingController::isRecording() const { return recorder->isRecording(); }

bool RecordingController::isFinishing() const { return recorder->isFinishing(); }

void RecordingController::openDialog() {
    RecordDialog dialog(window);
    dialog.setFolder(AppSettings::recordFolder());
    if (dialog.exec() != QDialog::Accepted) return;
    // With both files chosen, the decoded data's folder is remembered; the raw file's folder
    // counts only when it is the only file.
    const QString chosen = dialog.csvPath().isEmpty() ? dialog.rawPath() : dialog.csvPath();
    AppSettings::setRecordFolder(QFileInfo(chosen).absolutePath());
    start(dialog.csvPath(), dialog.rawPath());
}

// One file failed; the other, if any, goes on. Shown without waiting for an
// answer, so that a stream of news never stacks modal loops.
void RecordingController::onFailed(const QString& message) {
    showState();
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Recording"), message, QMessageBox::Ok, window);
    // open() returns at once, so the box must outlive this call and deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("recordingMessage"));
    box->open();
}

void RecordingController::onFinished() {
    stateTimer->stop();
    showState();
    if (closeWhenFinished) {
        closeWhenFinished = false;
        // Posted, so the window closes after this slot has returned. The new close event then
        // passes eventFilter(), as nothing is recording or finishing.
        QTimer::singleShot(0, window, &QWidget::close);
    }
}

void RecordingController::showState() {
    const bool on = recorder->isRecording();
    const bool finishing = recorder->isFinishing();
    // Between Stop and the finished signal neither action is offered.
    recordAction->setEnabled(!on && !finishing);
    stopAction->setEnabled(on);
    if (finishing) {
        stateLabel->setText(tr("Finishing the recording…"));
        stateLabel->setVisible(true);
        return;
    }
    if (!on) {
        stateLabel->clear();
        stateLabel->setVisible(false);
        return;
    }
    const QString time = clock(recorder->elapsedMs());
    // Without a decoded file there are no lines to count, so the chunks of raw bytes are shown.
    // The number goes to tr() as an int, which picks the plural form.
    if (recorder->csvPath().isEmpty())
        stateLabel->setText(tr("Recording raw bytes %1, %n chunk(s)", nullptr,
                               static_cast<int>(recorder->chunksWritten())).arg(time));
    else
        stateLabel->setText(tr("Recording %1, %n line(s)", nullptr,
                               static_cast<int>(recorder->linesWritten())).arg(time));
    stateLabel->setVisible(true);
}

void RecordingController::retranslate() {
    recordAction->setText(tr("Record to File…"));
    stopAction->setText(tr("Stop Recording"));
    if (recorder->isRecording()) showState();
}

// Closing the window (or a quit signal, which closes it) first lets the writer
// finish, so every frame taken reaches the file; the window stays live meanwhile.
bool RecordingController::eventFilter(QObject* watched, QEvent* event) {
    // The controller is no widget and gets no changeEvent(), so it learns of a new language from
    // the window's events. The event still goes on to the window.
    if (watched == window && event->type() == QEvent::LanguageChange) retranslate();
    if (watched == window && event->type() == QEvent::Close && (isRecording() || isFinishing())) {
        // Ignoring the event and returning true keeps the window open; onFinished() sees the flag
        // and closes it.
        event->ignore();
        closeWhenFinished = true;
        stop();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
