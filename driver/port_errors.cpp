#include "port_errors.h"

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

}  // namespace porterrors
