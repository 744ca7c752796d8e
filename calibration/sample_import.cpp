/*
 * Runs readSampleFile on a worker thread and brings its progress and result back to the object's
 * thread as queued calls. The worker touches no member directly; each queued call carries the
 * ticket of its read and does nothing once generation has moved on.
 */
#include "sample_import.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

SampleImport::SampleImport(QObject* parent) : QObject(parent) {}

SampleImport::~SampleImport() {
    cancel();
    join();
}

void SampleImport::join() {
    if (reader.joinable()) reader.join();
}

bool SampleImport::start(const QString& path) {
    if (running) return false;
    // A finished or cancelled thread is still joinable, and assigning over a joinable std::thread
    // ends the program.
    join();
    running = true;
    file = path;
    cancelFlag = std::make_shared<std::atomic<bool>>(false);
    const qint64 ticket = ++generation;
    const qint64 size = QFileInfo(path).size();
    // The destructor joins the reader, so `this` outlives it; a queued call to an
    // object deleted meanwhile is dropped by Qt.
    SampleImport* self = this;
    const std::string name = QFile::encodeName(path).toStdString();
    // The worker's own copy keeps the flag alive behind the raw pointer in options.
    auto flag = cancelFlag;
    reader = std::thread([self, name, flag, ticket, size] {
        auto out = std::make_shared<Result>();
        magcal::SampleReadOptions options;
        options.cancel = flag.get();
        options.progress = [self, ticket, size](std::uint64_t bytes) {
            QMetaObject::invokeMethod(
                self,
                [self, ticket, bytes, size] {
                    if (self->generation == ticket) emit self->progress(qint64(bytes), size);
                },
                Qt::QueuedConnection);
        };
        out->ok = magcal::readSampleFile(name, out->samples, out->error, options, &out->info);
        QMetaObject::invokeMethod(
            self,
            [self, ticket, out] {
                // If read 1 is cancelled and another started, generation is 3 and ticket 1 is
                // dropped.
                if (self->generation != ticket) return;
                self->result = std::move(*out);
                // Cleared before the signal, so a slot may start the next read.
                self->running = false;
                emit self->finished(self->result.ok);
            },
            Qt::QueuedConnection);
    });
    return true;
}

// The reader stops at its next block; its result is dropped.
void SampleImport::cancel() {
    if (!running) return;
    if (cancelFlag) cancelFlag->store(true);
    ++generation;
    running = false;
}
