/*
 * Picks a reader for a recording by its content and runs it. The path is checked with stat before
 * it is opened, then its first bytes are compared with the MCAP signature, and whatever does not
 * match goes to the CSV reader. The descriptor opened here serves only that look; the chosen
 * reader is given the path.
 */
#include "recording_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "noise/csv_recording_reader.h"
#include "noise/mcap_recording_reader.h"

namespace noise {

namespace {
// MCAP files open with these bytes.
constexpr char kMcapMagic[] = "\x89MCAP0\r\n";
}  // namespace

std::unique_ptr<RecordingReader> readerFor(const std::string& path, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + ": not a regular file (" + (S_ISDIR(st.st_mode) ? "a folder" : S_ISFIFO(st.st_mode) ? "a named pipe" : "a device or socket")
            + "); give a recording";
        return nullptr;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    // sizeof counts the string's closing NUL, so the signature is 9 - 1 = 8 bytes.
    char head[sizeof kMcapMagic - 1] = {};
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    // A short or empty file, or a failed read, gives n below 8 and so the CSV reader.
    if (n == ssize_t(sizeof head) && std::memcmp(head, kMcapMagic, sizeof head) == 0) {
        return std::make_unique<McapRecordingReader>();
    }
    return std::make_unique<CsvRecordingReader>();
}

bool readRecording(const std::string& path, ImuSeries& out, std::string& error, ReadInfo& info,
                   const ReadProgress& progress) {
    const std::unique_ptr<RecordingReader> reader = readerFor(path, error);
    return reader && reader->read(path, out, error, info, progress);
}

}  // namespace noise
