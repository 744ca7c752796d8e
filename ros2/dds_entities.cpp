/*
 * Sets up the Cyclone DDS entities and QoS objects. create() makes the domain if batching is asked
 * for, then the participant, then a topic for each message kind, and keeps the handles for the
 * destructor. A handle above 0 is an entity to delete; 0 means none was made.
 */
#include "dds_entities.h"

#include <cstdlib>

#include "ros2_messages.h"

namespace ros2 {

namespace {

const dds_topic_descriptor_t* descriptorOf(ros2msg::Kind kind) {
    switch (kind) {
    case ros2msg::Kind::Imu: return &sensor_msgs_msg_dds__Imu__desc;
    case ros2msg::Kind::MagneticField: return &sensor_msgs_msg_dds__MagneticField__desc;
    case ros2msg::Kind::FluidPressure: return &sensor_msgs_msg_dds__FluidPressure__desc;
    }
    return nullptr;
}

constexpr int SENSOR_DATA_DEPTH = 5;
constexpr int DEFAULT_DEPTH = 10;
constexpr int BEST_EFFORT_READER_DEPTH = 1000;

}  // namespace

DdsEntities::~DdsEntities() {
    // Deleting the participant takes its topics with it; the domain that contains it goes last.
    if (part > 0) dds_delete(part);
    if (domain > 0) dds_delete(domain);
}

std::string DdsEntities::describe(dds_return_t code) { return dds_strretcode(code); }

bool DdsEntities::create(const Ros2Options& options, std::string* error, bool batched) {
    if (batched) {
        const char* user = std::getenv("CYCLONEDDS_URI");
        // Cyclone takes a comma-separated list of configurations, so the batching setting is added
        // after the user's own.
        std::string config = user && *user ? std::string(user) + "," : std::string();
        config += "<Internal><WriteBatch>true</WriteBatch></Internal>";
        // Fails when the domain exists in this process already: its participants' settings hold.
        const dds_entity_t d = dds_create_domain(options.domainId, config.c_str());
        // Kept only on success, so the destructor leaves alone a domain that this object did not
        // create.
        if (d > 0) domain = d;
    }
    part = dds_create_participant(options.domainId, nullptr, nullptr);
    if (part < 0) {
        if (error) *error = "cannot join DDS domain " + std::to_string(options.domainId) + ": " + describe(part);
        part = 0;
        return false;
    }
    for (ros2msg::Kind k : {ros2msg::Kind::Imu, ros2msg::Kind::MagneticField, ros2msg::Kind::FluidPressure}) {
        const std::string name = options.imuDdsTopic.empty() ? ros2msg::ddsTopic(options.ns, k)
                                                             : ros2msg::siblingDdsTopic(options.imuDdsTopic, k);
        const dds_entity_t t = dds_create_topic(part, descriptorOf(k), name.c_str(), nullptr, nullptr);
        // On failure the participant and the topics made so far stay until the destructor deletes
        // them.
        if (t < 0) {
            if (error) *error = "cannot create topic " + name + ": " + describe(t);
            return false;
        }
        topics[static_cast<int>(k)] = t;
    }
    return true;
}

// In the reliable profile a write may block for up to 100 ms while it waits for room.
dds_qos_t* DdsEntities::writerQos(bool bestEffort) {
    dds_qos_t* q = dds_create_qos();
    if (bestEffort)
        dds_qset_reliability(q, DDS_RELIABILITY_BEST_EFFORT, 0);
    else
        dds_qset_reliability(q, DDS_RELIABILITY_RELIABLE, DDS_MSECS(100));
    dds_qset_history(q, DDS_HISTORY_KEEP_LAST, bestEffort ? SENSOR_DATA_DEPTH : DEFAULT_DEPTH);
    dds_qset_durability(q, DDS_DURABILITY_VOLATILE);
    return q;
}

// A reliable reader does not match a best-effort writer, so the profile has to suit the
// publisher's.
dds_qos_t* DdsEntities::readerQos(bool bestEffort) {
    dds_qos_t* q = dds_create_qos();
    if (bestEffort) {
        dds_qset_reliability(q, DDS_RELIABILITY_BEST_EFFORT, 0);
        dds_qset_history(q, DDS_HISTORY_KEEP_LAST, BEST_EFFORT_READER_DEPTH);
    } else {
        dds_qset_reliability(q, DDS_RELIABILITY_RELIABLE, DDS_MSECS(100));
        // Keep-all has no depth; the 0 is ignored.
        dds_qset_history(q, DDS_HISTORY_KEEP_ALL, 0);
    }
    dds_qset_durability(q, DDS_DURABILITY_VOLATILE);
    return q;
}

}  // namespace ros2
