#pragma once
// Plays a raw capture (the host program's "Record raw bytes") back on a
// pseudo-terminal at the pace it was recorded, so that any recording can be
// opened in the real program. The container format is read here with its own
// small reader, independent of the host's writer (see docs/FILE_FORMATS.md).
//
// Thread-safety: public members may be called from any thread; playback runs on
// a thread of its own between start() and stop().

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace imusim {

struct CaptureChunk {
    std::uint64_t micros = 0;  // since the capture began
    std::vector<std::uint8_t> bytes;
};

struct Capture {
    std::uint32_t lineBaud = 0;  // line speed of the recording, 0 when unknown
    std::vector<CaptureChunk> chunks;
    bool cutShort = false;       // the file ended inside a record (that record is left out)
};

// False with the reason in *error when the file cannot be read or is no capture.
bool readCapture(const std::string& path, Capture* capture, std::string* error);

class CaptureReplay {
public:
    struct Options {
        std::string linkPath;      // when set, a symlink to the terminal is made there
        bool loop = false;         // start over at the end
        bool startOnOpen = true;   // begin when a host first opens the terminal, else at play()
    };

    CaptureReplay(Capture capture, Options options);
    ~CaptureReplay();  // stops
    CaptureReplay(const CaptureReplay&) = delete;
    CaptureReplay& operator=(const CaptureReplay&) = delete;

    bool start();  // opens the terminal; false when it (or the link) cannot be made
    void stop();
    void play();   // begins playback now, unless it has begun
    std::string slavePath() const;
    bool playing() const;
    bool finished() const;               // played to the end (never with loop)
    std::uint64_t bytesPlayed() const;   // written to the host
    std::uint64_t bytesMissed() const;   // came due while no host had the terminal open
    double durationSeconds() const;      // time of the last chunk

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace imusim
