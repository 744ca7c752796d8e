#pragma once
// Carries the driver's quaternions from its I/O thread to the GUI thread in batches:
// one queued event for all that arrived since the last one was handled, not one per
// frame (at 1000 Hz that was two thousand events a second for the plot and the pose
// view, each a heap allocation and a wake-up of the GUI thread). Every quaternion
// reaches `each`, in order; the newest of a batch reaches `newest`.

#include <QObject>

#include <array>
#include <functional>
#include <mutex>
#include <vector>

class QuaternionFunnel : public QObject {
public:
    using Sink = std::function<void(float x, float y, float z, float w)>;
    QuaternionFunnel(Sink each, Sink newest, QObject* parent = nullptr);

    // Any thread.
    void push(float x, float y, float z, float w);

private:
    void drain();

    Sink each_;
    Sink newest_;
    std::mutex lock_;
    std::vector<std::array<float, 4>> waiting_;
    std::vector<std::array<float, 4>> draining_;  // GUI thread only
};
