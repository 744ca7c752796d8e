/*
 * Interprets trouble on a port: whether a read error means the device has gone, and which process
 * holds the device. The first compares the error with a fixed set of codes; the second walks /proc
 * and stops at the first match.
 */
#include "port_errors.h"

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>

#include <boost/asio/error.hpp>
#include <boost/system/error_code.hpp>

namespace porterrors {

bool readMeansDeviceGone(const boost::system::error_code& error) {
    namespace errc = boost::system::errc;
    if (!error) return false;
    return error == boost::asio::error::eof || error == errc::io_error ||
           error == errc::no_such_device_or_address || error == errc::no_such_device ||
           error == errc::bad_file_descriptor;
}

PortHolder portHolder(const std::string& path) {
    struct stat device;
    // st_rdev is compared below, so a path that is not a character device gives pid 0 at once.
    if (::stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return {};
    DIR* proc = ::opendir("/proc");
    if (!proc) return {};
    PortHolder found;
    while (found.pid == 0) {
        const dirent* entry = ::readdir(proc);
        if (!entry) break;
        const std::string pid = entry->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string fds = "/proc/" + pid + "/fd";
        DIR* dir = ::opendir(fds.c_str());
        if (!dir) continue;  // not ours to look into
        while (const dirent* fd = ::readdir(dir)) {
            struct stat st;
            if (fd->d_name[0] == '.' || ::stat((fds + "/" + fd->d_name).c_str(), &st) != 0) continue;
            // Comparing device numbers instead of names also finds a holder that opened the device
            // through a symlink.
            if (S_ISCHR(st.st_mode) && st.st_rdev == device.st_rdev) {
                std::ifstream comm("/proc/" + pid + "/comm");
                std::string name;
                std::getline(comm, name);
                found.name = name;
                found.pid = std::stol(pid);
                // Leaves only the inner loop, so dir is still closed; the pid now set ends the
                // outer one.
                break;
            }
        }
        ::closedir(dir);
    }
    ::closedir(proc);
    return found;
}

}  // namespace porterrors
