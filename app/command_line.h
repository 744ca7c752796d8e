#pragma once
// The program's command line: --port PATH [--baud RATE], --record FILE, --capture FILE,
// --replay FILE, --reset-settings, --ros2.

#include <QString>
#include <QStringList>

class QCommandLineParser;

struct StartOptions {
    QString port;      // empty: connect nothing at start
    int baudRate = 0;  // 0: find the rate with the normal probe
    QString record;    // CSV (or *.mcap) file to record to once a connection is up, or empty
    QString capture;   // raw capture file, likewise
    QString replay;    // recording to play in the window at start, or empty
    bool resetSettings = false;  // forget what earlier runs remembered
    bool ros2 = false;           // publish to ROS 2 while connected, this run
};

// Declares the options (and --help, --version) on parser.
void addStartOptions(QCommandLineParser& parser);

// Reads the options of a parser that has processed the arguments. False, with
// *error set, when they do not make sense.
bool readStartOptions(const QCommandLineParser& parser, StartOptions* options, QString* error);
