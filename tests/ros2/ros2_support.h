#pragma once
// What the ROS 2 tests share: a DDS domain of the test's own (so that other
// DDS programs on the machine neither disturb nor see it), Cyclone DDS on the
// loopback interface, and the comparison of received samples with the frames
// the simulated device sent.

#include <QByteArray>
#include <QString>

#include <unistd.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "record/record_support.h"

namespace ros2test {

// Loopback has no multicast: discovery goes to the unicast ports of this host.
inline QByteArray loopbackConfig() {
    return QByteArrayLiteral(
        "<CycloneDDS><Domain><General><Interfaces><NetworkInterface name=\"lo\"/></Interfaces>"
        "<AllowMulticast>false</AllowMulticast></General>"
        "<Discovery><ParticipantIndex>auto</ParticipantIndex><MaxAutoParticipantIndex>50</MaxAutoParticipantIndex>"
        "<Peers><Peer address=\"127.0.0.1\"/></Peers></Discovery></Domain></CycloneDDS>");
}

// Before the first participant: the domain and the interface of this process
// and of the programs it starts.
inline void useOwnDomain() {
    qputenv("ROS_DOMAIN_ID", QByteArray::number(10 + int(::getpid() % 200)));
    qputenv("CYCLONEDDS_URI", loopbackConfig());
}

// The items a sample keeps on its way through the ROS 2 messages.
constexpr int CARRIED[] = {0, 1, 2, 3, 4, 6};

struct ItemColumns {
    int id, column, count;
};
constexpr ItemColumns COLUMNS[] = {{0, 0, 3}, {1, 3, 3}, {2, 6, 4}, {3, 10, 1}, {4, 11, 3}, {6, 17, 3}};

// Empty when `got` (23 values and the items present) carries what the device
// sent in `frame` for every carried item, bit for bit; else what differs.
inline QString compareCarried(const std::vector<std::uint8_t>& frame, const DecodedFrame& got) {
    const std::vector<std::optional<float>> want = rectest::expectedCells(frame);
    if (want.size() != 23) return QStringLiteral("undecodable frame");
    for (const ItemColumns& c : COLUMNS) {
        const bool sent = want[std::size_t(c.column)].has_value();
        if (sent != got.has(c.id)) return QStringLiteral("item %1: sent %2, received %3").arg(c.id).arg(sent).arg(got.has(c.id));
        if (!sent) continue;
        for (int k = 0; k < c.count; ++k) {
            const float w = *want[std::size_t(c.column + k)];
            const float g = got.values[c.column + k];
            if (rectest::bitsOf(w) != rectest::bitsOf(g))
                return QStringLiteral("item %1 value %2: sent %3, received %4").arg(c.id).arg(k).arg(double(w), 0, 'g', 9).arg(double(g), 0, 'g', 9);
        }
    }
    return {};
}

}  // namespace ros2test
