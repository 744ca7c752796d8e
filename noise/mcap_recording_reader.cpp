/*
 * Turns a recording into an ImuSeries in one pass: the opened source is asked for sample after
 * sample, and those with both a rate and an acceleration are appended. Time zero is the first
 * sample's time, even when that sample is itself skipped. On failure or cancel, out keeps what was
 * appended so far, so callers go by the return value.
 */
#include "mcap_recording_reader.h"

#include <QString>

#include <algorithm>

#include "replay/mcap_source.h"
#include "session/live_items.h"

namespace noise {

bool McapRecordingReader::read(const std::string& path, ImuSeries& out, std::string& error, ReadInfo& info,
                               const ReadProgress& progress) {
    out.clear();
    info = {};
    QString why;
    const std::unique_ptr<McapSource> source = McapSource::open(path, &why);
    if (!source) {
        error = why.toStdString();
        return false;
    }
    const double start = source->startSeconds();
    const double span = source->endSeconds() - start;
    std::int64_t firstNs = 0;
    LiveSample sample;
    while (source->next(sample)) {
        ++info.rows;
        if (info.rows == 1) firstNs = sample.timeNs;
        const float* rate = itemValues(sample.frame, LiveItem::AngularRates);
        const float* accel = itemValues(sample.frame, LiveItem::LinearAccelerations);
        if (!rate || !accel) {
            ++info.skippedRows;
            continue;
        }
        // From the first sample's integer nanoseconds: epoch seconds as a double
        // would round the host's microseconds away.
        const double t = double(sample.timeNs - firstNs) * 1e-9;
        out.append(t, {rate[0], rate[1], rate[2]}, {accel[0], accel[1], accel[2]});
        // The mask is zero once in 65536 rows, which keeps the callback rare. A recording without
        // a positive span skips these calls, as the fraction would divide by zero.
        if (progress && (info.rows & 0xffff) == 0 && span > 0
            && !progress(std::min(1.0, (double(sample.timeNs) * 1e-9 - start) / span))) {
            error = "cancelled";
            return false;
        }
    }
    if (!source->problem().isEmpty()) {
        error = path + ": " + source->problem().toStdString();
        return false;
    }
    if (progress && !progress(1.0)) {
        error = "cancelled";
        return false;
    }
    return true;
}

}  // namespace noise
