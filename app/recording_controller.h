#pragma once
// The window's side of recording: the Connection menu's "Record to File..." and
// "Stop Recording", the recording state in the status bar, and a recording
// asked for on the command line that starts once a connection is up.
//
// GUI thread only; the recorder opens, writes and closes the files on its own
// thread, so Stop and closing the window return at once while it finishes.

#include <QObject>
#include <QString>

class LiveFeed;
class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QTimer;
class Recorder;

class RecordingController : public QObject {
    Q_OBJECT
public:
    // Records what reaches the feed, which outlives the controller.
    RecordingController(LiveFeed& feed, QMainWindow* window, QMenu* menu);
    ~RecordingController() override;

    // Records to these files from the next time a connection comes up (either may be empty).
    void recordWhenConnected(const QString& csvPath, const QString& capturePath);
    bool start(const QString& csvPath, const QString& capturePath);
    void stop();
    bool isRecording() const;
    bool isFinishing() const;  // stopped, the writer still writing what it took

public slots:
    void onConnectionUp();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openDialog();
    void onFailed(const QString& message);
    void onFinished();
    void showState();
    void retranslate();

    QMainWindow* window;
    Recorder* recorder;
    QAction* recordAction;
    QAction* stopAction;
    QLabel* stateLabel;
    QTimer* stateTimer;
    QString pendingCsv;
    QString pendingCapture;
    bool closeWhenFinished = false;
};
