// A recording played through the window as a device: File → Open Recording…,
// a dropped file or --replay; the transport bar, its keys, the device
// commands that wait while it plays, and the magnetometer calibration on the
// recording's raw field.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include "app/app_log.h"
#include "app/app_settings.h"
#include "app/live_views.h"
#include "app/plot_choice.h"
#include "app/replay_bar.h"
#include "calibration/magneto_calibration_dialog.h"
#include "replay/recording_source.h"
#include "replay/replay_player.h"
#include "session/device_session.h"
#include "session/live_items.h"
#include "session/link_supervisor.h"
#include "views/rpy_plotter.h"

namespace {

// The longest plot window: a seek feeds that much of the past, so every window shows it.
constexpr double REPLAY_HISTORY_SECONDS = 60.0;

QString firstLocalFile(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return QString();
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) return url.toLocalFile();
    return QString();
}

// Widgets whose arrow keys mean something of their own keep them.
bool takesArrows(const QWidget* w) {
    return qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QAbstractItemView*>(w);
}

}  // namespace

void MainWindow::createReplay() {
    openRecordingAction = new QAction(this);
    openRecordingAction->setObjectName(QStringLiteral("actionOpenRecording"));
    openRecordingAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    // Beside Connect and Disconnect: the other way to fill the window.
    const QList<QAction*> entries = ui->menuConnection->actions();
    const int after = static_cast<int>(entries.indexOf(ui->actionDisconnect_4));
    QAction* before = after >= 0 && after + 1 < entries.size() ? entries.at(after + 1) : nullptr;
    ui->menuConnection->insertAction(before, openRecordingAction);
    connect(openRecordingAction, &QAction::triggered, this, &MainWindow::chooseRecording);
    retranslateReplay();

    replayBar = new ReplayBar(ui->centralwidget);
    replayBar->setObjectName(QStringLiteral("replayBar"));
    ui->verticalLayout_root->addWidget(replayBar);
    connect(replayBar, &ReplayBar::closeRequested, this, &MainWindow::closeRecording);

    // While a recording plays Space is its play/pause; else the plot's pause.
    replaySpaceKey = new QShortcut(QKeySequence(Qt::Key_Space), this);
    replaySpaceKey->setEnabled(false);
    connect(replaySpaceKey, &QShortcut::activated, this, [this] { replayBar->handleKey(Qt::Key_Space); });

    setAcceptDrops(true);
    qApp->installEventFilter(this);
}

void MainWindow::chooseRecording() {
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Open Recording"), QString(),
        tr("Recordings (*.csv *.imucap *.mcap);;All files (*)"));
    if (!path.isEmpty()) openRecording(path);
}

bool MainWindow::openRecording(const QString& path) {
    if (probeTicket || connected) on_actionDisconnect_4_triggered();
    if (replayPlayer) closeRecording();
    stopWatching();  // one source feeds the window at a time
    QString error;
    std::unique_ptr<RecordingSource> source = RecordingSource::open(path, &error);
    const QString name = QFileInfo(path).fileName();
    if (!source) {
        qCInfo(imuAppLog, "recording %s not opened: %s", qUtf8Printable(path), qUtf8Printable(error));
        statusHeld = true;
        showStatus([name, error] { return tr("%1 cannot be played: %2").arg(name, error); });
        return false;
    }
    LiveFeed& feed = session->feed();
    // What the device sent last is no part of the recording.
    liveBatch.clear();
    feed.drain(liveReader, liveBatch);
    liveBatch.clear();
    for (auto& v : labelValues) v.clear();
    feed.restart();
    plotChoice->reset();
    replayName = name;
    replayRawField = false;
    replayPlayer = std::make_unique<ReplayPlayer>(std::move(source), feed);
    replayPlayer->setHistorySeconds(REPLAY_HISTORY_SECONDS);
    connect(replayPlayer.get(), &ReplayPlayer::jumped, this, &MainWindow::showReplayJump);
    connect(replayPlayer.get(), &ReplayPlayer::problem, this, [this](const QString& what) {
        const QString file = replayName;
        statusHeld = true;
        showStatus([file, what] { return tr("%1 is damaged: %2 (played up to there)").arg(file, what); });
    });
    replayBar->setPlayer(replayPlayer.get(), name);
    plotChoice->setSpaceKeyEnabled(false);
    replaySpaceKey->setEnabled(true);
    markDeviceCommandsForReplay(true);
    statusHeld = true;
    showReplayStatus();
    qCInfo(imuAppLog, "playing recording %s", qUtf8Printable(path));
    replayPlayer->seek(replayPlayer->startSeconds());
    replayPlayer->play();
    return true;
}

void MainWindow::closeRecording() {
    if (!replayPlayer) return;
    if (recordingCalibration) recordingCalibration->recordingClosed();
    replayBar->setPlayer(nullptr, QString());
    replayPlayer.reset();  // its thread ends; the feed gets nothing after
    liveBatch.clear();
    session->feed().drain(liveReader, liveBatch);
    liveBatch.clear();
    for (auto& v : labelValues) v.clear();
    session->feed().restart();
    plotChoice->reset();
    replayName.clear();
    replayRawField = false;
    replaySpaceKey->setEnabled(false);
    plotChoice->setSpaceKeyEnabled(true);
    markDeviceCommandsForReplay(false);
    statusHeld = false;
    showStatus([] { return tr("Not connected"); });
}

// The plot starts again from the history the player feeds before the new place.
// What the feed still holds from before the jump is not shown: the history is
// the run of samples at the batch's end that goes forward in time from
// `seconds` less the history, and what comes before it is older news.
void MainWindow::showReplayJump(double seconds) {
    liveBatch.clear();
    session->feed().drain(liveReader, liveBatch);
    noteReplayRawField(liveBatch);
    rpyPlotter->clear();
    const auto from = static_cast<std::int64_t>((seconds - REPLAY_HISTORY_SECONDS) * 1e9);
    std::size_t begin = liveBatch.size();
    while (begin > 0 && liveBatch[begin - 1].timeNs >= from &&
           (begin == liveBatch.size() || liveBatch[begin - 1].timeNs <= liveBatch[begin].timeNs))
        --begin;
    liveBatch.erase(liveBatch.begin(), liveBatch.begin() + static_cast<std::ptrdiff_t>(begin));
    if (!liveBatch.empty()) {
        liveViews->show(liveBatch);
        keepForLabels(liveBatch);
    }
    showLabelsWhenDue();
}

void MainWindow::showReplayStatus() {
    const QString file = replayName;
    showStatus([file] { return tr("Playing recording %1; device commands are off until it is closed").arg(file); });
}

void MainWindow::retranslateReplay() {
    openRecordingAction->setText(tr("Open &Recording…"));
    openRecordingAction->setToolTip(tr("Play a CSV, raw capture or MCAP recording in the window (or drop it on the window)"));
    if (replayPlayer) markDeviceCommandsForReplay(true);
}

void MainWindow::markDeviceCommandsForReplay(bool replaying) {
    const QString why = tr("Not while a recording plays: close it (or connect) to use the device");
    for (QAction* action : {ui->actionShowDeviceInfo_2, ui->actionOpenSettings, ui->actionCalibration}) {
        // An empty tool tip shows the action's text again.
        action->setToolTip(replaying ? why : QString());
        if (replaying) action->setEnabled(false);
    }
    if (!replaying) {
        updateUiConnectionState(connected);
        return;
    }
    // The calibration can fit the recording's raw field, once it has one.
    ui->actionCalibration->setEnabled(replayRawField);
    ui->actionCalibration->setToolTip(
        replayRawField ? tr("Fit the recording's raw magnetic field; nothing is sent to a device")
                       : tr("Not on this recording: it holds no raw magnetic field (the device's raw "
                            "output was not recorded)"));
}

// Told by what plays: a raw capture says nothing of its items before it is read,
// and the raw field may have been on for part of a recording only.
void MainWindow::noteReplayRawField(const std::vector<LiveSample>& batch) {
    if (!replayPlayer || replayRawField) return;
    for (const LiveSample& sample : batch) {
        if (itemValues(sample.frame, LiveItem::RawMagneticField)) {
            replayRawField = true;
            markDeviceCommandsForReplay(true);
            return;
        }
    }
}

// The dialog reads the raw field from the feed the recording plays into; with
// no device, it opens at once and sends nothing.
void MainWindow::openRecordingCalibration() {
    if (!replayPlayer || !replayRawField || QApplication::activeModalWidget()) return;
    MagnetoCalibrationDialog dialog(session->feed(), this);
    recordingCalibration = &dialog;
    ReplayPlayer* player = replayPlayer.get();
    connect(player, &ReplayPlayer::ended, &dialog, &MagnetoCalibrationDialog::recordingEnded);
    // The transport bar is out of reach under the dialog: a collection plays the recording.
    connect(&dialog, &MagnetoCalibrationDialog::recordingWanted, this, [this] {
        if (!replayPlayer) return;
        if (replayPlayer->position() >= replayPlayer->endSeconds())
            replayPlayer->seek(replayPlayer->startSeconds());
        replayPlayer->play();
    });
    if (!player->isPlaying() && player->position() >= player->endSeconds()) dialog.recordingEnded();
    dialog.setFileFolder(AppSettings::calibrationFolder());
    dialog.exec();
    AppSettings::setCalibrationFolder(dialog.fileFolder());
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!firstLocalFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QString path = firstLocalFile(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    // After the drop has finished: the drag's source waits for it.
    QTimer::singleShot(0, this, [this, path] { openRecording(path); });
}

// Left and Right step a paused recording from anywhere in the window, but not
// from a field or a list that moves with them.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (replayPlayer && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        if ((key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) && key->modifiers() == Qt::NoModifier &&
            widget && widget->window() == this && !takesArrows(widget) && replayBar->handleKey(key->key()))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
