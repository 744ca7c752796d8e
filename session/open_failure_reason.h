#pragma once
// Why a serial port could not be opened, in words that say what to do about it.

#include <QString>

#include <string>

#include <boost/system/error_code.hpp>

// The error of a failed open, as the status line shows it after the failure text.
// With the port's path, a port in use names the program that has it when it can.
QString openFailureReason(const boost::system::error_code& error, const std::string& portPath = {});
