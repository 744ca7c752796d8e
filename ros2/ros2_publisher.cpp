/*
 * Turns samples of a LiveFeed into DDS messages on up to three writers. start creates the
 * entities, then the thread, then hooks a sink into the feed; the sink only appends to a Queue
 * under its lock, and publishLoop swaps that vector out every few milliseconds and hands each
 * sample to publish. stop removes the sink before it ends the thread, so the last swap still gets
 * what the sink took.
 */
#include "ros2_publisher.h"

#include <pthread.h>

#include "ros2/dds_entities.h"
#include "ros2/imu_messages.h"
#include "ros2_messages.h"

namespace ros2 {

namespace {

using ros2msg::Kind;

// Samples are written in batches, one datagram for several messages: a few
// milliseconds of latency for a fraction of the CPU of one send per message.
constexpr auto PUBLISH_INTERVAL = std::chrono::milliseconds(5);

void copyHeader(const ros2msg::Header& from, std_msgs_msg_dds__Header_& to) {
    to.stamp.sec = from.stamp.sec;
    to.stamp.nanosec = from.stamp.nanosec;
    // The writer only reads it during dds_write.
    to.frame_id = const_cast<char*>(from.frameId.c_str());
}

void copyVector(const ros2msg::Vector3& from, geometry_msgs_msg_dds__Vector3_& to) {
    to.x = from.x;
    to.y = from.y;
    to.z = from.z;
}

void copyCovariance(const ros2msg::Covariance& from, double (&to)[9]) {
    for (int i = 0; i < 9; ++i) to[i] = from[static_cast<std::size_t>(i)];
}

}  // namespace

// Filled by the feed's sink, swapped out by the publishing thread; under `lock`.
struct Ros2Publisher::Queue {
    std::mutex lock;
    std::condition_variable wake;
    std::vector<LiveSample> samples;
    std::size_t capacity = 0;
    bool stopping = false;
    std::uint64_t taken = 0;
    std::uint64_t dropped = 0;
};

Ros2Publisher::Ros2Publisher(LiveFeed& f, Ros2Options o) : feed(f), opts(std::move(o)) {}

Ros2Publisher::~Ros2Publisher() { stop(); }

bool Ros2Publisher::start() {
    if (running) return true;
    error.clear();
    if (!validate(opts, &error)) return false;
    auto entities = std::make_unique<DdsEntities>();
    if (!entities->create(opts, &error, true)) return false;
    dds_qos_t* qos = DdsEntities::writerQos(opts.bestEffort);
    for (Kind k : {Kind::Imu, Kind::MagneticField, Kind::FluidPressure}) {
        const dds_entity_t w = dds_create_writer(entities->participant(), entities->topic(k), qos, nullptr);
        if (w < 0) {
            error = "cannot create the writer of " + ros2msg::rosTopic(opts.ns, k) + ": " + DdsEntities::describe(w);
            dds_delete_qos(qos);
            return false;
        }
        // The slot is the enum's value; publish and subscribers use 0, 1 and 2 directly, so a
        // reordering of Kind would send messages to the wrong writer.
        writers[static_cast<int>(k)] = w;
    }
    dds_delete_qos(qos);
    dds = std::move(entities);

    // A fresh queue for each run starts the counts at zero with stopping unset. The sink's copy of
    // the pointer keeps it alive for as long as the feed holds that sink. A capacity set later
    // limits only the next run's queue.
    auto q = std::make_shared<Queue>();
    q->capacity = capacity;
    q->samples.reserve(capacity);
    queue = q;
    published = 0;
    thread = std::thread(&Ros2Publisher::publishLoop, this);
    sink = feed.addSink([q](const LiveSample& s) {
        std::lock_guard<std::mutex> guard(q->lock);
        // The newest sample is the one turned away; those queued stay in order. With a capacity of
        // 4096, the 4097th sample since the last swap only raises dropped.
        if (q->samples.size() >= q->capacity) {
            ++q->dropped;
            return;
        }
        q->samples.push_back(s);
        ++q->taken;
    });
    running = true;
    return true;
}

void Ros2Publisher::stop() {
    if (!running) return;
    feed.removeSink(sink);  // no sink call runs once it returns
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        // Set under the lock that publishLoop holds while it swaps and reads the flag, so the
        // round that sees it has also taken the last samples.
        queue->stopping = true;
    }
    queue->wake.notify_one();
    thread.join();
    dds.reset();  // the writers with it
    for (int& w : writers) w = 0;
    running = false;
}

Ros2Publisher::Counts Ros2Publisher::counts() const {
    Counts c;
    // No queue exists before the first start; after stop it is kept, so the totals of the last run
    // can still be read.
    if (!queue) return c;
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        c.taken = queue->taken;
        c.dropped = queue->dropped;
    }
    c.published = published.load();
    return c;
}

int Ros2Publisher::subscribers() const {
    if (!running) return 0;
    dds_publication_matched_status_t status{};
    if (dds_get_publication_matched_status(writers[0], &status) < 0) return 0;
    return static_cast<int>(status.current_count);
}

void Ros2Publisher::publishLoop() {
    pthread_setname_np(pthread_self(), "imu-ros2");  // for top -H and the benchmark
    std::vector<LiveSample> batch;
    batch.reserve(capacity);
    ros2msg::SampleMessages messages;  // its strings reused from sample to sample
    for (bool last = false; !last;) {
        {
            std::unique_lock<std::mutex> guard(queue->lock);
            // The sink does not notify, so this wakes after the interval, or at once on stop. At
            // 1000 Hz a round finds about five samples.
            queue->wake.wait_for(guard, PUBLISH_INTERVAL, [this] { return queue->stopping; });
            // The emptied batch goes back as the sink's vector. Both have their room reserved, so
            // the lock is held only for an exchange of buffers.
            batch.swap(queue->samples);
            last = queue->stopping;
        }
        for (const LiveSample& s : batch) publish(s, messages);
        if (!batch.empty())
            for (dds_entity_t w : writers) dds_write_flush(w);
        published += batch.size();
        batch.clear();
    }
}

// Converts one sample into m and writes the parts it has. The DDS structs borrow the frame id
// strings of m, so m must stay unchanged until each dds_write_ts has returned. The sample's stamp
// also becomes the DDS source timestamp.
void Ros2Publisher::publish(const LiveSample& sample, ros2msg::SampleMessages& m) {
    ros2msg::fromSample(sample.stampNs, sample.frame, opts.message, m);
    const dds_time_t stamp = sample.stampNs;
    if (m.hasImu) {
        sensor_msgs_msg_dds__Imu_ out{};
        copyHeader(m.imu.header, out.header);
        out.orientation = {m.imu.orientation.x, m.imu.orientation.y, m.imu.orientation.z, m.imu.orientation.w};
        copyCovariance(m.imu.orientationCovariance, out.orientation_covariance);
        copyVector(m.imu.angularVelocity, out.angular_velocity);
        copyCovariance(m.imu.angularVelocityCovariance, out.angular_velocity_covariance);
        copyVector(m.imu.linearAcceleration, out.linear_acceleration);
        copyCovariance(m.imu.linearAccelerationCovariance, out.linear_acceleration_covariance);
        dds_write_ts(writers[0], &out, stamp);
    }
    if (m.hasMagneticField) {
        sensor_msgs_msg_dds__MagneticField_ out{};
        copyHeader(m.magneticField.header, out.header);
        copyVector(m.magneticField.magneticField, out.magnetic_field);
        copyCovariance(m.magneticField.magneticFieldCovariance, out.magnetic_field_covariance);
        dds_write_ts(writers[1], &out, stamp);
    }
    if (m.hasFluidPressure) {
        sensor_msgs_msg_dds__FluidPressure_ out{};
        copyHeader(m.fluidPressure.header, out.header);
        out.fluid_pressure = m.fluidPressure.fluidPressure;
        out.variance = m.fluidPressure.variance;
        dds_write_ts(writers[2], &out, stamp);
    }
}

}  // namespace ros2
