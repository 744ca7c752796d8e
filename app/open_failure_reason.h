#pragma once
// Why a serial port could not be opened, in words that say what to do about it.

#include <QString>

#include <boost/system/error_code.hpp>

// The error of a failed open, as the status line shows it after the failure text.
QString openFailureReason(const boost::system::error_code& error);
