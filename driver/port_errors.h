#pragma once
// How the driver reads the errors of an open port.

#include <string>

#include <boost/system/error_code.hpp>

namespace porterrors {

// True when a failed read on a port that is open means the device has gone: the
// adapter was pulled (EIO, ENXIO, ENODEV, end of file on a hung-up tty) or the
// descriptor was taken from under the read (EBADF). Cancelled reads and transient
// errors are not.
bool readMeansDeviceGone(const boost::system::error_code& error);

// A program that has the device at `path` open, from /proc; pid 0 when /proc does
// not tell (another user's process, or none).
struct PortHolder {
    std::string name;
    long pid = 0;
};
PortHolder portHolder(const std::string& path);

}  // namespace porterrors
