#pragma once
// Text of a CSV recording: one header line, then one line per data frame. Pure
// and locale-free: '.' is the decimal separator whatever the language or the C
// locale, and every float is written with the fewest digits that read back as
// the same float.

#include <cstdint>
#include <string>

#include "driver/decoded_frame.h"

class CsvFormat {
public:
    // Time, then every value a data frame can carry, each with its unit.
    static std::string header();
    static int columnCount();
    // Appends one line (with '\n'): seconds since the start with microseconds,
    // then the frame's values; the cells of items the frame did not carry stay empty.
    static void appendLine(std::string& out, std::int64_t micros, const DecodedFrame& frame);
    static void appendFloat(std::string& out, float value);
    // The header's name (with its unit) of DecodedFrame::values[index], and its item.
    static const char* columnName(int index);
    static int columnItem(int index);
};
