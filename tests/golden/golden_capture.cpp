// Makes and reads the golden captures (scripts/golden.sh runs it):
//   golden_capture csv IN.imucap
//       the CSV a recording of those bytes writes, on stdout
//   golden_capture record OUT.imucap BAUD HZ OUTPUTS MS [drop=F] [corrupt=F] [length=F] [noquat]
//       MS milliseconds of the simulated device, as the recorder captures them
//   golden_capture rechunk IN.imucap OUT.imucap
//       the same bytes at the same times in reads of 1 to 7 bytes, so that reads
//       end at every place of a header
#include <QCoreApplication>
#include <QThread>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "capture_csv.h"
#include "driver/imu_driver.h"
#include "record/capture_format.h"
#include "record/recorder.h"
#include "session/driver_feed.h"
#include "session/live_feed.h"
#include "tools/imu-sim/device_sim.h"

namespace {

// Returns the exit status for a bad command line, so callers can return its result directly; a
// file or device that fails gives 1 instead.
int usage() {
    std::cerr << "usage: golden_capture csv IN.imucap\n"
                 "       golden_capture record OUT.imucap BAUD HZ OUTPUTS MS [drop=F] [corrupt=F] [length=F] [noquat]\n"
                 "       golden_capture rechunk IN.imucap OUT.imucap\n";
    return 2;
}

// An empty file still counts as read: inserting an empty buffer only sets the fail bit on the
// string stream, and the caller gets zero bytes.
bool readFile(const char* path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << path << ": cannot be read\n";
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    *bytes = all.str();
    return true;
}

// Lowest byte first: 10 27 gives 0x10 | 0x27 << 8 = 10000. The cast to unsigned char keeps a byte
// of 0x80 or more from spreading its sign over the higher bits. The caller has checked that the
// bytes are there.
std::uint64_t readLE(const char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

int rechunk(const char* from, const char* to) {
    std::string in;
    if (!readFile(from, &in)) return 1;
    if (in.size() < CaptureFormat::HEADER_BYTES) return usage();
    std::string out = in.substr(0, CaptureFormat::HEADER_BYTES);
    std::size_t piece = 0;
    // A tail too short to hold a record header ends the loop and is not copied.
    for (std::size_t at = CaptureFormat::HEADER_BYTES; at + CaptureFormat::RECORD_HEADER_BYTES <= in.size();) {
        const std::int64_t micros = std::int64_t(readLE(in.data() + at, 8));
        const std::size_t n = readLE(in.data() + at + 8, 4);
        at += CaptureFormat::RECORD_HEADER_BYTES;
        // The loop condition keeps at within the input, so the subtraction cannot wrap, whatever
        // length the record claims. A record cut short is dropped whole.
        if (n > in.size() - at) break;
        for (std::size_t done = 0; done < n;) {
            // The counter runs on across records: a record of 10 bytes is cut into 1, 2, 3 and 4,
            // and the next one starts with 5. The last piece of a record is clipped to what
            // remains, so no piece spans two records.
            const std::size_t k = std::min(n - done, 1 + piece++ % 7);
            CaptureFormat::appendChunk(out, micros, reinterpret_cast<const unsigned char*>(in.data() + at + done), k);
            done += k;
        }
        at += n;
    }
    std::ofstream(to, std::ios::binary) << out;
    return 0;
}

// The text is complete before any of it is printed, so a failure leaves stdout empty.
int toCsv(const char* path) {
    std::string csv, why;
    if (!captureToCsv(path, &csv, &why)) {
        std::cerr << path << ": " << why << "\n";
        return 1;
    }
    std::cout << csv;
    return 0;
}

int record(int argc, char** argv) {
    if (argc < 7) return usage();
    imusim::SimConfig config;
    config.settings.baudRate = std::uint32_t(std::strtoul(argv[3], nullptr, 10));
    config.settings.dataRate = std::uint16_t(std::strtoul(argv[4], nullptr, 10));
    // Base 0 takes the output bits as hex or decimal: 0x64 and 100 are the same.
    config.settings.outputs = std::uint16_t(std::strtoul(argv[5], nullptr, 0));
    const int ms = std::atoi(argv[6]);
    imusim::Faults faults;
    for (int i = 7; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&a] { return std::strtod(a.c_str() + a.find('=') + 1, nullptr); };
        if (a.rfind("drop=", 0) == 0) faults.dropFraction = value();
        else if (a.rfind("corrupt=", 0) == 0) faults.corruptFraction = value();
        else if (a.rfind("length=", 0) == 0) faults.corruptLengthFraction = value();
        else if (a == "noquat") faults.quaternionMissing = true;
        else return usage();
    }
    imusim::DeviceSim sim(config);
    if (!sim.start()) {
        std::cerr << "no pseudo-terminal\n";
        return 1;
    }
    // Set before the driver connects, so the faults are in force for the whole capture.
    sim.setFaults(faults);
    auto driver = boost::make_shared<imu>();
    driver->start();
    int status = 0;
    try {
        driver->connect(sim.slavePath(), int(config.settings.baudRate), 8, 0, 1);
        std::uint64_t seen = 0;
        driver->waitForNewFrame(&seen, 5000);  // the stream is up before the capture begins
        // Destroyed in reverse order at the end of the block: the recorder and the tap go before
        // the feed they were built on, and all three before the driver is stopped.
        LiveFeed feed;
        DriverFeed tap(driver, feed);
        Recorder recorder(feed);
        recorder.start(QString(), QString::fromLocal8Bit(argv[2]));
        QThread::msleep(static_cast<unsigned long>(ms));
        recorder.stop();
        recorder.waitForFinished();
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        status = 1;
    }
    // The catch falls through to here, so the driver lets go of the port before the simulator
    // stops, after an exception too.
    driver->stop();
    driver->disconnect();
    sim.stop();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "csv") == 0) return toCsv(argv[2]);
    if (argc >= 2 && std::strcmp(argv[1], "record") == 0) return record(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "rechunk") == 0) return rechunk(argv[2], argv[3]);
    return usage();
}
