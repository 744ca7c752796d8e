#pragma once
// Tools → Noise Analysis: the Allan deviation and an estimator's noise terms of
// the still device, from samples it collects from the live feed for a chosen
// time or from a recording. Reading and analysing run on a thread of their own
// and can be cancelled; the window stays live. A movement during the collection
// throws the samples away and starts again.

#include <QDialog>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "noise/imu_series.h"
#include "noise/noise_analysis.h"
#include "session/live_feed.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;
class NoisePlotWidget;

class NoiseDialog : public QDialog {
    Q_OBJECT
public:
    explicit NoiseDialog(LiveFeed* feed, QWidget* parent = nullptr);
    ~NoiseDialog() override;

    // Recording needs a device; without one the dialog says so.
    void setDeviceConnected(bool connected);
    void setCollectSeconds(int seconds);

    // What the dialog does, for the window and tests alike.
    void startCollecting();
    void openRecording(const QString& path);
    void cancel();
    bool exportKalibr(const QString& path, QString& error) const;

    bool isBusy() const;
    bool hasResult() const { return result.has_value(); }
    const noise::NoiseReport* report() const { return result ? &*result : nullptr; }
    QString statusText() const;
    int movementRestarts() const { return restarts; }

signals:
    void analysisEnded(bool ok);  // ok, refused or cancelled

private:
    enum class Phase { Idle, Collecting, Working };
    void drainFeed();
    void checkStillness();
    void stopCollecting();
    // On the worker thread: read `path` (unless empty) and analyse.
    void startWork(const QString& path, noise::ImuSeries series);
    void workDone(bool ok, const QString& message, const noise::NoiseReport& report);
    void chooseRecording();
    void chooseExport();
    void updateState();
    void showNumbers();
    void joinWorker();

    LiveFeed* feed;
    LiveFeed::ReaderId readerId = 0;
    bool connected = false;
    Phase phase = Phase::Idle;
    int restarts = 0;
    std::int64_t firstNs = 0;
    double checkedUpTo = 0.0;  // seconds of collection the stillness check has seen
    noise::ImuSeries collected;
    std::optional<noise::NoiseReport> result;
    std::thread worker;
    std::shared_ptr<std::atomic<bool>> cancelFlag;
    std::shared_ptr<std::atomic<int>> workProgress;  // per mille

    QSpinBox* seconds;
    QPushButton* recordButton;
    QPushButton* openButton;
    QPushButton* cancelButton;
    QPushButton* exportButton;
    QProgressBar* progress;
    QLabel* status;
    QLabel* numbers;
    NoisePlotWidget* plot;
    QTimer* poll;
};
