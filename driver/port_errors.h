#pragma once
// How the driver reads the errors of an open port.

#include <boost/system/error_code.hpp>

namespace porterrors {

// True when a failed read on a port that is open means the device has gone: the
// adapter was pulled (EIO, ENXIO, ENODEV, end of file on a hung-up tty) or the
// descriptor was taken from under the read (EBADF). Cancelled reads and transient
// errors are not.
bool readMeansDeviceGone(const boost::system::error_code& error);

}  // namespace porterrors
