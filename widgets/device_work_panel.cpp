/*
 * Shows the progress or the outcome of work with the device on one line, switching between a busy
 * state and a message state. Going busy starts a clock and a ticker that rewrites the label; a
 * message stops the ticker and replaces the text. The buttons only emit signals: a click changes
 * nothing here, so the panel stays busy until its owner calls showMessage() or clear().
 */
#include "device_work_panel.h"

#include <QBoxLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "session/device_task_text.h"

DeviceWorkPanel::DeviceWorkPanel(QBoxLayout* layout, int index, QWidget* parent)
    : QWidget(parent),
      label(new QLabel(this)),
      cancelButton(new QPushButton(this)),
      retryButton(new QPushButton(this)),
      ticker(new QTimer(this)) {
    setObjectName(QStringLiteral("device_work_panel"));
    label->setObjectName(QStringLiteral("label_device_work"));
    // Its line keeps its place when empty: showing or hiding it never resizes the
    // form (a resize of a GL view is a full repaint).
    QSizePolicy policy = sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Fixed);  // one line, never more
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    cancelButton->setObjectName(QStringLiteral("push_device_work_cancel"));
    retryButton->setObjectName(QStringLiteral("push_device_work_retry"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label, 1);
    row->addWidget(retryButton);
    row->addWidget(cancelButton);
    retranslate();
    connect(cancelButton, &QPushButton::clicked, this, &DeviceWorkPanel::cancelRequested);
    connect(retryButton, &QPushButton::clicked, this, &DeviceWorkPanel::retryRequested);
    // The text counts whole seconds, so four ticks a second keep a new second from showing much
    // more than a quarter second late.
    ticker->setInterval(250);
    connect(ticker, &QTimer::timeout, this, &DeviceWorkPanel::refresh);
    if (layout) layout->insertWidget(index, this);
    // Starts in the message state with no text, which hides the panel explicitly, so showing the
    // parent does not show it.
    clear();
}

// A call while already busy restarts the count from zero.
void DeviceWorkPanel::showBusy(DeviceTask t) {
    task = t;
    busy = true;
    message.clear();
    elapsed.start();
    ticker->start();
    cancelButton->show();
    retryButton->hide();
    refresh();
    show();
}

void DeviceWorkPanel::showMessage(const QString& text, bool offerRetry) {
    busy = false;
    ticker->stop();
    message = text;
    cancelButton->hide();
    retryButton->setVisible(offerRetry);
    refresh();
    // An empty text with a retry offered still shows the line, for the button's sake.
    setVisible(!text.isEmpty() || offerRetry);
}

void DeviceWorkPanel::clear() { showMessage(QString(), false); }

QString DeviceWorkPanel::text() const { return label->text(); }

// Whole seconds, rounded down: 2999 ms counts as 2.
void DeviceWorkPanel::refresh() {
    if (busy)
        label->setText(DeviceTaskText::busy(task, static_cast<int>(elapsed.elapsed() / 1000)));
    else
        label->setText(message);
}

void DeviceWorkPanel::retranslate() {
    cancelButton->setText(tr("Cancel"));
    retryButton->setText(tr("Try Again"));
    // Heard apart from the dialog's own Cancel, which may be beside it.
    cancelButton->setAccessibleName(tr("Cancel the work with the device"));
    retryButton->setAccessibleName(tr("Ask the device again"));
    // Busy text is built anew here; a stored message keeps the wording it was given.
    refresh();
}

void DeviceWorkPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
