#pragma once
// A raw capture read back into the CSV a recording of the same bytes writes:
// played as the window plays it (each read's bytes through the frame receiver
// and the decoder as the driver feeds them), each sample timed by the read that
// brought it. Those times are the capture's own, so the text is the same on
// every machine and every run.

#include <string>

// False (and why) when the file is no capture; a record cut short ends it.
bool captureToCsv(const std::string& path, std::string* csv, std::string* why);
