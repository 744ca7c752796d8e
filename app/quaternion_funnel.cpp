/*
 * push() fills one vector under the lock; drain() swaps it for an empty one and delivers from
 * that, so the sinks run without the lock held and do not hold up a producer.
 */
#include "quaternion_funnel.h"

QuaternionFunnel::QuaternionFunnel(Sink each, Sink newest, QObject* parent)
    : QObject(parent), each_(std::move(each)), newest_(std::move(newest)) {}

void QuaternionFunnel::push(float x, float y, float z, float w) {
    bool first = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        first = waiting_.empty();
        waiting_.push_back({x, y, z, w});
    }
    // Only the first of a batch asks for a drain; the rest ride along with it.
    if (first)
        QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection);
}

void QuaternionFunnel::drain() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        draining_.swap(waiting_);
    }
    for (const auto& q : draining_)
        each_(q[0], q[1], q[2], q[3]);
    if (!draining_.empty()) {
        const auto& q = draining_.back();
        newest_(q[0], q[1], q[2], q[3]);
    }
    // The next swap hands this vector to push(), which takes an empty one to mean that no drain is
    // queued.
    draining_.clear();
}
