#pragma once
// The program's command line: --port PATH [--baud RATE].

#include <QString>
#include <QStringList>

class QCommandLineParser;

struct StartOptions {
    QString port;      // empty: connect nothing at start
    int baudRate = 0;  // 0: find the rate with the normal probe
};

// Declares the options (and --help) on parser.
void addStartOptions(QCommandLineParser& parser);

// Reads the options of a parser that has processed the arguments. False, with
// *error set, when they do not make sense.
bool readStartOptions(const QCommandLineParser& parser, StartOptions* options, QString* error);
