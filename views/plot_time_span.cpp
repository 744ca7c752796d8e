#include "plot_time_span.h"

#include <algorithm>
#include <cmath>

#include "views/plot_history.h"

void PlotTimeSpan::setWindow(double seconds) {
    if (!(seconds > 0.0) || !std::isfinite(seconds))
        return;
    window_ = seconds;
    span_ = seconds;
}

void PlotTimeSpan::pause(double newest) {
    if (paused_)
        return;
    paused_ = true;
    right_ = newest;
    reference_ = newest;
    span_ = window_;
}

void PlotTimeSpan::zoom(double factor, double anchor, double oldest, double newest) {
    if (!paused_ || !(factor > 0.0) || !std::isfinite(factor) || !std::isfinite(anchor))
        return;
    const double span = std::clamp(span_ * factor, kShortestSpan, PlotHistory::kKeepSeconds);
    right_ = anchor + (right_ - anchor) * span / span_;
    span_ = span;
    keepWithin(oldest, newest);
}

void PlotTimeSpan::pan(double seconds, double oldest, double newest) {
    if (!paused_ || !std::isfinite(seconds))
        return;
    right_ += seconds;
    keepWithin(oldest, newest);
}

// Some of what is held stays in sight: the right edge no later than the newest
// sample, and no earlier than a tenth of the span past the oldest.
void PlotTimeSpan::keepWithin(double oldest, double newest) {
    if (!(oldest <= newest))
        return;
    right_ = std::clamp(right_, std::min(oldest + 0.1 * span_, newest), newest);
}
