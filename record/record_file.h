#pragma once
// A file that a recording appends whole records to. When a write fails (disk
// full, file size limit, device gone) the file is cut back to the end of the
// last record that was written completely, so what is left is always valid.
//
// Only regular files are recorded to: a named pipe, a device or a socket would
// block open() or write(), or swallow the data, so they are refused without
// waiting on them.
//
// Used by one thread at a time (the recorder's writer thread).

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class RecordFile {
public:
    // open()'s answer for a path that exists and is no regular file or folder.
    static constexpr int NOT_REGULAR = -1;

    RecordFile() = default;
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Opens or creates the file without emptying it yet; 0, an errno value
    // (EISDIR for a folder) or NOT_REGULAR.
    int open(const std::string& path);
    // Empties the file just opened; false with errno's text in *error.
    bool truncate(std::string* error);
    // Both open on one file, whatever their names.
    bool sameFileAs(const RecordFile& other) const;
    // Writes `block`; recordEnds are the offsets in it where records end, in
    // order, the last one block.size(). False with the reason in *error, the
    // file then closed and holding whole records only.
    bool append(const std::string& block, const std::vector<std::size_t>& recordEnds, std::string* error);

    // For a file that must end with a closing part (MCAP): a failed append then
    // leaves the file open, for seal(), in place of cutting it back and closing.
    void holdAfterFailure(bool on) { hold = on; }
    // Room for `bytes` past the last whole record, taken from the disk now so
    // that what follows cannot fail for want of space: false with the reason
    // when the disk or the file size limit has no such room. Where the
    // filesystem cannot set space aside, true and the writes find out.
    bool reserve(std::uint64_t bytes, std::string* error);
    // Ends the file after its last whole record with `tail`, or with `fallback`
    // when `tail` does not fit, and closes it. False when neither fit: the file
    // then ends with its last whole record.
    bool seal(const std::string& tail, const std::string& fallback, std::string* error);
    void close();
    bool isOpen() const { return fd >= 0; }
    std::uint64_t size() const { return committed; }
    // Records of the last failed append that were kept.
    std::size_t keptRecords() const { return kept; }

    // A write past the file size limit then fails with EFBIG, which is reported
    // like any other write error, where the default action of SIGXFSZ would end
    // the program mid-line. Leaves a handler someone installed alone.
    static void ignoreFileSizeSignal();

private:
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t committed = 0;
    std::size_t kept = 0;
    bool hold = false;
};
