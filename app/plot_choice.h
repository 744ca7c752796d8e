#pragma once
// The controls above the plot: which measurement it shows, the window of time it
// spans (remembered between runs) and pause. The selector offers only what the
// device sends now (what arrived in the last second, and nothing the device was
// told to stop), keeps the choice while it stays on offer and goes back to roll,
// pitch and yaw, with every history emptied, for a fresh connection. Space pauses
// and resumes as the button does.
//
// noteSeen() and shown() may be called from any thread; everything else runs on
// the GUI thread.

#include <QObject>
#include <QTimer>

#include <atomic>

#include "views/rpy_plotter.h"

class QAbstractButton;
class QComboBox;
class QShortcut;

class PlotChoice : public QObject {
    Q_OBJECT
public:
    using Measurement = RpyPlotter::Measurement;

    PlotChoice(QComboBox* combo, QComboBox* windowCombo, QAbstractButton* pause, RpyPlotter* plotter,
               QObject* parent = nullptr);

    // How often the offer follows what came; a second unless set.
    void setRefreshMs(int ms) { timer_.start(ms); }

    // Any thread.
    void noteSeen(Measurement m) { seen_.fetch_or(1 << int(m), std::memory_order_relaxed); }
    Measurement shown() const { return Measurement(shown_.load(std::memory_order_relaxed)); }

    // The device's output selection as the window last heard it; -1 unknown.
    void setKnownOutputs(int mask);
    // A fresh connection: the default again, offered alone until data arrives, and
    // the histories emptied.
    void reset();
    // Space pauses the plot unless something else (a replay) takes the key.
    void setSpaceKeyEnabled(bool on);
    // Looks at what arrived since the last look (once a second by itself).
    void refresh();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void offer(int measurements);
    void choose(int index);
    void chooseWindow(int index);
    void fillWindows();
    void showPaused(bool paused);
    void retranslate();

    QComboBox* combo_;
    QComboBox* windowCombo_;
    QAbstractButton* pause_;
    QShortcut* spaceKey_ = nullptr;
    RpyPlotter* plotter_;
    QTimer timer_;
    std::atomic<int> seen_{0};  // bits of Measurement that arrived since the last look
    std::atomic<int> shown_{int(Measurement::Angles)};
    int knownOutputs_ = -1;
    int offered_ = 0;  // bits of Measurement in the list
    bool filling_ = false;
};
