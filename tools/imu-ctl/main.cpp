// imu-ctl: configure an IMU from scripts and production lines (see --help).
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <streambuf>

#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "ctl.h"

namespace {
// The driver says "set baud rate" and the like on standard output; that output
// is imu-ctl's results, so those lines go nowhere.
struct Discard : std::streambuf {
    int overflow(int c) override { return traits_type::not_eof(c); }
};

// SIGINT and SIGTERM end the step in progress at its next pause, so a device is
// not left between two speeds by an interrupted script; SIGHUP too, so a
// recording whose terminal closes ends whole. The handler only wakes the event loop.
int signalPipe[2] = {-1, -1};
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Standard error carries imu-ctl's own lines; the conversation's trace is
    // there for whoever asks for it with QT_LOGGING_RULES.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) QLoggingCategory::setFilterRules(QStringLiteral("imu.*.info=false"));
    static Discard discard;  // outlives the flush of std::cout at exit
    std::cout.rdbuf(&discard);
    std::unique_ptr<QSocketNotifier> interrupts;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        interrupts = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(interrupts.get(), &QSocketNotifier::activated, [] {
            char c;
            [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &c, 1);
            imuctl::requestCancel();
        });
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        std::signal(SIGHUP, onSignal);
    }
    QStringList args = app.arguments();
    args.removeFirst();
    QTextStream out(stdout);
    QTextStream err(stderr);
    return imuctl::run(args, out, err);
}
