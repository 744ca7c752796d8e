#include "magneto_calibration_dialog.h"

#include <QBoxLayout>
#include <QDebug>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVector3D>

#include "calibration_presenter.h"
#include "widgets/device_work_panel.h"
#include "ellipsoid_fit.h"
#include "quality_metrics.h"
#include "recording_download.h"
#include "sample_file.h"
#include "sample_import.h"
#include "session/device_session.h"
#include "session/device_task_text.h"
#include "session/live_feed.h"
#include "session/live_items.h"
#include "ui_magneto_calibration_dialog.h"

namespace {

// Five ticks a second, so the 50 samples a valid result needs take at least ten seconds to
// collect.
constexpr int SAMPLE_INTERVAL_MS = 200;
constexpr std::size_t MIN_SAMPLES_FOR_VIEW = 20;  // the view shows a fit above this
constexpr unsigned short RAW_MAGNETIC_FIELD_BIT = 1u << 8;

}  // namespace

MagnetoCalibrationDialog::MagnetoCalibrationDialog(DeviceSession* deviceSession, QWidget* parent,
                                                   unsigned short prevMask)
    : QDialog(parent),
      form(new Ui_MagnetoCalibrationDialog),
      session(deviceSession),
      sampleTimer(new QTimer(this)),
      prevMask(prevMask) {
    form->setupUi(this);

    connect(form->push_close, &QPushButton::clicked, this, &MagnetoCalibrationDialog::onCloseClicked);
    connect(form->push_start_calib, &QPushButton::clicked, this,
            &MagnetoCalibrationDialog::startCalibration);
    connect(form->push_stop_calib, &QPushButton::clicked, this,
            &MagnetoCalibrationDialog::stopCalibration);
    connect(form->push_apply_calib, &QPushButton::clicked, this,
            &MagnetoCalibrationDialog::applyCalibration);
    connect(form->push_save_device, &QPushButton::clicked, this, &MagnetoCalibrationDialog::saveDevice);
    connect(sampleTimer, &QTimer::timeout, this, &MagnetoCalibrationDialog::updateMagData);
    connect(form->push_export_samples, &QPushButton::clicked, this, &MagnetoCalibrationDialog::exportSamples);
    connect(form->push_import_samples, &QPushButton::clicked, this, &MagnetoCalibrationDialog::importSamples);

    makeImportLine();
    workPanel = new DeviceWorkPanel(form->verticalLayout_root, -1, this);
    // The form's centre takes the room; the size comes from the layouts and the
    // screen when the dialog is shown.
    form->verticalLayout_root->setStretch(0, 1);
    applyAccessibleNames();
    // The first thing to do here; Tab then reads the form from the top.
    form->push_start_calib->setFocus(Qt::OtherFocusReason);
    if (session) {
        rawReader = session->feed().addReader();
        connect(session, &DeviceSession::finished, this, &MagnetoCalibrationDialog::onSessionFinished);
        download = new RecordingDownload(
            session, static_cast<unsigned short>(prevMask | RAW_MAGNETIC_FIELD_BIT), this);
        connect(download, &RecordingDownload::logLine, this, &MagnetoCalibrationDialog::log);
        connect(download, &RecordingDownload::waiting, workPanel, &DeviceWorkPanel::showBusy);
        connect(download, &RecordingDownload::finished, this, &MagnetoCalibrationDialog::onDownloadFinished);
        connect(workPanel, &DeviceWorkPanel::cancelRequested, this, [this] {
            if (download->isRunning()) {
                download->cancel();
                // The download turned the stream off; it comes back as the opener left it.
                session->setOutputs(static_cast<unsigned short>(this->prevMask | RAW_MAGNETIC_FIELD_BIT));
                setLoadingState(false);
                workPanel->showMessage(tr("Cancelled."), false);
            }
            if (commandTicket) session->cancel(commandTicket);
        });
    }

    sampleTimer->start(SAMPLE_INTERVAL_MS);
    updateButtons();  // Apply and Save off: no fit yet
    samples.clear();
    qDebug() << "Mask:" << prevMask;
}

MagnetoCalibrationDialog::MagnetoCalibrationDialog(LiveFeed& recordingFeed, QWidget* parent)
    : MagnetoCalibrationDialog(nullptr, parent, 0) {
    enterRecordingMode(recordingFeed);
}

MagnetoCalibrationDialog::~MagnetoCalibrationDialog() {
    if (download) download->cancel();
    if (session && commandTicket) session->cancel(commandTicket);
    if (LiveFeed* feed = rawFeed()) feed->removeReader(rawReader);
    delete importer;  // waits for its reader
    importer = nullptr;
    delete form;
}

Eigen::Matrix3f MagnetoCalibrationDialog::fitEllipsoidGN(
    const std::vector<std::array<float, 3>>& samples, Eigen::Vector3f& bias) {
    return magcal::fitEllipsoidGN(samples, bias);
}

void MagnetoCalibrationDialog::computeQualityMetrics(
    const std::vector<std::array<float, 3>>& samples, const Eigen::Vector3f& bias,
    const Eigen::Matrix3f& U, float& avg, float& std) {
    magcal::qualityMetrics(samples, bias, U, avg, std);
    // With no samples the fields keep their earlier text.
    if (samples.empty()) return;
    form->avgNormLineEdit->setText(QString::number(avg, 'f', 4));
    form->stdDevLineEdit->setText(QString::number(std, 'f', 4));
    form->samplesLineEdit->setText(QString::number(static_cast<int>(samples.size())));
    form->qualityLineEdit->setText(qualityLabel(std));
}

QString MagnetoCalibrationDialog::qualityLabel(float std) {
    switch (magcal::gradeFor(std)) {
    case magcal::Grade::Good:
        return tr("Good");
    case magcal::Grade::Acceptable:
        return tr("Acceptable");
    case magcal::Grade::Bad:
        break;
    }
    return tr("Bad");
}

void MagnetoCalibrationDialog::log(const QString& line) {
    form->plainTextEdit->appendPlainText(line);
}

// Keeps the members in step: bias and correction, which Apply sends, must change together with
// result, which decides whether Apply is allowed. The buttons are updated last because they read
// the new grade.
void MagnetoCalibrationDialog::takeResult(const magcal::CalibrationResult& r) {
    result = r;
    haveResult = true;
    bias = r.bias;
    ellipsoid = r.A;
    correction = r.U;
    scale = r.scale();
    updateButtons();
}

// Runs on while collecting, then stays at the time of the stop. After a download it is -1, which
// the presenter takes as no collection time.
qint64 MagnetoCalibrationDialog::collectionElapsed() const {
    return collecting ? collectionClock.elapsed() : collectedForMs;
}

// The fields follow the live fit, so they always show what Apply would send.
void MagnetoCalibrationDialog::refitAndShow() {
    // The 21st sample brings the first fit. Up to 49 samples it is still graded Bad, so it can be
    // viewed but not applied.
    if (samples.size() <= MIN_SAMPLES_FOR_VIEW) {
        form->openGLSphere->setSamples({}, {});
        if (collecting) CalibrationPresenter::showCollecting(*form, static_cast<int>(samples.size()), collectionElapsed());
        return;
    }
    // The whole set is fitted anew each time, so one new reading can change which earlier ones are
    // rejected.
    takeResult(magcal::calibrate(samples));
    CalibrationPresenter::show(*form, result, collectionElapsed());
    std::vector<QVector3D> corrected;
    std::vector<QVector3D> rejected;
    corrected.reserve(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto& p = samples[i];
        // The same mapping as behind the residuals in calibrate(): a residual of 0.02 is a point
        // at length 1.02, just outside the unit sphere.
        const Eigen::Vector3f q = correction * (Eigen::Vector3f(p[0], p[1], p[2]) - bias);
        corrected.emplace_back(q[0], q[1], q[2]);
        // A rejected sample goes into both lists, so corrected still holds every sample.
        if (i < result.rejected.size() && result.rejected[i]) rejected.emplace_back(q[0], q[1], q[2]);
    }
    form->openGLSphere->setSamples({}, corrected);
    form->openGLSphere->setRejected(rejected);
}

void MagnetoCalibrationDialog::onCloseClicked() {
    qDebug() << "Close button clicked. Restoring outputs with prevMask =" << prevMask;
    close();
}

// Closing is done by onCloseClicked, which the constructor connects. The name here fits the
// pattern that setupUi connects by itself, so code in this body could run on the same click.
void MagnetoCalibrationDialog::on_push_close_clicked() {}

// Every way out (Close, the window's close button, Escape) passes here.
// Pending device work ends with the dialog; the restore is queued behind it, so
// nothing the dialog started can overwrite the restored outputs afterwards.
void MagnetoCalibrationDialog::done(int result) {
    cancelImport();
    if (download) download->cancel();
    if (session && commandTicket) session->cancel(commandTicket);
    // With the ticket at zero, onSessionFinished ignores a late reply to the cancelled command.
    commandTicket = 0;
    loading = false;
    restoreOutputs();
    // The parameter hides the member of the same name: this is the dialog's return code, not the
    // calibration result.
    QDialog::done(result);
}

void MagnetoCalibrationDialog::restoreOutputs() {
    // The flag keeps a second call from queueing the restore again.
    if (outputsRestored || !session) return;
    outputsRestored = true;
    session->setOutputs(prevMask);
}

void MagnetoCalibrationDialog::startCalibration() {
    if (isImporting()) return;
    samples.clear();
    // A collection takes what arrives after it starts.
    if (LiveFeed* feed = rawFeed()) {
        std::vector<LiveSample> earlier;
        feed->drain(rawReader, earlier);
    }
    collecting = true;
    collectionClock.start();
    log(tr("Calibration started..."));
    form->openGLSphere->setSamples({}, {});
    form->openGLSphere->setRejected({});
    // An earlier result must not stay on show (or be applied) during a new collection.
    takeResult(magcal::CalibrationResult{});
    CalibrationPresenter::showCollecting(*form, 0, 0);
    if (onRecording && recording) {
        recordingState = RecordingState::Playing;
        showRecordingState();
        emit recordingWanted();
    }
}

void MagnetoCalibrationDialog::stopCalibration() { stopAndReport(); }

// Shared by the Stop button and a finished download. The time is taken only from a running
// collection, so the -1 set for a download survives.
void MagnetoCalibrationDialog::stopAndReport() {
    if (collecting) collectedForMs = collectionClock.elapsed();
    collecting = false;
    log(tr("Calibration stopped."));
    if (samples.empty()) {
        log(tr("No samples collected!"));
        return;
    }
    // The minimum for the view does not apply here, so even a handful of samples gets a result,
    // graded Bad below 50.
    takeResult(magcal::calibrate(samples));
    CalibrationPresenter::show(*form, result, collectedForMs);
    // One arg call with all four texts fills the markers in a single pass, so a percent sign
    // inside the grade's reason cannot be taken for a marker.
    log(tr("Final Quality: avg|p|=%1, std|p|=%2, N=%3, %4")
            .arg(QString::number(result.mean, 'g', 6), QString::number(result.std, 'g', 6),
                 QString::number(static_cast<int>(samples.size())), CalibrationPresenter::gradeText(result)));
}

void MagnetoCalibrationDialog::stopSampleTimer() { sampleTimer->stop(); }

// One sample a tick: the newest raw field that arrived since the last one.
void MagnetoCalibrationDialog::updateMagData() {
    LiveFeed* feed = rawFeed();
    if (!feed) return;
    std::vector<LiveSample> arrived;
    feed->drain(rawReader, arrived);
    if (!collecting) return;
    for (auto s = arrived.rbegin(); s != arrived.rend(); ++s) {
        if (const float* raw = itemValues(s->frame, LiveItem::RawMagneticField)) {
            samples.push_back({raw[0], raw[1], raw[2]});
            refitAndShow();
            return;
        }
    }
}

void MagnetoCalibrationDialog::applyCalibration() {
    // Without a fit there is nothing to send: the neutral correction would wipe
    // the one the device holds.
    if (!haveResult || samples.empty()) {
        log(tr("No calibration to apply: collect or load samples first."));
        return;
    }
    if (!result.applicable()) {
        log(tr("A result graded Bad is not applied."));
        return;
    }
    if (!session || commandTicket || loading) {
        if (!session) log(tr("Failed to apply calibration to device."));
        return;
    }
    const Eigen::Vector3f sent = CalibrationPresenter::sentOffset(result);
    std::array<float, 3> offset = {sent[0], sent[1], sent[2]};
    std::array<float, 9> matrix;
    for (int i = 0; i < 9; ++i) matrix[static_cast<std::size_t>(i)] = correction.data()[i];  // column-major
    appliedOffset = offset;
    appliedCorrection = correction;
    setCommandPending(session->applyCalibration(offset, matrix), false);
    workPanel->showBusy(DeviceTask::ApplyCalibration);
}

void MagnetoCalibrationDialog::saveDevice() {
    // One command at a time: commandTicket holds a single ticket, so starting a second would lose
    // track of the first.
    if (!session || commandTicket || loading) return;
    setCommandPending(session->saveToFlash(), true);
    workPanel->showBusy(DeviceTask::SaveToFlash);
}

void MagnetoCalibrationDialog::setCommandPending(quint64 ticket, bool saving) {
    commandTicket = ticket;
    commandIsSave = saving;
    updateButtons();
}

void MagnetoCalibrationDialog::onSessionFinished(const SessionReply& reply) {
    if (!commandTicket || reply.ticket != commandTicket) return;
    // Cleared before updateButtons() runs, which would otherwise still see a pending command and
    // keep the buttons off.
    commandTicket = 0;
    workPanel->showMessage(DeviceTaskText::outcome(reply), false);
    // No driver error reaches the event loop: it becomes a line of the log.
    if (reply.outcome == SessionReply::Outcome::Error)
        log(tr("Serial error: %1").arg(reply.errorText));
    // A failed save leaves saveAllowed as it was, so it can be tried again; a failed apply below
    // withdraws Save until an apply succeeds.
    if (commandIsSave) {
        log(reply.ok() ? tr("Calibration saved to device flash.") : tr("Failed to save calibration to device."));
        updateButtons();
        return;
    }
    if (!reply.ok()) {
        log(tr("Failed to apply calibration to device."));
        saveAllowed = false;
        updateButtons();
        return;
    }
    QString line = tr("Applied calibration: Bias = [%1, %2, %3], "
                      "M = [%4, %5, %6, %7, %8, %9, %10, %11, %12]");
    // Each arg call fills the lowest marker left, so the three offsets take %1 to %3 and the
    // matrix, row by row, %4 to %12.
    for (float v : appliedOffset) line = line.arg(QString::number(v, 'f', 4));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            line = line.arg(QString::number(appliedCorrection(row, col), 'E', 4));
    log(line);
    saveAllowed = true;
    updateButtons();
}

// The constructor has no connect call for this button; the method's name fits the pattern that
// setupUi connects by name, so renaming either one would break the link.
void MagnetoCalibrationDialog::on_pushButton_clicked() {
    if (!download || collecting || loading || commandTicket || isImporting()) return;
    setLoadingState(true);
    download->start();
}

void MagnetoCalibrationDialog::onDownloadFinished(const std::vector<float>& buffer, bool loaded) {
    setLoadingState(false);
    if (!loaded && !download->lostText().isEmpty())
        workPanel->showMessage(download->lostText(), false);
    else
        workPanel->clear();
    // A failed download leaves the samples and the result as they were.
    if (!loaded) return;
    samples.clear();
    collectedForMs = -1;
    samples.reserve(buffer.size() / 3);
    // Values come in threes and an incomplete tail is dropped: eight floats give two samples.
    for (std::size_t i = 0; i + 2 < buffer.size(); i += 3)
        samples.push_back({buffer[i], buffer[i + 1], buffer[i + 2]});
    // Both calls are needed: the first fills the sphere view, which the second does not touch, and
    // the second fits whatever the sample count and writes the log.
    refitAndShow();
    stopAndReport();
}

// While device work runs, the buttons that would start another device exchange or
// change the samples under it are off; Close stays live and ends the work.
void MagnetoCalibrationDialog::setLoadingState(bool on) {
    loading = on;
    updateButtons();
}

void MagnetoCalibrationDialog::updateButtons() {
    const bool idle = !loading && commandTicket == 0 && !isImporting();
    for (QPushButton* b : {form->push_start_calib, form->push_stop_calib, form->pushButton,
                           form->push_import_samples})
        b->setEnabled(idle);
    // Only a fit that is not graded Bad can be applied.
    form->push_apply_calib->setEnabled(idle && haveResult && !samples.empty() && result.applicable());
    form->push_save_device->setEnabled(idle && saveAllowed);
    if (onRecording) {
        // No device to load from, apply to or save in; a closed recording gives no samples.
        for (QPushButton* b : {form->pushButton, form->push_apply_calib, form->push_save_device})
            b->setEnabled(false);
        if (!recording) form->push_start_calib->setEnabled(false);
    }
}

// The fields without a label of their own; the others are named by their label.
void MagnetoCalibrationDialog::applyAccessibleNames() {
    QLineEdit* const matrix[3][3] = {{form->matrix00LineEdit, form->matrix01LineEdit, form->matrix02LineEdit},
                                     {form->matrix10LineEdit, form->matrix11LineEdit, form->matrix12LineEdit},
                                     {form->matrix20LineEdit, form->matrix21LineEdit, form->matrix22LineEdit}};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            matrix[row][col]->setAccessibleName(tr("Matrix M, row %1, column %2").arg(row + 1).arg(col + 1));
    form->plainTextEdit->setAccessibleName(tr("Calibration log"));
    form->openGLSphere->setAccessibleName(tr("Corrected samples on the unit sphere"));
    form->openGLSphere->setAccessibleDescription(
        tr("Drag or use the arrow keys to turn the view; the wheel zooms."));
    form->residualStrip->setAccessibleName(tr("Residual of every sample"));
}

// Big enough for a sphere beside the form where the screen allows, in lines of
// text so that it follows the font.
QSize MagnetoCalibrationDialog::sizeHint() const {
    const int line = fontMetrics().height();
    return QDialog::sizeHint().expandedTo(QSize(72 * line, 52 * line));
}

// Each time the dialog is shown it is made no larger than the room its screen
// leaves, frame included; QDialog then places it inside that room.
void MagnetoCalibrationDialog::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        if (QScreen* screen = this->screen()) {
            const QSize frame = frameGeometry().size() - geometry().size();
            const QSize room = screen->availableGeometry().size() - frame;
            const QSize wanted = sizedForScreen ? size() : sizeHint();
            const QSize fitted = wanted.boundedTo(room).expandedTo(minimumSize());
            if (fitted != size()) resize(fitted);
            sizedForScreen = true;
        }
    }
    QDialog::showEvent(event);
}

void MagnetoCalibrationDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        form->retranslateUi(this);
        applyAccessibleNames();
        if (importCancel) importCancel->setText(tr("Cancel Import"));
        // The fields keep their contents; the labels were emptied by the form.
        if (collecting && samples.size() <= MIN_SAMPLES_FOR_VIEW)
            CalibrationPresenter::showCollectingLabels(*form, static_cast<int>(samples.size()), collectionElapsed());
        else if (haveResult && !samples.empty())
            CalibrationPresenter::showLabels(*form, result, collectionElapsed());
        if (onRecording) showRecordingState();
    }
    QDialog::changeEvent(event);
}
