/*
 * Drains an opened capture sample by sample into text that replaces the caller's string, cutting
 * nanoseconds to whole microseconds; a failed open leaves that string untouched.
 */
#include "capture_csv.h"

#include <QString>

#include "record/csv_format.h"
#include "replay/capture_source.h"

bool captureToCsv(const std::string& path, std::string* csv, std::string* why) {
    QString error;
    const std::unique_ptr<CaptureSource> source = CaptureSource::open(path, &error);
    if (!source) {
        *why = error.toStdString();
        return false;
    }
    csv->assign(CsvFormat::header());
    LiveSample sample;
    while (source->next(sample)) CsvFormat::appendLine(*csv, sample.timeNs / 1000, sample.frame);
    return true;
}
