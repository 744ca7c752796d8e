/*
 * Keeps the plot's selector, window length and pause button in step with the plotter. Arriving
 * data sets bits in seen_; the timer's refresh() takes them, removes outputs known to be off and
 * hands the rest to offer(), which rebuilds the list and ends in choose(), where shown_ and the
 * plotter are set. seen_ and offered_ hold bits by Measurement, while knownOutputs_ holds bits by
 * output, so the two are matched through RpyPlotter::outputBit().
 */
#include "plot_choice.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QSignalBlocker>

#include "app/app_settings.h"
#include "app/mnemonics.h"

PlotChoice::PlotChoice(QComboBox* combo, QComboBox* windowCombo, QAbstractButton* pause, RpyPlotter* plotter,
                       QObject* parent)
    : QObject(parent), combo_(combo), windowCombo_(windowCombo), pause_(pause), plotter_(plotter) {
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToContents);  // names differ by language
    combo_->installEventFilter(this);
    connect(combo_, qOverload<int>(&QComboBox::currentIndexChanged), this, &PlotChoice::choose);
    connect(&timer_, &QTimer::timeout, this, &PlotChoice::refresh);
    timer_.start(1000);

    windowCombo_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    fillWindows();
    // activated comes from the user's own picks, so setting the index in code does not write the
    // settings.
    connect(windowCombo_, qOverload<int>(&QComboBox::activated), this, &PlotChoice::chooseWindow);

    pause_->setCheckable(true);
    connect(pause_, &QAbstractButton::toggled, plotter_, &RpyPlotter::setPaused);
    // A double-click on the plot resumes it too; the button follows.
    connect(plotter_, &RpyPlotter::pausedChanged, this, &PlotChoice::showPaused);
    // The shortcut belongs to the window combo_ is in at this moment, so the combo must already be
    // placed in it.
    spaceKey_ = new QShortcut(QKeySequence(Qt::Key_Space), combo_->window());
    connect(spaceKey_, &QShortcut::activated, pause_, &QAbstractButton::toggle);
    retranslate();
    reset();
}

void PlotChoice::fillWindows() {
    const double remembered = AppSettings::plotWindowSeconds();
    const QSignalBlocker block(windowCombo_);
    // Read before clear(), which resets the index to -1. An existing choice wins over the
    // remembered length; a remembered length that is not in kWindows is not found and gives way to
    // the default.
    const int current = windowCombo_->currentIndex();
    windowCombo_->clear();
    for (double seconds : RpyPlotter::kWindows)
        windowCombo_->addItem(tr("%1 s").arg(seconds), seconds);
    int index = current >= 0 ? current : windowCombo_->findData(remembered);
    if (index < 0)
        index = windowCombo_->findData(RpyPlotter::kDefaultWindow);
    windowCombo_->setCurrentIndex(index);
    plotter_->setWindowSeconds(windowCombo_->itemData(index).toDouble());
}

void PlotChoice::chooseWindow(int index) {
    if (index < 0)
        return;
    const double seconds = windowCombo_->itemData(index).toDouble();
    plotter_->setWindowSeconds(seconds);
    AppSettings::setPlotWindowSeconds(seconds);
}

void PlotChoice::showPaused(bool paused) {
    {
        // Without the block, a state reported by the plotter would go back to it through toggled.
        const QSignalBlocker block(pause_);
        pause_->setChecked(paused);
    }
    pause_->setText(paused ? tr("Resume") : tr("Pause"));
    // The new text needs its letter, as the window's other buttons have theirs.
    if (pause_->window()->isVisible())
        mnemonics::assign(pause_->window());
}

void PlotChoice::setKnownOutputs(int mask) {
    knownOutputs_ = mask;
    // Turned off: gone from the list at once, not a second later.
    if (mask >= 0) {
        // This can shrink the offer but not extend it; a newly enabled output joins in refresh()
        // once its data arrives. With offered_ 5 (values 0 and 2) and the output of 2 missing from
        // the mask, still is 1.
        int still = 0;
        for (Measurement m : RpyPlotter::kMeasurements) {
            if ((offered_ & (1 << int(m))) && (mask & (1 << RpyPlotter::outputBit(m))))
                still |= 1 << int(m);
        }
        if (still != offered_)
            offer(still);
    }
}

void PlotChoice::reset() {
    // The last device's output mask and arrivals must not shape the new one's list.
    knownOutputs_ = -1;
    seen_.store(0);
    plotter_->clear();
    offer(1 << int(Measurement::Angles));
}

void PlotChoice::setSpaceKeyEnabled(bool on) { spaceKey_->setEnabled(on); }

void PlotChoice::refresh() {
    // Read and cleared in one step, so a bit set by another thread meanwhile counts in this look
    // or the next and is not lost.
    int seen = seen_.exchange(0);
    if (knownOutputs_ >= 0) {
        for (Measurement m : RpyPlotter::kMeasurements) {
            if (!(knownOutputs_ & (1 << RpyPlotter::outputBit(m))))
                seen &= ~(1 << int(m));
        }
    }
    // A silent second says nothing about the outputs, unless the device has none.
    if (seen == 0 && knownOutputs_ != 0)
        return;
    if (seen != offered_)
        offer(seen);
}

void PlotChoice::offer(int measurements) {
    offered_ = measurements;
    const Measurement current = shown();
    filling_ = true;
    {
        // The first item added to an empty combo becomes current by itself; if that reached
        // choose(), the plot would switch to it before the kept choice is restored.
        const QSignalBlocker block(combo_);
        combo_->clear();
        for (Measurement m : RpyPlotter::kMeasurements) {
            if (measurements & (1 << int(m)))
                combo_->addItem(RpyPlotter::measurementName(m), int(m));
        }
    }
    filling_ = false;
    combo_->setEnabled(combo_->count() > 0);
    // The choice stays while it is on offer; otherwise the first on offer.
    int index = combo_->findData(int(current));
    // With nothing on offer the combo stays at -1 and choose() returns early, so shown_ and the
    // plotter keep the last measurement.
    if (index < 0)
        index = 0;
    {
        const QSignalBlocker block(combo_);
        combo_->setCurrentIndex(index);
    }
    choose(combo_->currentIndex());
}

void PlotChoice::choose(int index) {
    if (filling_ || index < 0)
        return;
    const auto m = Measurement(combo_->itemData(index).toInt());
    shown_.store(int(m));
    plotter_->setMeasurement(m);
}

void PlotChoice::retranslate() {
    for (int i = 0; i < combo_->count(); ++i)
        combo_->setItemText(i, RpyPlotter::measurementName(Measurement(combo_->itemData(i).toInt())));
    for (int i = 0; i < windowCombo_->count(); ++i)
        windowCombo_->setItemText(i, tr("%1 s").arg(windowCombo_->itemData(i).toDouble()));
    windowCombo_->setToolTip(tr("How many seconds the plot shows"));
    pause_->setToolTip(tr("Freeze the plot while data keeps arriving (Space); while paused, the wheel zooms, "
                          "a drag pans and a double-click returns to live"));
    showPaused(plotter_->paused());
}

bool PlotChoice::eventFilter(QObject* watched, QEvent* event) {
    // This object is not a widget and is sent no LanguageChange, so it watches for the combo's.
    if (watched == combo_ && event->type() == QEvent::LanguageChange)
        retranslate();
    return QObject::eventFilter(watched, event);
}
