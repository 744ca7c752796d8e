/*
 * Picks the reader for a recording by its first eight bytes, after making sure that the path is a
 * regular file. What has neither magic goes to the CSV reader, which gives the reason if it cannot
 * use it.
 */
#include "recording_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

#include "replay/capture_source.h"
#include "replay/csv_source.h"
#include "replay/mcap_source.h"

namespace {
QString tr(const char* text) { return QCoreApplication::translate("Replay", text); }
}

std::unique_ptr<RecordingSource> RecordingSource::open(const QString& path, QString* error) {
    const QByteArray local = path.toLocal8Bit();
    struct stat st {};
    // A pipe or a device would block the open or never end; only files are played.
    if (::stat(local.constData(), &st) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        *error = tr("it is a folder");
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = tr("it is a named pipe, a device or a socket, not a regular file");
        return nullptr;
    }
    char magic[8] = {};
    // The path may name something else by now than it did for stat; O_NONBLOCK keeps the open from
    // waiting if that is a pipe.
    const int fd = ::open(local.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    const ssize_t got = ::read(fd, magic, sizeof magic);
    ::close(fd);
    // A file shorter than eight bytes matches neither magic and so goes to the CSV reader.
    if (got == ssize_t(sizeof magic) && std::memcmp(magic, "IMUCAP01", 8) == 0)
        return CaptureSource::open(local.toStdString(), error);
    if (got == ssize_t(sizeof magic) && std::memcmp(magic, "\x89MCAP0\r\n", 8) == 0)
        return McapSource::open(local.toStdString(), error);
    return CsvSource::open(local.toStdString(), error);
}
