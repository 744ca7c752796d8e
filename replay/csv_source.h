#pragma once
// A CSV recording (the program's own: a "time [s]" column and value columns
// named as it writes them, in any order). Seeks by bisecting the file on the
// time column, which a recording writes in increasing order.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "replay/recording_source.h"

class CsvSource : public RecordingSource {
public:
    // Null with the reason when the file is no CSV recording of this program.
    static std::unique_ptr<CsvSource> open(const std::string& path, QString* error);
    ~CsvSource() override;

    double startSeconds() const override { return first; }
    double endSeconds() const override { return last; }
    void seek(double seconds) override;
    bool next(LiveSample& out) override;
    QString problem() const override { return trouble; }

private:
    CsvSource() = default;
    bool readHeader(QString* error);
    // The line that starts at or after offset (skipping a partial one unless
    // offset is a line start); false at the end.
    bool lineAt(std::int64_t offset, bool atLineStart, std::string& line, std::int64_t* lineStart);
    bool readLine(std::string& line);
    // Parses one data line; false when it is not one.
    bool parse(const std::string& line, LiveSample& out) const;
    bool timeOf(const std::string& line, double* seconds) const;
    void findEnds();

    std::FILE* file = nullptr;
    std::int64_t size = 0;
    std::int64_t dataStart = 0;      // offset of the first data line
    std::int64_t lineNumber = 0;     // of the line next() reads next, 1-based
    std::vector<int> columnValue;    // per CSV column: index into DecodedFrame::values, -1 time, -2 unknown
    std::vector<int> columnItem;     // per CSV column: the item it belongs to
    double first = 0;
    double last = 0;
    double lastGiven = 0;  // time of the sample next() gave last
    QString trouble;
    std::string scratch;
};
