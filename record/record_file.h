#pragma once
// A file that a recording appends whole records to. When a write fails (disk
// full, file size limit, device gone) the file is cut back to the end of the
// last record that was written completely, so what is left is always valid.
//
// Used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class RecordFile {
public:
    RecordFile() = default;
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Creates or empties the file; false with errno's text in *error.
    bool open(const std::string& path, std::string* error);
    // Writes `block`; recordEnds are the offsets in it where records end, in
    // order, the last one block.size(). False with the reason in *error, the
    // file then closed and holding whole records only.
    bool append(const std::string& block, const std::vector<std::size_t>& recordEnds, std::string* error);
    void close();
    bool isOpen() const { return fd >= 0; }
    std::uint64_t size() const { return committed; }
    // Records of the last failed append that were kept.
    std::size_t keptRecords() const { return kept; }

private:
    int fd = -1;
    std::uint64_t committed = 0;
    std::size_t kept = 0;
};
