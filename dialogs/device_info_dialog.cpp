#include "device_info_dialog.h"
#include "ui_device_info_dialog.h"

#include <QEvent>
#include <QShowEvent>
#include <QTimer>

#include "screen_fit.h"
#include "session/device_task_text.h"
#include "session/device_session.h"
#include "widgets/device_work_panel.h"

namespace {
constexpr int REFRESH_MS = 500;
}

DeviceInfoDialog::DeviceInfoDialog(DeviceSession* deviceSession, QWidget* parent)
    : QDialog(parent),
      ui(new Ui::DeviceInfoDialog),
      session(deviceSession),
      refreshTimer(new QTimer(this)) {
    ui->setupUi(this);
    workPanel = new DeviceWorkPanel(ui->verticalLayout_root,
                                    ui->verticalLayout_root->count() - 1, this);
    connect(workPanel, &DeviceWorkPanel::cancelRequested, this, &DeviceInfoDialog::cancelPending);
    connect(workPanel, &DeviceWorkPanel::retryRequested, this, [this] {
        askedOnce = false;
        updateFromDevice();
    });
    connect(ui->push_close, &QPushButton::clicked, this, &DeviceInfoDialog::onCloseClicked);
    screenfit::keepOnScreen(this);
    // One shot, started when a read ends: reads never follow each other back to back.
    refreshTimer->setSingleShot(true);
    connect(refreshTimer, &QTimer::timeout, this, &DeviceInfoDialog::updateFromDevice);
    if (session) connect(session, &DeviceSession::finished, this, &DeviceInfoDialog::onSessionFinished);
    updateFromDevice();
}

DeviceInfoDialog::~DeviceInfoDialog() {
    cancelPending();
    delete ui;
}

void DeviceInfoDialog::cancelPending() {
    if (session && ticket) session->cancel(ticket);
}

void DeviceInfoDialog::done(int result) {
    // However the dialog ends (Close, the window's close button, Escape), the
    // device is not polled for a dialog nobody sees, and the read under way ends.
    ended = true;
    refreshTimer->stop();
    cancelPending();
    ticket = 0;
    QDialog::done(result);
}

void DeviceInfoDialog::showEvent(QShowEvent* event) {
    if (!event->spontaneous() && ended) {
        ended = false;
        if (!ticket) updateFromDevice();
    }
    QDialog::showEvent(event);
}

void DeviceInfoDialog::changeEvent(QEvent* event) {
    // The field contents follow at the next refresh.
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
    QDialog::changeEvent(event);
}

void DeviceInfoDialog::onCloseClicked() { close(); }

void DeviceInfoDialog::updateFromDevice() {
    if (!session || ticket || ended) return;
    ticket = session->readSettings();
    // Only the first read says what it waits for; later ones keep what is on show.
    if (!askedOnce) workPanel->showBusy(DeviceTask::ReadSettings);
    askedOnce = true;
}

void DeviceInfoDialog::onSessionFinished(const SessionReply& reply) {
    if (reply.ticket != ticket || ticket == 0) return;
    ticket = 0;
    if (ended) return;
    if (reply.outcome == SessionReply::Outcome::Disconnected ||
        reply.outcome == SessionReply::Outcome::Cancelled) {
        // Asking again by itself would only fail again, or undo the Cancel; the last
        // values stay on show. After a Cancel, Try Again starts the reads afresh.
        workPanel->showMessage(DeviceTaskText::outcome(reply), reply.outcome == SessionReply::Outcome::Cancelled);
        return;
    }
    refreshTimer->start(REFRESH_MS);
    if (!reply.ok()) {
        // The last good values stay on show.
        workPanel->showMessage(tr("The device is not answering."), false);
        return;
    }
    workPanel->clear();
    const DeviceSettingsReport& s = reply.settings;
    ui->line_baud->setText(QString::number(s.baudRate));
    // The connected device path (ENGINEERING.md, decision 11).
    ui->line_com->setText(s.portName);
    ui->line_sn->setText(QString::number(s.serialNumber, 16));
    ui->line_fw->setText(QString::number(s.firmwareVersion >> 8, 16) + QLatin1Char('.') +
                         QString::number(s.firmwareVersion & 0xFF, 16));
    ui->plainText_received->clear();
    ui->plainText_received->appendPlainText(tr("Data rate: %1 Hz").arg(s.dataRate));
    ui->plainText_received->appendPlainText(tr("Outputs: 0x%1").arg(s.outputs, 0, 16));
}
