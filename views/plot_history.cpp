/*
 * Keeps samples in a ring indexed by masking, so its length must stay a power of two; both
 * searches need append's sorted times.
 */
#include "plot_history.h"

#include <algorithm>

void PlotHistory::append(double seconds, float a, float b, float c) {
    // Negated so that a NaN time is caught too.
    if (size_ > 0 && !(seconds >= newestTime()))
        seconds = newestTime();
    // A new ring has size and capacity 0, so the first append grows it.
    if (size_ == capacity()) {
        // Full: more room while the oldest is still within the longest window.
        if (capacity() < kMaxSamples && (size_ == 0 || oldestTime() > seconds - kKeepSeconds)) {
            grow();
        } else {
            head_ = (head_ + 1) & (capacity() - 1);
            --size_;
        }
    }
    ring_[(head_ + size_) & (ring_.size() - 1)] = Sample{seconds, {a, b, c}};
    ++size_;
    ++appended_;
}

void PlotHistory::clear() {
    head_ = 0;
    size_ = 0;
    ++clears_;
}

void PlotHistory::grow() {
    std::vector<Sample> bigger(std::max<std::size_t>(1024, ring_.size() * 2));
    // Copying oldest first unwraps the ring, so head_ can restart at 0.
    for (int i = 0; i < size_; ++i)
        bigger[std::size_t(i)] = at(i);
    ring_.swap(bigger);
    head_ = 0;
}

int PlotHistory::lowerBound(double seconds) const {
    int lo = 0, hi = size_;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (time(mid) < seconds)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// For times 1, 2, 2, 3 and 2 sought, this returns 3 where lowerBound returns 1.
int PlotHistory::upperBound(double seconds) const {
    int lo = 0, hi = size_;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (time(mid) <= seconds)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}
