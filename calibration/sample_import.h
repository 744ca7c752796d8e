#pragma once
// Reads a sample file on a thread of its own, so that a large or slow file never
// holds up the window: progress now and then, Cancel at any time, one result.
// Created and used on the GUI thread; its signals arrive there.

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

#include "sample_file.h"

class SampleImport : public QObject {
    Q_OBJECT
public:
    explicit SampleImport(QObject* parent = nullptr);
    ~SampleImport() override;  // cancels and waits for the reader

    // false when a read is already running.
    bool start(const QString& path);
    void cancel();
    bool isRunning() const { return running; }

    // The last finished read.
    const magcal::SampleSet& samples() const { return result.samples; }
    const magcal::SampleFileError& error() const { return result.error; }
    const magcal::SampleReadInfo& info() const { return result.info; }
    QString path() const { return file; }

signals:
    void progress(qint64 bytesRead, qint64 fileSize);
    void finished(bool ok);

private:
    struct Result {
        magcal::SampleSet samples;
        magcal::SampleFileError error;
        magcal::SampleReadInfo info;
        bool ok = false;
    };
    void join();

    std::thread reader;
    std::shared_ptr<std::atomic<bool>> cancelFlag;
    bool running = false;
    Result result;
    QString file;
    qint64 generation = 0;  // a result of a cancelled read is dropped
};
