#pragma once
// The program's one top-level window: owns the device session (and through it
// the driver and the live feed), the form and the plotter.
//
// Threads: everything runs on the GUI thread. The live values come from the
// session's feed: updateImuData drains the window's reader of it whenever the
// feed has samples, hands each batch to the views and the newest values to the
// labels, and counts the data rate. The device session talks to the device on
// its own thread; the destructor ends it, and it stops the driver.

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <boost/system/error_code.hpp>

#include "session/live_feed.h"

class QDragEnterEvent;
class QDropEvent;

class DeviceSession;
class LinkHealthLine;
class LinkSupervisor;
class MagnetoCalibrationDialog;
class PauseClock;
class LiveViews;
enum class LiveItem;
class QAction;
class QActionGroup;
class QShortcut;
class RecordingController;
class ReplayBar;
class ReplayPlayer;
class PlotChoice;
class NoiseDialog;
class QMenu;
class QTimer;
class RpyPlotter;
namespace ros2 {
class Ros2Publisher;
class Ros2Subscriber;
}
struct SessionReply;
enum class DeviceTask;

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Where the scan finds port names and the folder their device files are in.
    // Applies to every window constructed after the call. The default is the names
    // of QSerialPortInfo::availablePorts() and "/dev/".
    static void setPortSource(std::function<QStringList()> availablePortNames,
                              QString deviceDirectory);
    // The clock the device session of every window constructed after the call
    // (and its driver) pause on; null, the default, is the steady clock. Lets a
    // test step through the bounds of a device that stays silent.
    static void setPauseClock(std::shared_ptr<PauseClock> clock);
    // How long the window's own timers run, for every window constructed after
    // the call; a 0 keeps the program's length (a rate window of a second, which
    // also refreshes the status line; a notice held ten seconds; the plot's
    // choices following the outputs every second). Lets a test wait for a few
    // ticks or a notice's end without waiting seconds.
    struct Timing {
        int rateWindowMs = 0;
        int noticeMs = 0;
        int plotOfferMs = 0;
    };
    static void setTiming(Timing timing);

    // The text of one measurement: each value widened to double, 'g' with six
    // significant digits, "." whatever the locale, joined with ", ".
    static QString formatValues(const std::vector<float>& values);

    // Starts a connection and returns at once; the status line follows it.
    // baudRate 0 probes the candidate rates; any other rate (the one that last
    // worked for this port) is tried first, then the candidates.
    void connectToPort(const QString& path, int baudRate);
    // Starts recording to these files (either may be empty) once a connection is up.
    void recordWhenConnected(const QString& csvPath, const QString& capturePath);
    // Help → Save Diagnostics… after its file dialog; false when nothing was written.
    bool saveDiagnosticsTo(const QString& path);
    // File → Open Recording… after its dialog (a dropped file and --replay too):
    // ends any connection and plays the recording through the window as a
    // device. False, with the reason on the status line, when it is none.
    bool openRecording(const QString& path);
    bool isReplaying() const { return replayPlayer != nullptr; }
    // Publish to ROS 2 on for this run, without remembering it (imu-config --ros2).
    void publishToRos2ThisRun();
    // Watches this Imu topic by its DDS name ("rt/imu/data"), as choosing it in
    // Watch ROS 2 Topic… does; false, with the reason on the status line, when
    // it cannot.
    bool watchRos2Topic(const QString& ddsTopic);
    // Readers matched on the published /imu/data; -1 while not publishing.
    int ros2Subscribers() const;

signals:
    void connectionUp();
    void dataRateWrite(QString text);
    void DataQuaternionWrite(QString text);
    void DataEulerWrite(QString text);
    void DataAccelerationWrite(QString text);
    void DataAngularRateWrite(QString text);
    void DataMagneticFieldWrite(QString text);
    void DataCovarianceWrite(QString text);
    void DataPressureWrite(QString text);

private slots:
    void on_actionScan_triggered();
    void on_actionConnect_2_triggered();
    void on_actionDisconnect_4_triggered();
    void openDeviceInfo();
    void openSettings();
    void openMagnetoCalibration();
    void updateImuData();  // drains the live feed: views, labels, rate
    void rateWrite(QString text);
    void QuaternionWrite(QString text);
    void EulerWrite(QString text);
    void AccelerationWrite(QString text);
    void AngularRateWrite(QString text);
    void MagneticFieldWrite(QString text);
    void CovarianceWrite(QString text);
    void PressureWrite(QString text);
    void slotLanguageChanged(QAction* action);
    void onSessionFinished(const SessionReply& reply);
    void onSessionStep(quint64 ticket, DeviceTask task, int detail);
    void onDeviceLost();
    void onDeviceReturned(const QString& path, int baudRate);
    void onOutputsKnown(unsigned short mask);
    void showSilence(int seconds);
    void endSilence();

protected:
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList scanSerialPorts();
    void updateUiConnectionState(bool connected);
    void createLanguageMenu();
    // Tools: made here, not in the form, so each tool adds its own entry.
    QMenu* toolsMenu();
    void createNoiseAnalysisAction();
    void retranslateTools();
    void openNoiseAnalysis();
    void loadLanguage(const QString& code);
    static QString catalogFolder();

    static void currentPortSource(std::function<QStringList()>* names, QString* directory);
    static std::shared_ptr<PauseClock> newWindowPauseClock();
    static Timing newWindowTiming();
    bool guardConnected();
    void setProbeRunning(bool running);
    void showStatus(std::function<QString()> text);
    void showNotice(std::function<QString()> text);
    void showProbeStep(int rate);
    void showConnectedStatus();
    void createLinkWatch();
    void createLiveDisplay();
    void keepForLabels(const std::vector<LiveSample>& batch);
    void showLabelsWhenDue();
    void emitValueText(LiveItem item, const QString& text);
    void tickRate();
    void markValuesStale(bool stale);
    bool outputShown(int bit) const;
    void probeFinished(const SessionReply& reply);
    void calibrationOpenerFinished(const SessionReply& reply);
    void zeroThresholdFinished(const SessionReply& reply);
    void warnDeviceError(const QString& what, const std::exception& error);
    void openHelp();
    void openAbout();
    void saveDiagnostics();
    QString glRenderer();
    void setUpShortcuts();
    void applyAccessibleNames();
    void fitValueLabels();
    void resetSettings();
    void createReplay();
    void chooseRecording();
    void closeRecording();
    void showReplayJump(double seconds);
    void showReplayStatus();
    void retranslateReplay();
    void markDeviceCommandsForReplay(bool replaying);
    void openRecordingCalibration();
    void noteReplayRawField(const std::vector<LiveSample>& batch);
    void createRos2Actions();
    void retranslateRos2Actions();
    void syncRos2Publisher();
    QString ros2PublishStatus() const;
    void chooseRos2Topic();
    void stopWatching();
    void showWatchStatus();
    void showWatchReason();

    Ui::MainWindow* ui = nullptr;
    DeviceSession* session = nullptr;
    QAction* noiseAnalysisAction = nullptr;
    QPointer<NoiseDialog> noiseDialog;
    quint64 probeTicket = 0;
    QShortcut* probeStopKey = nullptr;
    quint64 openerTicket = 0;
    quint64 zeroThresholdTicket = 0;
    std::function<QString()> statusText;  // what the status line says, in the current language
    LinkSupervisor* link = nullptr;
    bool reconnecting = false;  // the probe was started by the path coming back
    RpyPlotter* rpyPlotter = nullptr;
    PlotChoice* plotChoice = nullptr;
    RecordingController* recording = nullptr;
    QAction* openRecordingAction = nullptr;
    ReplayBar* replayBar = nullptr;
    std::unique_ptr<ReplayPlayer> replayPlayer;  // the recording playing into the feed, if any
    QString replayName;
    QShortcut* replaySpaceKey = nullptr;
    bool replayRawField = false;  // the recording has shown a raw magnetic field
    QPointer<MagnetoCalibrationDialog> recordingCalibration;  // open on the recording
    LinkHealthLine* linkLine = nullptr;

    // The live stream: the window's reader of the feed, drained on the GUI thread.
    LiveFeed::ReaderId liveReader = 0;
    std::vector<LiveSample> liveBatch;  // reused from drain to drain
    std::unique_ptr<LiveViews> liveViews;
    // Newest value of each label's measurement not yet shown (empty: none).
    std::array<std::vector<float>, 7> labelValues;
    QElapsedTimer sinceLabels;
    QTimer* labelTimer = nullptr;  // shows what is held once the interval is over
    const Timing timing = newWindowTiming();
    QTimer* rateTick = nullptr;
    QElapsedTimer rateTimer;            // the current rate window's length
    int frameCount = 0;                 // quaternions in the current rate window
    std::uint64_t samplesInWindow = 0;  // samples in the current rate window
    QStringList ports;
    QStringList stableNames;  // serial/by-id/ names found by the last scan
    bool connected = false;
    bool statusHeld = false;
    bool noticeShown = false;  // the line holds a result, not the connection's state
    quint64 statusShown = 0;   // texts shown so far, to tell whether a notice is still up
    QString portPath;
    int baudRate = 0;
    QTranslator translator;
    QTranslator qtTranslator;  // Qt's own texts (standard buttons), for languages but English
    QString currentLanguage;
    QString languagePath;
    QActionGroup* languageGroup = nullptr;
    bool settingsForgotten = false;  // "Reset Settings": nothing is written on exit
    std::optional<QString> probedRenderer;  // asked once, only while the pose view has not drawn

    // ROS 2: the feed published while connected, or a remote topic watched into it.
    QAction* ros2PublishAction = nullptr;
    QAction* ros2WatchAction = nullptr;
    QAction* ros2StopWatchAction = nullptr;
    bool ros2PublishOnce = false;  // the next toggle is --ros2's, not the user's
    QString ros2PublishError;      // why publishing could not start; cleared by a toggle
    std::unique_ptr<ros2::Ros2Publisher> ros2Publisher;
    std::unique_ptr<ros2::Ros2Subscriber> ros2Watch;
    QString watchedTopic;  // ROS name of the topic watched

    std::function<QStringList()> availablePortNames;
    QString deviceDirectory;
};
