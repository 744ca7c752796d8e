/*
 * Rebuilds whole samples from messages that arrive separately on three DDS readers. start creates
 * the readers and a waitset, then runs takeLoop, which drains the readers whenever it wakes and
 * converts each message to its ros2msg form for a Merger. The Merger gathers parts by header
 * stamp, and its flush decides after each round which samples are ready for the feed. It lives on
 * the thread's stack and needs no lock; stop reaches the thread through a guard condition, and the
 * counters are atomic for readers outside.
 */
#include "ros2_subscriber.h"

#include <pthread.h>

#include <map>

#include "ros2/dds_entities.h"
#include "ros2/imu_messages.h"
#include "ros2_messages.h"
#include "session/live_feed.h"

namespace ros2 {

namespace {

using ros2msg::Kind;

constexpr int TAKE_BATCH = 64;
// A sample whose other messages have not come after this much newer stamps is
// pushed without them.
constexpr std::int64_t MERGE_WINDOW_NS = 200 * 1000000LL;
// Until the set of topics that send has held for a second of stamps (at the
// start, or when an output was switched on), a sample that lacks a topic's
// message waits this long for it before it goes without. After that, the
// topics that never sent are not waited for.
constexpr std::int64_t GRACE_NS = 50 * 1000000LL;
constexpr std::int64_t SETTLED_NS = 1000 * 1000000LL;
constexpr std::uint32_t ALL_PARTS = 0x7;
constexpr dds_duration_t WAIT = DDS_MSECS(200);
// While samples are held, the loop must also wake without new data to notice that the grace has
// run out.
constexpr dds_duration_t WAIT_PENDING = DDS_MSECS(10);

ros2msg::Header headerOf(const std_msgs_msg_dds__Header_& h) {
    return {{h.stamp.sec, h.stamp.nanosec}, h.frame_id ? h.frame_id : ""};
}

ros2msg::Vector3 vectorOf(const geometry_msgs_msg_dds__Vector3_& v) { return {v.x, v.y, v.z}; }

ros2msg::Covariance covarianceOf(const double (&c)[9]) {
    ros2msg::Covariance out;
    for (int i = 0; i < 9; ++i) out[static_cast<std::size_t>(i)] = c[i];
    return out;
}

}  // namespace

// The messages of one stamp, gathered until every topic has sent its part (or,
// for a topic that has never sent, until a short grace has passed), then pushed
// in stamp order.
class Ros2Subscriber::Merger {
public:
    explicit Merger(double magneticScale) : scale(magneticScale) {}

    // The message must point to the ros2msg struct that matches kind, since the cast is unchecked.
    // It is converted before the return, so the caller's object may be a local. A second message
    // of one kind at the same stamp goes into the same pending frame and makes no extra sample.
    void add(Kind kind, std::int64_t stampNs, const void* message) {
        Pending& p = pending[stampNs];
        if (p.parts == 0) p.arrivedNs = LiveFeed::steadyNowNs();
        const std::uint32_t bit = 1u << static_cast<int>(kind);
        p.parts |= bit;
        if (!(seen & bit)) seenChangedAt = stampNs;
        seen |= bit;
        newest = std::max(newest, stampNs);
        switch (kind) {
        case Kind::Imu: ros2msg::toFrame(*static_cast<const ros2msg::Imu*>(message), p.frame); break;
        case Kind::MagneticField:
            ros2msg::toFrame(*static_cast<const ros2msg::MagneticField*>(message), scale, p.frame);
            break;
        case Kind::FluidPressure: ros2msg::toFrame(*static_cast<const ros2msg::FluidPressure*>(message), p.frame); break;
        }
    }

    bool waiting() const { return !pending.empty(); }

    // Pushes from the oldest stamp on and stops at the first sample that must still wait, so a
    // complete newer one stays behind it and the samples of a round go out in stamp order. With
    // all set, nothing is held back. Returns the number pushed.
    std::uint64_t flush(LiveFeed& feed, bool all) {
        std::uint64_t pushed = 0;
        const std::int64_t now = LiveFeed::steadyNowNs();
        while (!pending.empty()) {
            const auto first = pending.begin();
            const Pending& p = first->second;
            // With Imu alone since stamp 10.0 s, this turns true when a stamp of 11.0 s has come;
            // once all three topics have sent, it is true at once.
            const bool settled = seen == ALL_PARTS || newest - seenChangedAt >= SETTLED_NS;
            // A sample with Imu and field (parts 3) is whole while seen is 3; before settling it
            // must also be 50 ms old by the steady clock, in case pressure is yet to come.
            const bool whole = p.parts == seen && (settled || now - p.arrivedNs >= GRACE_NS);
            // An incomplete sample is let go by stamps, not by the clock: one at 5.000 s goes when
            // a stamp of 5.200 s or later has come.
            if (!all && !whole && newest - first->first < MERGE_WINDOW_NS) break;
            LiveSample s;
            s.timeNs = LiveFeed::steadyNowNs();
            s.stampNs = first->first;
            s.frame = first->second.frame;
            feed.pushSample(s);
            pending.erase(first);
            ++pushed;
        }
        return pushed;
    }

private:
    struct Pending {
        DecodedFrame frame;
        std::uint32_t parts = 0;
        std::int64_t arrivedNs = 0;  // steady clock, its first message
    };
    double scale;
    std::map<std::int64_t, Pending> pending;
    // Topics that have sent since the thread started. Bits are not cleared, so samples are still
    // held for a topic that falls silent, until the merge window has passed them.
    std::uint32_t seen = 0;
    std::int64_t seenChangedAt = 0;  // stamp of the first message of the last topic to appear
    std::int64_t newest = 0;
};

Ros2Subscriber::Ros2Subscriber(LiveFeed& f, Ros2Options o) : feed(f), opts(std::move(o)) {}

Ros2Subscriber::~Ros2Subscriber() { stop(); }

bool Ros2Subscriber::start() {
    if (running) return true;
    error.clear();
    // topicName ignores the namespace when the options name an Imu topic, so it is checked only
    // without one.
    if (opts.imuDdsTopic.empty() && !ros2msg::validNamespace(opts.ns)) {
        error = "namespace " + opts.ns + ": only letters, digits and '_' in names separated by '/'";
        return false;
    }
    auto entities = std::make_unique<DdsEntities>();
    if (!entities->create(opts, &error)) return false;
    const dds_entity_t part = entities->participant();
    dds_qos_t* qos = DdsEntities::readerQos(opts.bestEffort);
    const dds_entity_t ws = dds_create_waitset(part);
    // Lets stop end the wait at once instead of after its timeout.
    const dds_entity_t guard = dds_create_guardcondition(part);
    if (ws < 0 || guard < 0 || dds_waitset_attach(ws, guard, 0) < 0) {
        error = "cannot wait for DDS data: " + DdsEntities::describe(ws < 0 ? ws : guard);
        dds_delete_qos(qos);
        return false;
    }
    for (Kind k : {Kind::Imu, Kind::MagneticField, Kind::FluidPressure}) {
        const dds_entity_t r = dds_create_reader(part, entities->topic(k), qos, nullptr);
        const dds_entity_t c = r < 0 ? r : dds_create_readcondition(r, DDS_ANY_STATE);
        if (r < 0 || c < 0 || dds_waitset_attach(ws, c, 0) < 0) {
            error = "cannot read " + topicName(k) + ": " + DdsEntities::describe(r < 0 ? r : c);
            dds_delete_qos(qos);
            return false;
        }
        readers[static_cast<int>(k)] = r;
    }
    dds_delete_qos(qos);
    dds = std::move(entities);
    waitset = ws;
    stopCondition = guard;
    imuCount = fieldCount = pressureCount = sampleCount = 0;
    running = true;
    thread = std::thread(&Ros2Subscriber::takeLoop, this);
    return true;
}

void Ros2Subscriber::stop() {
    if (!running) return;
    dds_set_guardcondition(stopCondition, true);
    // The thread must be joined before the entities go, because it uses the readers and the
    // waitset up to its last round.
    thread.join();
    dds.reset();
    for (int& r : readers) r = 0;
    waitset = stopCondition = 0;
    running = false;
}

std::string Ros2Subscriber::topicName(ros2msg::Kind kind) const {
    if (opts.imuDdsTopic.empty()) return ros2msg::rosTopic(opts.ns, kind);
    return ros2msg::rosNameOfDdsTopic(ros2msg::siblingDdsTopic(opts.imuDdsTopic, kind));
}

Ros2Subscriber::Counts Ros2Subscriber::counts() const {
    return {imuCount.load(), fieldCount.load(), pressureCount.load(), sampleCount.load()};
}

int Ros2Subscriber::publishers() const {
    if (!running) return 0;
    dds_subscription_matched_status_t status{};
    if (dds_get_subscription_matched_status(readers[0], &status) < 0) return 0;
    return static_cast<int>(status.current_count);
}

void Ros2Subscriber::takeLoop() {
    pthread_setname_np(pthread_self(), "imu-ros2-sub");
    Merger merger(opts.message.magneticScale);
    void* samples[TAKE_BATCH];
    dds_sample_info_t infos[TAKE_BATCH];
    for (;;) {
        dds_waitset_wait(waitset, nullptr, 0, merger.waiting() ? WAIT_PENDING : WAIT);
        bool stopping = false;
        // Read before the readers are drained, so a stop still gets a last take and a flush of
        // everything pending.
        dds_read_guardcondition(stopCondition, &stopping);
        for (Kind k : {Kind::Imu, Kind::MagneticField, Kind::FluidPressure}) {
            const dds_entity_t reader = readers[static_cast<int>(k)];
            for (;;) {
                // A null first pointer asks dds_take to lend its own buffers; the array is reused,
                // so it is reset for each take.
                samples[0] = nullptr;
                const dds_return_t n = dds_take(reader, samples, infos, TAKE_BATCH, TAKE_BATCH);
                if (n <= 0) break;
                for (int i = 0; i < n; ++i) {
                    // Such an entry only reports a change of state, as when a writer leaves, and
                    // has no message to read.
                    if (!infos[i].valid_data) continue;
                    if (k == Kind::Imu) {
                        const auto& in = *static_cast<const sensor_msgs_msg_dds__Imu_*>(samples[i]);
                        ros2msg::Imu m;
                        m.header = headerOf(in.header);
                        m.orientation = {in.orientation.x, in.orientation.y, in.orientation.z, in.orientation.w};
                        m.orientationCovariance = covarianceOf(in.orientation_covariance);
                        m.angularVelocity = vectorOf(in.angular_velocity);
                        m.angularVelocityCovariance = covarianceOf(in.angular_velocity_covariance);
                        m.linearAcceleration = vectorOf(in.linear_acceleration);
                        m.linearAccelerationCovariance = covarianceOf(in.linear_acceleration_covariance);
                        merger.add(k, ros2msg::nsFromTime(m.header.stamp), &m);
                        ++imuCount;
                    } else if (k == Kind::MagneticField) {
                        const auto& in = *static_cast<const sensor_msgs_msg_dds__MagneticField_*>(samples[i]);
                        ros2msg::MagneticField m;
                        m.header = headerOf(in.header);
                        m.magneticField = vectorOf(in.magnetic_field);
                        m.magneticFieldCovariance = covarianceOf(in.magnetic_field_covariance);
                        merger.add(k, ros2msg::nsFromTime(m.header.stamp), &m);
                        ++fieldCount;
                    } else {
                        const auto& in = *static_cast<const sensor_msgs_msg_dds__FluidPressure_*>(samples[i]);
                        ros2msg::FluidPressure m;
                        m.header = headerOf(in.header);
                        m.fluidPressure = in.fluid_pressure;
                        m.variance = in.variance;
                        merger.add(k, ros2msg::nsFromTime(m.header.stamp), &m);
                        ++pressureCount;
                    }
                }
                // The loan goes back only after the messages were copied out, because the samples
                // point into it.
                dds_return_loan(reader, samples, n);
            }
        }
        // Flushed once after the three readers, so messages of one stamp that came in the same
        // round are merged before the sample is judged.
        sampleCount += merger.flush(feed, stopping);
        if (stopping) return;
    }
}

}  // namespace ros2
