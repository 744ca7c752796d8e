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

QString clock(qint64 ms) {
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

RecordingController::RecordingController(boost::shared_ptr<imu> device, QMainWindow* w, QMenu* menu)
    : QObject(w), window(w), recorder(new Recorder(std::move(device), this)) {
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
    connect(recorder, &Recorder::failed, this, &RecordingController::onFailed, Qt::QueuedConnection);
    w->installEventFilter(this);
    retranslate();
    showState();
}

RecordingController::~RecordingController() {
    // The files are complete when the window goes.
    recorder->stop();
}

void RecordingController::recordWhenConnected(const QString& csvPath, const QString& capturePath) {
    pendingCsv = csvPath;
    pendingCapture = capturePath;
}

void RecordingController::onConnectionUp() {
    if (pendingCsv.isEmpty() && pendingCapture.isEmpty()) return;
    const QString csv = pendingCsv;
    const QString capture = pendingCapture;
    pendingCsv.clear();
    pendingCapture.clear();
    start(csv, capture);
}

bool RecordingController::start(const QString& csvPath, const QString& capturePath) {
    const bool ok = recorder->start(csvPath, capturePath);
    if (ok) stateTimer->start();
    showState();
    if (!ok) QMessageBox::warning(window, tr("Recording"), recorder->errorText());
    return ok;
}

void RecordingController::stop() {
    recorder->stop();
    stateTimer->stop();
    showState();
}

bool RecordingController::isRecording() const { return recorder->isRecording(); }

void RecordingController::openDialog() {
    RecordDialog dialog(window);
    dialog.setFolder(AppSettings::recordFolder());
    if (dialog.exec() != QDialog::Accepted) return;
    const QString chosen = dialog.csvPath().isEmpty() ? dialog.rawPath() : dialog.csvPath();
    AppSettings::setRecordFolder(QFileInfo(chosen).absolutePath());
    start(dialog.csvPath(), dialog.rawPath());
}

void RecordingController::onFailed(const QString& message) {
    const std::uint64_t lines = recorder->linesWritten();
    stop();
    stateLabel->setText(tr("Recording stopped after %n line(s)", nullptr, static_cast<int>(lines)));
    stateLabel->setVisible(true);
    QMessageBox::warning(window, tr("Recording"), message);
}

void RecordingController::showState() {
    const bool on = recorder->isRecording();
    recordAction->setEnabled(!on);
    stopAction->setEnabled(on);
    if (!on) {
        stateLabel->clear();
        stateLabel->setVisible(false);
        return;
    }
    const QString time = clock(recorder->elapsedMs());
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

bool RecordingController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window && event->type() == QEvent::LanguageChange) retranslate();
    return QObject::eventFilter(watched, event);
}
