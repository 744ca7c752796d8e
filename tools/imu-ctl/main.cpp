// imu-ctl: configure an IMU from scripts and production lines (see --help).
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <streambuf>

#include "ctl.h"

namespace {
// The driver says "set baud rate" and the like on standard output; that output
// is imu-ctl's results, so those lines go nowhere.
struct Discard : std::streambuf {
    int overflow(int c) override { return traits_type::not_eof(c); }
};
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Discard discard;
    std::cout.rdbuf(&discard);
    QStringList args = app.arguments();
    args.removeFirst();
    QTextStream out(stdout);
    QTextStream err(stderr);
    return imuctl::run(args, out, err);
}
