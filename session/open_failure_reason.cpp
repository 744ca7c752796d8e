/*
 * Turns the error of a failed open into a translated sentence, matching the likely causes first
 * and falling back to the system's own message.
 */
#include "open_failure_reason.h"

#include <QCoreApplication>

#include "driver/port_errors.h"

QString openFailureReason(const boost::system::error_code& error, const std::string& portPath) {
    namespace errc = boost::system::errc;
    // Comparing with generic conditions rather than raw numbers lets error codes of different
    // categories match.
    if (error == errc::permission_denied || error == errc::operation_not_permitted)
        return QCoreApplication::translate("MainWindow", "Permission denied: add yourself to the dialout group");
    if (error == errc::no_such_file_or_directory || error == errc::no_such_device ||
        error == errc::no_such_device_or_address)
        return QCoreApplication::translate("MainWindow", "No such device: check the cable and the port name");
    if (error == errc::device_or_resource_busy || error == errc::resource_unavailable_try_again) {
        // Without a path there is nothing to look up; the default holder then leads to the general
        // text below, as does a lookup that ends with pid 0.
        const porterrors::PortHolder holder =
            portPath.empty() ? porterrors::PortHolder{} : porterrors::portHolder(portPath);
        if (holder.pid != 0)
            return QCoreApplication::translate("MainWindow", "The port is in use by another program (%1, process %2).")
                .arg(QString::fromLocal8Bit(holder.name.c_str()))
                .arg(holder.pid);
        return QCoreApplication::translate("MainWindow", "The port is in use by another program.");
    }
    if (error == errc::inappropriate_io_control_operation)
        return QCoreApplication::translate("MainWindow", "This is not a serial port");
    // Any other error keeps the system's wording, decoded from the local 8-bit encoding and not
    // passed through the translation catalog.
    return QString::fromLocal8Bit(error.message().c_str());
}
