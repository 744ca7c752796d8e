#pragma once
// The time-stamped samples of one measurement, oldest first: a ring that grows
// until it holds the longest window the plot offers at whatever rate the samples
// come, then drops the oldest. Times never go backwards: a sample stamped before
// the newest is kept at the newest's time, so the times stay sorted for searches.

#include <vector>

class PlotHistory {
public:
    // The longest window the plot shows, and the most samples held for it (60 s at
    // a little over 2000 Hz).
    static constexpr double kKeepSeconds = 60.0;
    static constexpr int kMaxSamples = 1 << 17;

    void append(double seconds, float a, float b, float c);
    void clear();

    int size() const { return size_; }
    // Samples appended since construction, and clears: what a cache of the history
    // needs to tell what is new.
    unsigned long long appended() const { return appended_; }
    unsigned long long clears() const { return clears_; }
    int capacity() const { return int(ring_.size()); }
    bool empty() const { return size_ == 0; }
    // i from 0, the oldest, to size() - 1, the newest.
    double time(int i) const { return at(i).seconds; }
    float value(int curve, int i) const { return at(i).values[curve]; }
    double newestTime() const { return time(size_ - 1); }
    double oldestTime() const { return time(0); }
    // The first sample at or after `seconds`; size() when there is none.
    int lowerBound(double seconds) const;
    // The last sample at or before `seconds`; -1 when there is none.
    int lastAtOrBefore(double seconds) const { return upperBound(seconds) - 1; }

private:
    struct Sample {
        double seconds;
        float values[3];
    };
    const Sample& at(int i) const { return ring_[(head_ + i) & (ring_.size() - 1)]; }
    int upperBound(double seconds) const;
    void grow();

    std::vector<Sample> ring_;  // a power of two long, or empty
    int head_ = 0;              // the oldest
    int size_ = 0;
    unsigned long long appended_ = 0;
    unsigned long long clears_ = 0;
};
