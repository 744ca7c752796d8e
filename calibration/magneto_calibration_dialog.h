#pragma once
// Magnetometer calibration: collects raw samples (or downloads the device's own),
// fits an ellipsoid, grades it, and writes the correction to the device.
// GUI thread only; the device work goes through the device session.
// From a recording it fits the recording's raw field as it plays; nothing goes
// to a device then, and the device's buttons say why they are off.

#include <QDialog>
#include <QString>

#include <array>
#include <vector>

#include <QElapsedTimer>

#include <Eigen/Core>

#include "calibration_result.h"

class DeviceSession;
class DeviceWorkPanel;
class LiveFeed;
class QTimer;
class QLabel;
class QPushButton;
class RecordingDownload;
class SampleImport;
struct SessionReply;
class Ui_MagnetoCalibrationDialog;

class MagnetoCalibrationDialog : public QDialog {
    Q_OBJECT
public:
    MagnetoCalibrationDialog(DeviceSession* session, QWidget* parent, unsigned short prevMask);
    // On a recording that plays into recordingFeed: no device, no commands.
    MagnetoCalibrationDialog(LiveFeed& recordingFeed, QWidget* parent);
    ~MagnetoCalibrationDialog() override;

    bool isOnRecording() const { return onRecording; }

    Eigen::Matrix3f fitEllipsoidGN(const std::vector<std::array<float, 3>>& samples,
                                   Eigen::Vector3f& bias);
    void computeQualityMetrics(const std::vector<std::array<float, 3>>& samples,
                               const Eigen::Vector3f& bias, const Eigen::Matrix3f& U,
                               float& avg, float& std);
    static QString qualityLabel(float std);

    // Read-only state, for tests and screenshots.
    bool isCollecting() const { return collecting; }
    const std::vector<std::array<float, 3>>& collectedSamples() const { return samples; }
    Eigen::Vector3f fittedBias() const { return bias; }
    Eigen::Matrix3f correctionMatrix() const { return correction; }
    // The result the fields show and Apply sends; null before any fit.
    const magcal::CalibrationResult* currentResult() const { return haveResult ? &result : nullptr; }

    // The folder the sample file chooser opens in; after a choice, the chosen file's.
    void setFileFolder(const QString& folder) { sampleFolder = folder; }
    QString fileFolder() const { return sampleFolder; }

    // What Export Samples... and Import Samples... do once a file is chosen. The
    // import reads on a thread of its own: false when it could not start (a
    // collection, load or import runs); the log says how it ended.
    bool exportSamplesTo(const QString& path);
    bool importSamplesFrom(const QString& path);
    bool isImporting() const;

    // The dialog takes a sample on each tick of its own timer, five a second. A
    // test steps the sampling instead: it stops the timer and calls sampleTick()
    // for each sample, once the device has sent what that sample should hold.
    void stopSampleTimer();
    void sampleTick() { updateMagData(); }

    void done(int result) override;
    QSize sizeHint() const override;

signals:
    // On a recording: a collection started and wants the recording to play.
    void recordingWanted();

public slots:
    // The recording played to its end: a running collection stops there.
    void recordingEnded();
    // The recording was closed: the dialog lets go of its feed and keeps its result.
    void recordingClosed();

private slots:
    void onCloseClicked();
    void startCalibration();
    void stopCalibration();
    void updateMagData();
    void applyCalibration();
    void saveDevice();
    void on_pushButton_clicked();
    void on_push_close_clicked();
    void exportSamples();
    void importSamples();
    void onSessionFinished(const SessionReply& reply);
    void onDownloadFinished(const std::vector<float>& buffer, bool loaded);
    void onImportFinished(bool ok);
    void onImportProgress(qint64 bytesRead, qint64 fileSize);
    void cancelImport();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void log(const QString& line);
    void applyAccessibleNames();
    void refitAndShow();
    void stopAndReport();
    void restoreOutputs();
    void setLoadingState(bool on);
    void setCommandPending(quint64 ticket, bool saving);
    void updateButtons();
    void takeResult(const magcal::CalibrationResult& r);
    qint64 collectionElapsed() const;
    QString chooseFile(bool save);
    void makeImportLine();
    void logImportError();
    LiveFeed* rawFeed() const;
    void enterRecordingMode(LiveFeed& feed);
    void showRecordingState();

    Ui_MagnetoCalibrationDialog* form;
    DeviceSession* session;
    RecordingDownload* download = nullptr;
    SampleImport* importer = nullptr;
    QWidget* importLine = nullptr;
    QLabel* importLabel = nullptr;
    QPushButton* importCancel = nullptr;
    DeviceWorkPanel* workPanel = nullptr;
    quint64 commandTicket = 0;  // apply or save in progress
    bool commandIsSave = false;
    QTimer* sampleTimer;
    int rawReader = 0;  // the dialog's reader of the session's live feed
    // On a recording: the feed it plays into, null once it is closed.
    LiveFeed* recording = nullptr;
    QLabel* recordingLine = nullptr;
    bool onRecording = false;
    enum class RecordingState { Playing, Ended, Closed } recordingState = RecordingState::Playing;
    unsigned short prevMask;
    bool collecting = false;
    std::vector<std::array<float, 3>> samples;
    Eigen::Vector3f bias = Eigen::Vector3f::Zero();
    Eigen::Vector3f scale = Eigen::Vector3f::Ones();
    Eigen::Matrix3f ellipsoid = Eigen::Matrix3f::Identity();
    Eigen::Matrix3f correction = Eigen::Matrix3f::Identity();

    bool sizedForScreen = false;  // the first show sizes the dialog from its hint
    bool outputsRestored = false;
    bool loading = false;
    bool saveAllowed = false;  // a correction was applied

    // Apply sends exactly the result on show, and only one not graded Bad; with
    // no result it sends nothing.
    bool haveResult = false;
    magcal::CalibrationResult result;
    QElapsedTimer collectionClock;
    qint64 collectedForMs = -1;  // the last collection's length; -1 for loaded samples
    std::array<float, 3> appliedOffset{};
    Eigen::Matrix3f appliedCorrection = Eigen::Matrix3f::Identity();
    QString sampleFolder;
};
