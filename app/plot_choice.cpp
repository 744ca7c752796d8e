/*
 * Keeps a combo box filled with the measurements that are arriving and passes the chosen one to
 * the plotter. Arrivals gather as bits in seen_, which a one-second timer turns into the offered
 * list; a known output mask removes entries sooner. Both paths rebuild the box in offer, which
 * ends in choose, where shown_ and the plotter are updated together.
 */
#include "plot_choice.h"

#include <QComboBox>
#include <QEvent>
#include <QSignalBlocker>

PlotChoice::PlotChoice(QComboBox* combo, RpyPlotter* plotter, QObject* parent)
    : QObject(parent), combo_(combo), plotter_(plotter) {
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToContents);  // names differ by language
    combo_->installEventFilter(this);
    connect(combo_, qOverload<int>(&QComboBox::currentIndexChanged), this, &PlotChoice::choose);
    connect(&timer_, &QTimer::timeout, this, &PlotChoice::refresh);
    timer_.start(1000);
    reset();
}

// Only removes entries: an output just switched on is listed by refresh once its data has been
// seen. A negative mask means unknown and removes nothing.
void PlotChoice::setKnownOutputs(int mask) {
    knownOutputs_ = mask;
    // Turned off: gone from the list at once, not a second later.
    if (mask >= 0) {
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
    knownOutputs_ = -1;
    seen_.store(0);
    offer(1 << int(Measurement::Angles));
}

void PlotChoice::refresh() {
    // Read and cleared in one step, so an arrival noted by the update thread in between is not
    // lost.
    int seen = seen_.exchange(0);
    if (knownOutputs_ >= 0) {
        for (Measurement m : RpyPlotter::kMeasurements) {
            // Values that arrived before an output was switched off would otherwise bring its
            // entry back.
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
    // Refilling moves the box's index; the flag and the blocked signals keep that from changing
    // the choice.
    filling_ = true;
    {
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
    // In an empty box the index stays -1, so choose returns and the last choice stands.
    if (index < 0)
        index = 0;
    {
        const QSignalBlocker block(combo_);
        combo_->setCurrentIndex(index);
    }
    // Called directly because the blocked signal did not do it.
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
    // The item data identifies the measurement, so renaming in place keeps the selection.
    for (int i = 0; i < combo_->count(); ++i)
        combo_->setItemText(i, RpyPlotter::measurementName(Measurement(combo_->itemData(i).toInt())));
}

bool PlotChoice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == combo_ && event->type() == QEvent::LanguageChange)
        retranslate();
    return QObject::eventFilter(watched, event);
}
