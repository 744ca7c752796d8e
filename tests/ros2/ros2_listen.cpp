// A ROS 2 subscriber for the tests that need one in another process (another
// network namespace): takes the IMU's topics into a live feed and prints each
// sample as a CSV line, in the recorder's format (time = header stamp in
// seconds), until SIGINT or SIGTERM. "matched" on standard error once a
// publisher of /imu/data is matched.
//   ros2_listen [--namespace NS] [--best-effort]

#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "record/csv_format.h"
#include "ros2/ros2_subscriber.h"
#include "session/live_feed.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ros2::Ros2Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--namespace" && i + 1 < argc) options.ns = argv[++i];
        else if (a == "--best-effort") options.bestEffort = true;
        else {
            std::fprintf(stderr, "usage: ros2_listen [--namespace NS] [--best-effort]\n");
            return 2;
        }
    }
    std::string why;
    if (!ros2::domainFromEnvironment(options.domainId, &why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 2;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    LiveFeed feed;
    const LiveFeed::ReaderId reader = feed.addReader();
    ros2::Ros2Subscriber subscriber(feed, options);
    if (!subscriber.start()) {
        std::fprintf(stderr, "%s\n", subscriber.errorText().c_str());
        return 1;
    }
    bool matched = false;
    std::vector<LiveSample> samples;
    std::string line;
    const auto drain = [&] {
        samples.clear();
        feed.drain(reader, samples);
        for (const LiveSample& s : samples) {
            line.clear();
            CsvFormat::appendLine(line, s.stampNs / 1000, s.frame);
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
        std::fflush(stdout);
    };
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!matched && subscriber.publishers() > 0) {
            matched = true;
            std::fprintf(stderr, "matched\n");
        }
        drain();
        if (stopRequested) app.quit();
    });
    poll.start(20);
    app.exec();
    subscriber.stop();
    drain();
    return 0;
}
