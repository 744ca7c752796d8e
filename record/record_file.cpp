#include "record_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

RecordFile::~RecordFile() { close(); }

bool RecordFile::open(const std::string& path, std::string* error) {
    close();
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    committed = 0;
    return true;
}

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
            const std::size_t keep = whole == recordEnds.begin() ? 0 : *(whole - 1);
            kept = static_cast<std::size_t>(whole - recordEnds.begin());
            committed += keep;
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

void RecordFile::close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}
