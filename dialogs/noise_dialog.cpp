/*
 * Runs a dialog with three phases: idle, collecting live samples, and working on a second thread.
 * Live samples build up in one series until the chosen time is covered; then that series, or the
 * path of a recording, goes to startWork. The worker leaves the widgets alone: it shares two
 * atomics with the GUI thread and posts its outcome back as a queued call to workDone, which makes
 * the dialog idle again. Both ways in are refused while the dialog is busy, so there is at most
 * one worker and one feed reader at a time.
 */
#include "noise_dialog.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dialogs/noise_plot_widget.h"
#include "noise/noise_export.h"
#include "noise/recording_reader.h"
#include "noise/stillness.h"
#include "session/live_items.h"

namespace {
// The stillness check looks at whole seconds; a second of new samples is enough.
constexpr double kCheckEverySeconds = 1.0;
}  // namespace

// The feed is borrowed and must outlive the dialog, whose destructor may still have to give a
// reader back to it.
NoiseDialog::NoiseDialog(LiveFeed* liveFeed, QWidget* parent) : QDialog(parent), feed(liveFeed) {
    setWindowTitle(tr("Noise Analysis"));
    seconds = new QSpinBox(this);
    seconds->setRange(1, 24 * 3600);
    seconds->setValue(600);
    seconds->setSuffix(tr(" s"));
    seconds->setAccessibleName(tr("Collection time"));
    recordButton = new QPushButton(tr("Record Still Device"), this);
    openButton = new QPushButton(tr("Open Recording\u2026"), this);
    cancelButton = new QPushButton(tr("Cancel"), this);
    exportButton = new QPushButton(tr("Export Kalibr YAML\u2026"), this);
    auto* closeButton = new QPushButton(tr("Close"), this);
    progress = new QProgressBar(this);
    // The bar counts in thousandths, the same scale as workProgress, so the poll timer can copy
    // the value unscaled.
    progress->setRange(0, 1000);
    progress->setTextVisible(false);
    status = new QLabel(this);
    status->setWordWrap(true);
    numbers = new QLabel(this);
    numbers->setTextInteractionFlags(Qt::TextSelectableByMouse);
    plot = new NoisePlotWidget(this);
    poll = new QTimer(this);
    poll->setInterval(100);

    auto* top = new QHBoxLayout;
    auto* timeLabel = new QLabel(tr("Collect for:"), this);
    timeLabel->setBuddy(seconds);
    top->addWidget(timeLabel);
    top->addWidget(seconds);
    top->addWidget(recordButton);
    top->addWidget(openButton);
    top->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(exportButton);
    bottom->addStretch();
    bottom->addWidget(closeButton);
    auto* busy = new QHBoxLayout;
    busy->addWidget(progress, 1);
    busy->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(busy);
    layout->addWidget(status);
    layout->addWidget(plot, 1);
    layout->addWidget(numbers);
    layout->addLayout(bottom);

    connect(recordButton, &QPushButton::clicked, this, &NoiseDialog::startCollecting);
    connect(openButton, &QPushButton::clicked, this, &NoiseDialog::chooseRecording);
    connect(cancelButton, &QPushButton::clicked, this, &NoiseDialog::cancel);
    connect(exportButton, &QPushButton::clicked, this, &NoiseDialog::chooseExport);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    // The worker may not touch widgets, so this timer carries its counter to the bar ten times a
    // second. It runs from startWork to workDone.
    connect(poll, &QTimer::timeout, this, [this] {
        if (phase == Phase::Working && workProgress) progress->setValue(workProgress->load());
    });
    // This connection lasts as long as the dialog; outside a collection drainFeed returns at once.
    connect(feed, &LiveFeed::samplesReady, this, &NoiseDialog::drainFeed);
    updateState();
}

// The flag is set before the join, otherwise closing the window would wait for the whole analysis.
// The join itself is a must: the thread uses this object, and destroying a joinable std::thread
// ends the program.
NoiseDialog::~NoiseDialog() {
    if (cancelFlag) cancelFlag->store(true);
    joinWorker();
    if (readerId) feed->removeReader(readerId);
}

// Losing the device ends only a collection. An analysis under way owns its samples and goes on.
void NoiseDialog::setDeviceConnected(bool isConnected) {
    connected = isConnected;
    if (!connected && phase == Phase::Collecting) {
        stopCollecting();
        status->setText(tr("The device disconnected; the collection stopped."));
    }
    updateState();
}

void NoiseDialog::setCollectSeconds(int s) { seconds->setValue(s); }

bool NoiseDialog::isBusy() const { return phase != Phase::Idle; }

QString NoiseDialog::statusText() const { return status->text(); }

void NoiseDialog::startCollecting() {
    if (!connected || isBusy()) return;
    collected.clear();
    checkedUpTo = 0.0;
    firstNs = 0;
    restarts = 0;
    readerId = feed->addReader();
    phase = Phase::Collecting;
    progress->setValue(0);
    status->setText(tr("Keep the device still. Waiting for samples\u2026"));
    updateState();
}

// Leaves the samples and the widgets to the caller. An id of 0 stands for no reader, which keeps
// the destructor from removing the same one again.
void NoiseDialog::stopCollecting() {
    if (readerId) feed->removeReader(readerId);
    readerId = 0;
    phase = Phase::Idle;
}

// Moves the waiting samples into the series, checks them for movement about once a second, and
// hands the series to the worker when the time is reached.
void NoiseDialog::drainFeed() {
    if (phase != Phase::Collecting || !readerId) return;
    std::vector<LiveSample> samples;
    feed->drain(readerId, samples);
    for (const LiveSample& s : samples) {
        const float* rate = itemValues(s.frame, LiveItem::AngularRates);
        const float* accel = itemValues(s.frame, LiveItem::LinearAccelerations);
        // A sample counts only when it carries both sensors, because each time in the series goes
        // with one rate and one acceleration.
        if (!rate || !accel) continue;
        // Times run from the first sample kept, also after a restart. With firstNs at 5000000000,
        // a sample at 5250000000 lands at 0.25 s. Subtracting as integers first keeps digits that
        // a large count would lose as a double.
        if (collected.size() == 0) firstNs = s.timeNs;
        collected.append(double(s.timeNs - firstNs) * 1e-9, {rate[0], rate[1], rate[2]}, {accel[0], accel[1], accel[2]});
    }
    if (collected.size() == 0) return;
    const double elapsed = collected.time.back();
    const double wanted = seconds->value();
    if (elapsed - checkedUpTo >= kCheckEverySeconds) checkStillness();
    if (phase != Phase::Collecting) return;
    // checkStillness may just have emptied the series, so back() is read only after a fresh size
    // test. The divisor is at least 1 by the spin box's range, and the box is disabled while
    // collecting.
    const double done = collected.size() == 0 ? 0.0 : std::min(1.0, collected.time.back() / wanted);
    progress->setValue(int(done * 1000));
    // With 150 s of 600 collected, done is 0.25, the bar stands at 250 and 450 s are left.
    // Rounding up keeps the countdown from showing 0 before the time is complete.
    const int left = int(std::ceil(wanted - done * wanted));
    if (restarts == 0)
        status->setText(tr("Keep the device still: %n s left.", "", left));
    else
        status->setText(tr("The device moved; the collection started again (%1 times). Keep it still: %n s left.", "", left)
                            .arg(restarts));
    if (done >= 1.0) {
        // The clear gives the moved-from member a known empty state. stopCollecting has to come
        // before startWork: it sets the phase to Idle, which would otherwise overwrite Working
        // while the thread runs.
        noise::ImuSeries series = std::move(collected);
        collected.clear();
        stopCollecting();
        startWork(QString(), std::move(series));
    }
}

// Looks at the whole collection each time, not just the newest second, using the mean sample
// period. For example, 201 samples ending at 2.0 s make 200 intervals of 0.01 s. Fewer than two
// samples have no interval to measure.
void NoiseDialog::checkStillness() {
    const std::size_t n = collected.size();
    checkedUpTo = collected.time.back();
    if (n < 2 || checkedUpTo <= 0) return;
    const double period = checkedUpTo / double(n - 1);
    const noise::Movement m = noise::findMovement(collected, 0, n, period);
    if (!m.moved) return;
    ++restarts;
    collected.clear();
    // The next collection counts from zero again. With an old mark of 40 s left here, it would go
    // unchecked until 41 s.
    checkedUpTo = 0.0;
    QApplication::beep();
}

void NoiseDialog::chooseRecording() {
    const QString path = QFileDialog::getOpenFileName(this, tr("Open Recording"), QString(),
                                                      tr("Recordings (*.csv *.mcap);;All files (*)"));
    // An empty path means the file dialog was cancelled.
    if (!path.isEmpty()) openRecording(path);
}

void NoiseDialog::openRecording(const QString& path) {
    if (isBusy()) return;
    startWork(path, {});
}

// An empty path means that the series already holds the samples; otherwise the worker fills it
// from the file. Callers make sure the dialog is not busy, since the join here blocks the GUI
// thread.
void NoiseDialog::startWork(const QString& path, noise::ImuSeries series) {
    joinWorker();
    phase = Phase::Working;
    // Each run gets fresh atomics, and the thread holds its own references to them, so a cancel
    // from an earlier run cannot stop this one.
    cancelFlag = std::make_shared<std::atomic<bool>>(false);
    workProgress = std::make_shared<std::atomic<int>>(0);
    progress->setValue(0);
    status->setText(path.isEmpty() ? tr("Analysing %n samples\u2026", "", int(series.size()))
                                    : tr("Reading and analysing %1\u2026").arg(path));
    poll->start();
    updateState();
    const std::string file = path.toStdString();
    // Translated here so that the worker needs no tr call. The lambda below is mutable because the
    // reader writes into the captured series.
    const QString cancelled = tr("Cancelled.");
    worker = std::thread([this, file, cancelled, series = std::move(series), stop = cancelFlag, done = workProgress]() mutable {
        bool ok = true;
        QString message;
        noise::AnalysisResult r;
        // Reading takes the first half of the bar when there is a file.
        const double readShare = file.empty() ? 0.0 : 0.5;
        if (!file.empty()) {
            std::string error;
            noise::ReadInfo info;
            // The callback both reports progress and passes on a cancel by returning false.
            // Halfway through a file the bar is at 0.5 * 0.5 * 1000 = 250; halfway through the
            // analysis that follows it is at 750, or at 500 when there was no file.
            ok = noise::readRecording(file, series, error, info, [&](double f) {
                done->store(int(f * readShare * 1000));
                return !stop->load();
            });
            // A read that fails after a cancel is reported as cancelled, whatever error text the
            // reader left.
            if (!ok) message = stop->load() ? cancelled : QString::fromStdString(error);
        }
        if (ok) {
            noise::AnalysisOptions o;
            o.progress = [&](double f) {
                done->store(int((readShare + f * (1.0 - readShare)) * 1000));
                return !stop->load();
            };
            r = noise::analyse(series, o);
            ok = r.ok();
            if (!ok) message = r.error == noise::AnalysisError::Cancelled ? cancelled : QString::fromStdString(r.message);
        }
        // The call must be queued: workDone joins this thread, so it has to run on the GUI thread.
        // The report is copied into the call because r dies with the worker.
        QMetaObject::invokeMethod(this, [this, ok, message, report = r.report] { workDone(ok, message, report); },
                                  Qt::QueuedConnection);
    });
}

// The last step of each run, whether it succeeded, failed or was cancelled. The join is short, as
// the worker posts this call as its final action.
void NoiseDialog::workDone(bool ok, const QString& message, const noise::NoiseReport& got) {
    joinWorker();
    poll->stop();
    phase = Phase::Idle;
    if (ok) {
        result = got;
        progress->setValue(1000);
        status->setText(tr("%1 samples at %2 Hz over %3 s, %4 gaps.")
                            .arg(got.samples)
                            .arg(got.rateHz, 0, 'f', 1)
                            .arg(got.durationSeconds, 0, 'f', 0)
                            .arg(got.gaps));
    } else {
        progress->setValue(0);
        status->setText(tr("Not analysed: %1").arg(message));
    }
    // After a failure this is still the last good report, so the plot, the table and the export
    // keep showing earlier work.
    plot->setReport(report());
    showNumbers();
    updateState();
    // Emitted last, so that listeners find the dialog idle and its texts up to date.
    emit analysisEnded(ok);
}

// A collection ends at once. A running analysis is only asked to stop: the phase stays Working
// until workDone arrives, and a run that finishes before it sees the flag still delivers its
// result. When idle, nothing happens.
void NoiseDialog::cancel() {
    if (phase == Phase::Collecting) {
        stopCollecting();
        collected.clear();
        progress->setValue(0);
        status->setText(tr("Cancelled."));
        updateState();
        emit analysisEnded(false);
    } else if (phase == Phase::Working && cancelFlag) {
        cancelFlag->store(true);
    }
}

// May be called at any time, as a thread never started or already joined is not joinable.
void NoiseDialog::joinWorker() {
    if (worker.joinable()) worker.join();
}

void NoiseDialog::showNumbers() {
    if (!result) {
        numbers->clear();
        return;
    }
    // Three significant digits, with an exponent for very small values: 0.012345 gives 0.0123 and
    // 0.000012345 gives 1.23e-05.
    auto g = [](double v) { return QString::number(v, 'g', 3); };
    QString text = QStringLiteral("<table cellspacing=4><tr><th></th><th>N</th><th>B</th><th>K</th></tr>");
    const char* axes[] = {"x", "y", "z"};
    for (int k = 0; k < 3; ++k) {
        // All seven texts go into one arg call, which fills the places in a single pass, so a
        // percent sign in a translation is not taken for a place.
        const noise::NoiseTerms& t = result->gyro.axes[std::size_t(k)].terms;
        text += QStringLiteral("<tr><td>%1</td><td>%2 %3</td><td>%4 %5</td><td>%6 %7</td></tr>")
                    .arg(tr("gyro %1").arg(QLatin1String(axes[k])), g(t.noiseDensity), tr("rad/s/\u221aHz"),
                         g(t.biasInstability), tr("rad/s"), g(t.randomWalk), tr("rad/s\u00b2/\u221aHz"));
    }
    for (int k = 0; k < 3; ++k) {
        const noise::NoiseTerms& t = result->accel.axes[std::size_t(k)].terms;
        text += QStringLiteral("<tr><td>%1</td><td>%2 %3</td><td>%4 %5</td><td>%6 %7</td></tr>")
                    .arg(tr("accel %1").arg(QLatin1String(axes[k])), g(t.noiseDensity), tr("m/s\u00b2/\u221aHz"),
                         g(t.biasInstability), tr("m/s\u00b2"), g(t.randomWalk), tr("m/s\u00b3/\u221aHz"));
    }
    numbers->setText(text + QStringLiteral("</table>"));
}

// Writes the last good report and sets error only when it returns false. An existing file is
// overwritten.
bool NoiseDialog::exportKalibr(const QString& path, QString& error) const {
    if (!result) {
        error = tr("There is no analysis to export.");
        return false;
    }
    QFile file(path);
    const std::string yaml = noise::kalibrYaml(*result);
    // A short write counts as a failure, and the flush brings out errors that buffering would hide
    // until the file closes. The chain stops at the first failure, so errorString describes that
    // one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(yaml.data(), qint64(yaml.size())) != qint64(yaml.size()) || !file.flush()) {
        error = tr("Could not write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

void NoiseDialog::chooseExport() {
    const QString path = QFileDialog::getSaveFileName(this, tr("Export Kalibr YAML"), QStringLiteral("imu.yaml"),
                                                      tr("YAML files (*.yaml *.yml)"));
    if (path.isEmpty()) return;
    QString error;
    if (!exportKalibr(path, error)) QMessageBox::warning(this, tr("Export Kalibr YAML"), error);
}

// Derives what is enabled from the phase, the connection and the result, so it has to run after a
// change to any of them.
void NoiseDialog::updateState() {
    const bool idle = phase == Phase::Idle;
    recordButton->setEnabled(idle && connected);
    recordButton->setToolTip(connected ? QString() : tr("Connect a device to record it."));
    seconds->setEnabled(idle);
    openButton->setEnabled(idle);
    cancelButton->setEnabled(!idle);
    exportButton->setEnabled(idle && result.has_value());
    const QString noDevice = tr("No device is connected: connect one to record it still, or open a recording.");
    // The hint fills only an empty status line, so it never replaces a message, and it is removed
    // on connection only if it is still the text shown.
    if (idle && !connected && !result && status->text().isEmpty())
        status->setText(noDevice);
    else if (connected && status->text() == noDevice)
        status->clear();
}
