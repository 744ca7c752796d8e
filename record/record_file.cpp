/*
 * Writes a recording to a regular file so that it ends on a whole record even when a write fails.
 * `committed` is the length of the part known to be whole: append() moves it forward, and after a
 * failure only up to the last complete record. reserve() asks for disk space beyond it, and seal()
 * writes the ending at it and closes the file. Calls on a closed file fail with EBADF.
 */
#include "record_file.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

RecordFile::~RecordFile() { close(); }

// Returns 0, an errno value or NOT_REGULAR. Existing content is left alone until truncate(), so
// sameFileAs() can be asked before anything is lost.
int RecordFile::open(const std::string& path) {
    close();
    // stat first: open() on a named pipe waits for a reader.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : NOT_REGULAR;
    // O_NONBLOCK in case the path became a pipe since; it changes nothing for a regular file.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    // Checks the file that was really opened, as the path may name another one since the stat.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close();
        return NOT_REGULAR;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    device = st.st_dev;
    inode = st.st_ino;
    committed = 0;
    kept = 0;
    return 0;
}

bool RecordFile::truncate(std::string* error) {
    if (fd >= 0 && ::ftruncate(fd, 0) == 0) return true;
    *error = std::strerror(fd >= 0 ? errno : EBADF);
    close();
    return false;
}

bool RecordFile::sameFileAs(const RecordFile& other) const {
    // Device and inode also match when two different paths or links lead to one file.
    return fd >= 0 && other.fd >= 0 && device == other.device && inode == other.inode;
}

// recordEnds holds the end of each record as an offset in the block, in ascending order, which the
// binary search below relies on.
bool RecordFile::append(const std::string& block, const std::vector<std::size_t>& recordEnds,
                        std::string* error) {
    if (fd < 0) {
        *error = std::strerror(EBADF);
        return false;
    }
    std::size_t done = 0;
    while (done < block.size()) {
        const ssize_t n = ::write(fd, block.data() + done, block.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int failure = n < 0 ? errno : ENOSPC;
            *error = std::strerror(failure);
            // Keep the records that reached the file whole; drop the cut one.
            const auto whole = std::upper_bound(recordEnds.begin(), recordEnds.end(), done);
            // With ends 100, 200, 300 and 250 bytes written, keep is 200 and kept is 2. A record
            // that ends exactly at `done` counts as whole.
            const std::size_t keep = whole == recordEnds.begin() ? 0 : *(whole - 1);
            kept = static_cast<std::size_t>(whole - recordEnds.begin());
            committed += keep;
            // seal() writes its closing over the cut record, in space the disk already gave.
            if (hold) return false;
            if (::ftruncate(fd, static_cast<off_t>(committed)) != 0) {
                // Nothing more to do: the cut record stays at the end.
            }
            close();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    committed += block.size();
    return true;
}

bool RecordFile::reserve(std::uint64_t bytes, std::string* error) {
    if (fd < 0) {
        *error = std::strerror(EBADF);
        return false;
    }
    rlimit limit{};
    // Asked first, so that going over the process's file size limit comes back as an error here
    // instead of raising SIGXFSZ.
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && committed + bytes > limit.rlim_cur) {
        *error = std::strerror(EFBIG);
        return false;
    }
    // KEEP_SIZE leaves the visible length alone, so no zeros appear behind the data.
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(committed), static_cast<off_t>(bytes)) == 0) return true;
    // The file system cannot reserve; the recording goes on without the room being held.
    if (errno == EOPNOTSUPP || errno == ENOSYS) return true;
    *error = std::strerror(errno);
    return false;
}

bool RecordFile::seal(const std::string& tail, const std::string& fallback, std::string* error) {
    if (fd < 0) {
        *error = std::strerror(EBADF);
        return false;
    }
    const auto writeAt = [this](const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            // Positioned at `committed` because a failed append() leaves the file position behind
            // the cut record.
            const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(committed + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n == 0) errno = ENOSPC;
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        // Cuts whatever reaches past the ending, from a cut record or a longer tail that failed:
        // with 5000 committed and a fallback of 50, the file ends at 5050.
        return ::ftruncate(fd, static_cast<off_t>(committed + bytes.size())) == 0;
    };
    const std::string* used = &tail;
    bool sealed = writeAt(tail);
    if (!sealed) {
        *error = std::strerror(errno);
        // The error keeps the reason the tail failed, even when the fallback succeeds and the
        // result is true.
        used = &fallback;
        sealed = writeAt(fallback);
    }
    if (sealed) {
        committed += used->size();
    } else if (::ftruncate(fd, static_cast<off_t>(committed)) != 0) {
        // Nothing more to do: the cut record stays at the end.
    }
    close();
    return sealed;
}

void RecordFile::close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void RecordFile::ignoreFileSizeSignal() {
    struct sigaction now {};
    // By default this signal ends the process; ignored, the write fails with EFBIG and append()
    // can handle it. A handler already installed is kept.
    if (::sigaction(SIGXFSZ, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) std::signal(SIGXFSZ, SIG_IGN);
}
