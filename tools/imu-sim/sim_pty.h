#pragma once
// The device's side of a simulated serial line: a raw pseudo-terminal master, a
// wake-up pipe for the device's own thread, and an optional symlink to the slave.

#include <cstdint>
#include <string>

namespace imusim {

struct PtyLine {
    int master = -1;     // non-blocking
    std::string slave;   // e.g. /dev/pts/7
    int wakeRead = -1;   // non-blocking pipe
    int wakeWrite = -1;
};

// Opens the line raw at baud (left as it is when the system has no such speed).
// The slave is closed again at once, so the line looks hung up until a host opens
// it. linkPath, when not empty, becomes a symlink to the slave (replacing an older
// link). False, with nothing left open, when any step fails.
bool openPtyLine(std::uint32_t baud, const std::string& linkPath, PtyLine& line);

}  // namespace imusim
