// The calibration dialog on a recording: the raw field comes from the recording
// as it plays, and everything that would talk to a device stays off.

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "magneto_calibration_dialog.h"
#include "session/device_session.h"
#include "session/live_feed.h"
#include "ui_magneto_calibration_dialog.h"

// Tests onRecording before the pointer, so after the recording is closed this gives null and does
// not fall back to a session's feed.
LiveFeed* MagnetoCalibrationDialog::rawFeed() const {
    if (onRecording) return recording;
    return session ? &session->feed() : nullptr;
}

// Needs the form's widgets to exist already. The feed pointer and the label are set before
// showRecordingState, which reads the first and writes into the second.
void MagnetoCalibrationDialog::enterRecordingMode(LiveFeed& feed) {
    onRecording = true;
    recording = &feed;
    rawReader = feed.addReader();
    recordingLine = new QLabel(this);
    recordingLine->setObjectName(QStringLiteral("label_recording"));
    recordingLine->setWordWrap(true);
    form->verticalLayout_root->insertWidget(1, recordingLine);
    showRecordingState();
    updateButtons();
}

void MagnetoCalibrationDialog::showRecordingState() {
    const QString noDevice = tr("Off while a recording plays: there is no device to talk to");
    for (QPushButton* b : {form->pushButton, form->push_apply_calib, form->push_save_device}) b->setToolTip(noDevice);
    // Follows the feed pointer, not recordingState, so the pointer has to be cleared before this
    // runs for the closed text to appear.
    form->push_start_calib->setToolTip(recording ? QString() : tr("The recording was closed: no more samples come"));
    QString state;
    switch (recordingState) {
    case RecordingState::Playing:
        state = tr("From the recording: Start collects its raw magnetic field as it plays.");
        break;
    case RecordingState::Ended:
        state = tr("The recording has ended: Start plays it again from its beginning.");
        break;
    case RecordingState::Closed:
        state = tr("The recording was closed: no more samples come.");
        break;
    }
    const QString text = state + QLatin1Char(' ') +
                         tr("Load, Apply and Save to Device need a device and are off; Export Samples… keeps "
                            "the samples and the result in a file.");
    recordingLine->setText(text);
}

void MagnetoCalibrationDialog::recordingEnded() {
    // After a close the pointer is null, so a late end signal cannot turn Closed back into Ended.
    if (!recording) return;
    recordingState = RecordingState::Ended;
    if (collecting) {
        log(tr("The recording has ended; the collection stops with it."));
        stopAndReport();
    }
    showRecordingState();
}

// The feed outlives the recording, but what comes into it next is no part of it.
void MagnetoCalibrationDialog::recordingClosed() {
    // A second close finds null and returns, so the reader is removed once.
    if (!recording) return;
    if (collecting) {
        log(tr("The recording was closed; the collection stops with it."));
        stopAndReport();
    }
    // The running collection was stopped above while the feed was still attached. The reader
    // number belongs to this feed, so it is handed back before the pointer is dropped.
    recording->removeReader(rawReader);
    recording = nullptr;
    recordingState = RecordingState::Closed;
    showRecordingState();
    updateButtons();
}
