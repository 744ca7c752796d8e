/*
 * Lists topic names from a built-in reader that DDS keeps filled with the writers it discovers.
 * start joins the domain and creates that reader; each imuTopics call then filters its current
 * contents by liveness, type and name. Before a successful start the list is empty, and soon after
 * one it can still be incomplete, as discovery takes time.
 */
#include "topic_discovery.h"

#include <dds/dds.h>

#include <algorithm>
#include <cstring>

#include "ros2/dds_entities.h"
#include "ros2/message_definitions.h"

namespace ros2 {

namespace {
// Writers of every type on the domain, far more than a robot has.
constexpr int MAX_WRITERS = 4096;
}

TopicDiscovery::TopicDiscovery(std::uint32_t domainId) : domain(domainId) {}

TopicDiscovery::~TopicDiscovery() {
    // Deleting the participant deletes its reader too.
    if (participant > 0) dds_delete(participant);
}

bool TopicDiscovery::start() {
    if (participant > 0) return true;
    const dds_entity_t p = dds_create_participant(domain, nullptr, nullptr);
    if (p < 0) {
        error = "cannot join DDS domain " + std::to_string(domain) + ": " + DdsEntities::describe(p);
        return false;
    }
    const dds_entity_t r = dds_create_reader(p, DDS_BUILTIN_TOPIC_DCPSPUBLICATION, nullptr, nullptr);
    if (r < 0) {
        error = "cannot read DDS discovery: " + DdsEntities::describe(r);
        dds_delete(p);
        return false;
    }
    // Stored only when both exist, so after a failure start can be called again and imuTopics
    // still returns an empty list.
    participant = p;
    reader = r;
    return true;
}

std::vector<std::string> TopicDiscovery::imuTopics() const {
    std::vector<std::string> names;
    if (reader <= 0) return names;
    const char* imuType = ros2msg::messageType(ros2msg::Kind::Imu).ddsName;
    // Read, not taken: the reader keeps each writer until discovery says it is gone.
    std::vector<void*> samples(MAX_WRITERS, nullptr);
    std::vector<dds_sample_info_t> infos(MAX_WRITERS);
    // An error gives a negative count: the loop and the return of the loan are skipped and the
    // list stays empty.
    const dds_return_t n = dds_read(reader, samples.data(), infos.data(), MAX_WRITERS, MAX_WRITERS);
    for (int i = 0; i < n; ++i) {
        if (!infos[std::size_t(i)].valid_data || infos[std::size_t(i)].instance_state != DDS_IST_ALIVE) continue;
        const auto* e = static_cast<const dds_builtintopic_endpoint_t*>(samples[std::size_t(i)]);
        if (!e->type_name || !e->topic_name || std::strcmp(e->type_name, imuType) != 0) continue;
        if (ros2msg::rosNameOfDdsTopic(e->topic_name).empty()) continue;
        names.emplace_back(e->topic_name);
    }
    if (n > 0) dds_return_loan(reader, samples.data(), n);
    std::sort(names.begin(), names.end());
    // unique drops only equal neighbours, hence the sort before it: two writers on rt/imu/data
    // leave one name.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace ros2
