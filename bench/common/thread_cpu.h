#pragma once
// CPU time of this process's threads by name, from /proc/self/task/<tid>/schedstat
// (the scheduler's own count, in nanoseconds). Threads name themselves, so a
// benchmark can tell the driver's I/O thread from the recorder's writer.

#include <cstdint>
#include <fstream>
#include <string>

#include <dirent.h>

namespace benchcpu {

// Summed over every thread called `name`; 0 when there is none.
inline std::uint64_t threadCpuNs(const char* name) {
    std::uint64_t total = 0;
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir) return 0;
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        std::ifstream comm(base + "/comm");
        std::string n;
        std::getline(comm, n);
        if (n != name) continue;
        std::ifstream sched(base + "/schedstat");
        std::uint64_t ns = 0;
        sched >> ns;
        total += ns;
    }
    ::closedir(dir);
    return total;
}

}  // namespace benchcpu
