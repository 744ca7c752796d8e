#pragma once
// The DDS side that publisher and subscriber share: a participant on the ROS 2
// domain, the three topics under ROS 2's names, and the QoS of each profile.
// Entities are deleted with the participant.

#include <dds/dds.h>

#include <string>

#include "ros2/message_definitions.h"
#include "ros2/ros2_options.h"

namespace ros2 {

class DdsEntities {
public:
    DdsEntities() = default;
    ~DdsEntities();
    DdsEntities(const DdsEntities&) = delete;
    DdsEntities& operator=(const DdsEntities&) = delete;

    // Participant and topics; false with Cyclone's reason. `batched`: the
    // domain, when this creates it, packs writes into datagrams until
    // dds_write_flush() (the configuration in CYCLONEDDS_URI applies first).
    bool create(const Ros2Options& options, std::string* error, bool batched = false);
    dds_entity_t participant() const { return part; }
    dds_entity_t topic(ros2msg::Kind kind) const { return topics[static_cast<int>(kind)]; }
    // Writer and reader QoS of the profile; the caller deletes them.
    static dds_qos_t* writerQos(bool bestEffort);
    // Deep enough that a reader taking in bursts loses nothing to its own history.
    static dds_qos_t* readerQos(bool bestEffort);
    static std::string describe(dds_return_t code);

private:
    dds_entity_t domain = 0;  // when this made it
    dds_entity_t part = 0;
    dds_entity_t topics[3] = {0, 0, 0};
};

}  // namespace ros2
