#pragma once
// A recording of this program opened for playing back: its samples in time
// order, found by time without loading the file. Opening reads only what the
// first sample and the duration need, so an hour of 1000 Hz opens at once.
//
// Not thread-safe: one thread (the player's) uses a source at a time.

#include <QString>

#include <memory>

#include "session/live_feed.h"

class RecordingSource {
public:
    virtual ~RecordingSource() = default;

    // Time of the first and the last sample, in seconds of the recording.
    virtual double startSeconds() const = 0;
    virtual double endSeconds() const = 0;
    // The next next() gives the first sample at or after `seconds`.
    virtual void seek(double seconds) = 0;
    // The next sample in order; false at the end, or where the file stops being
    // readable (problem() then says why, and all before it was given).
    virtual bool next(LiveSample& out) = 0;
    // Empty while the file reads as it should; else what went wrong, said for
    // the user ("line 812 is not a recording line").
    virtual QString problem() const = 0;

    // Opens path as a CSV, raw capture or MCAP recording of this program, told
    // by its content, not its name; null with the reason in *error.
    static std::unique_ptr<RecordingSource> open(const QString& path, QString* error);
};
