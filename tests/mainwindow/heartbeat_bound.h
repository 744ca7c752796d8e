#pragma once
// How late the heartbeat of the liveness tests may ever be.

#include <QtGlobal>

namespace mwtest {

// Device work never holds the event loop; what remains is painting and the
// machine's own load (an idle run stays within 100 ms; bench/session measures the
// stalls). The bound leaves room for a loaded two-core machine and is still far
// below any wait for the device (the shortest is the probe's 2 s per rate).
constexpr qint64 MAX_LATE_MS = 500;

}  // namespace mwtest
