#pragma once
// The transport bar of a recording played in the window: play/pause, speed,
// a seek slider with the time, loop, and the file's name. Steps one sample
// with the arrow keys while paused (the window forwards them: keyPressed).
//
// GUI thread only.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QTimer;
class QToolButton;
class ReplayPlayer;

class ReplayBar : public QWidget {
    Q_OBJECT
public:
    explicit ReplayBar(QWidget* parent = nullptr);

    // The player to steer (null: none; the bar hides). Not owned.
    void setPlayer(ReplayPlayer* player, const QString& fileName);
    ReplayPlayer* player() const { return current; }
    // Left/Right step while paused, Space plays or pauses; true when taken.
    bool handleKey(int key);
    // "12.3 s / 3600.0 s" style text of the position; public for the tests.
    QString timeText() const;

signals:
    void closeRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void refresh();
    void togglePlay();
    static QString clock(double seconds);

    ReplayPlayer* current = nullptr;
    QString file;
    QToolButton* playButton;
    QComboBox* speedBox;
    QSlider* slider;
    QLabel* timeLabel;
    QLabel* fileLabel;
    QCheckBox* loopBox;
    QToolButton* closeButton;
    QTimer* ticker;
    bool dragging = false;
};
