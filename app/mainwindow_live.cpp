// The live stream in the window: the feed's samples to the views, the newest
// values to the label texts, and the data rate.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QTimer>

#include <iterator>
#include <tuple>

#include "app/live_views.h"
#include "app/plot_choice.h"
#include "app/spoken_value.h"
#include "session/device_session.h"
#include "session/link_supervisor.h"
#include "session/live_items.h"

namespace {

constexpr int LABEL_INTERVAL_MS = 100;
constexpr int RATE_WINDOW_MS = 1000;

// What each value label shows, in the order of MainWindow::labelValues.
constexpr LiveItem LABEL_ITEMS[] = {
    LiveItem::Quaternion,    LiveItem::EulerAngles, LiveItem::LinearAccelerations, LiveItem::AngularRates,
    LiveItem::MagneticField, LiveItem::Covariance,  LiveItem::Pressure,
};

}  // namespace

QString MainWindow::formatValues(const std::vector<float>& values) {
    QString text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) text += QLatin1String(", ");
        text += QStringLiteral("%1").arg(double(values[i]), 0, 'g', -1);
    }
    return text;
}

void MainWindow::createLiveDisplay() {
    static_assert(std::size(LABEL_ITEMS) == std::tuple_size<decltype(labelValues)>::value,
                  "one held value per label");
    liveViews = std::make_unique<LiveViews>(rpyPlotter, plotChoice, ui->PoseWidget);
    LiveFeed& feed = session->feed();
    liveReader = feed.addReader();
    // One event however many samples came since the last drain.
    connect(&feed, &LiveFeed::samplesReady, this, &MainWindow::updateImuData);
    labelTimer = new QTimer(this);
    labelTimer->setSingleShot(true);
    connect(labelTimer, &QTimer::timeout, this, &MainWindow::updateImuData);
    rateTick = new QTimer(this);
    rateTick->setTimerType(Qt::PreciseTimer);  // a coarse one may tick 5 % early
    connect(rateTick, &QTimer::timeout, this, &MainWindow::tickRate);
    rateTimer.start();
    rateTick->start(timing.rateWindowMs > 0 ? timing.rateWindowMs : RATE_WINDOW_MS);
}

// Every sample since the last drain goes to the views; the labels show the
// newest of each measurement about ten times a second, which is as fast as
// anyone reads numbers (at 1000 Hz a text per value would flood the window).
void MainWindow::updateImuData() {
    liveBatch.clear();
    session->feed().drain(liveReader, liveBatch);
    noteReplayRawField(liveBatch);
    if (!liveBatch.empty()) {
        liveViews->show(liveBatch);
        keepForLabels(liveBatch);
    }
    showLabelsWhenDue();
}

void MainWindow::keepForLabels(const std::vector<LiveSample>& batch) {
    samplesInWindow += batch.size();
    for (const LiveSample& sample : batch) {
        // The rate counts every quaternion, though the label shows the newest.
        if (sample.frame.has(int(LiveItem::Quaternion))) ++frameCount;
    }
    for (std::size_t i = 0; i < labelValues.size(); ++i) {
        const LiveItem item = LABEL_ITEMS[i];
        for (auto s = batch.rbegin(); s != batch.rend(); ++s) {
            if (const float* v = itemValues(s->frame, item)) {
                labelValues[i].assign(v, v + itemValueCount(item));
                break;
            }
        }
    }
}

// What is held back is shown once the interval is over, also when the stream
// pauses or ends meanwhile.
void MainWindow::showLabelsWhenDue() {
    bool held = false;
    for (const auto& v : labelValues) held = held || !v.empty();
    if (!held) return;
    const qint64 since = sinceLabels.isValid() ? sinceLabels.elapsed() : LABEL_INTERVAL_MS;
    if (since < LABEL_INTERVAL_MS) {
        if (!labelTimer->isActive()) labelTimer->start(int(LABEL_INTERVAL_MS - since));
        return;
    }
    for (std::size_t i = 0; i < labelValues.size(); ++i) {
        if (labelValues[i].empty()) continue;
        emitValueText(LABEL_ITEMS[i], formatValues(labelValues[i]));
        labelValues[i].clear();
    }
    sinceLabels.start();
}

void MainWindow::emitValueText(LiveItem item, const QString& text) {
    switch (item) {
    case LiveItem::Quaternion: emit DataQuaternionWrite(text); break;
    case LiveItem::EulerAngles: emit DataEulerWrite(text); break;
    case LiveItem::LinearAccelerations: emit DataAccelerationWrite(text); break;
    case LiveItem::AngularRates: emit DataAngularRateWrite(text); break;
    case LiveItem::MagneticField: emit DataMagneticFieldWrite(text); break;
    case LiveItem::Covariance: emit DataCovarianceWrite(text); break;
    case LiveItem::Pressure: emit DataPressureWrite(text); break;
    case LiveItem::RawMagneticField: break;  // no label of its own
    }
}

// Once a second, connected or not: the samples up to now count in this window.
// Counted, not scaled: every quaternion falls in exactly one window, so the
// counts add up to what the device sent.
void MainWindow::tickRate() {
    updateImuData();
    rateTimer.restart();
    const std::uint64_t quaternions = std::uint64_t(frameCount);
    const std::uint64_t samples = samplesInWindow;
    const bool anyQuaternion = frameCount != 0;
    frameCount = 0;
    samplesInWindow = 0;
    // Without quaternions the samples tell the rate.
    if (!anyQuaternion && samples != 0)
        emit dataRateWrite(tr("Receiving %1 frames/s").arg(samples));
    else
        emit dataRateWrite(tr("Receiving %1 Hz").arg(quaternions));
}

// A value still on its way after its output was switched off is not shown.
bool MainWindow::outputShown(int bit) const {
    if (replayPlayer) return true;  // the outputs of the device last connected are no part of it
    if (ros2Watch) return true;  // the remote topics carry what their device sends
    const int known = link->knownOutputs();
    return known < 0 || (known & (1 << bit));
}

void MainWindow::QuaternionWrite(QString text) {
    if (outputShown(OutputBit::QUATERNION)) spokenvalue::show(ui->label_quat, text);
}
void MainWindow::EulerWrite(QString text) {
    if (outputShown(OutputBit::EULER_ANGLES)) spokenvalue::show(ui->label_euler, text);
}
void MainWindow::AccelerationWrite(QString text) {
    if (outputShown(OutputBit::LINEAR_ACCELERATIONS)) spokenvalue::show(ui->label_linAcceleration, text);
}
void MainWindow::AngularRateWrite(QString text) {
    if (outputShown(OutputBit::ANGULAR_RATES)) spokenvalue::show(ui->label_angularRate, text);
}
void MainWindow::MagneticFieldWrite(QString text) {
    if (outputShown(OutputBit::MAGNETIC_FIELD)) spokenvalue::show(ui->label_magfield, text);
}
void MainWindow::CovarianceWrite(QString text) {
    if (outputShown(OutputBit::COVARIANCE)) spokenvalue::show(ui->label_covariance, text);
}
void MainWindow::PressureWrite(QString text) {
    if (outputShown(OutputBit::PRESSURE)) spokenvalue::show(ui->label_pressure, text);
}
