#pragma once
// A raw capture (every chunk of bytes as read from the port, with its time),
// played by framing and decoding the bytes again as the driver does. Opening
// indexes the chunks' times (every INDEX_STRIDE-th chunk) with large reads; a
// seek starts the framing afresh at an indexed chunk, so at most the frame that
// straddles it is not seen.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "driver/frame_receiver.h"
#include "replay/recording_source.h"

class CaptureSource : public RecordingSource {
public:
    static constexpr std::size_t INDEX_STRIDE = 64;

    static std::unique_ptr<CaptureSource> open(const std::string& path, QString* error);
    ~CaptureSource() override;

    double startSeconds() const override { return first; }
    double endSeconds() const override { return last; }
    void seek(double seconds) override;
    bool next(LiveSample& out) override;
    QString problem() const override { return trouble; }

private:
    struct Mark {
        std::int64_t micros;
        std::int64_t offset;
    };
    CaptureSource() = default;
    bool index(QString* error);
    bool readChunk();  // the next chunk's frames into `ready`; false at the end

    int fd = -1;
    std::int64_t size = 0;
    std::int64_t offset = 0;  // of the next chunk to read
    std::vector<Mark> marks;
    double first = 0;
    double last = 0;
    FrameReceiver receiver;
    std::deque<LiveSample> ready;
    std::int64_t lastMicros = -1;  // time of the chunk read last; -1 after a seek
    bool ended = false;            // what was held at the end has been delivered
    std::vector<std::uint8_t> chunk;
    QString trouble;
};
