#include "command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {
const QString PORT = QStringLiteral("port");
const QString BAUD = QStringLiteral("baud");
const QString RECORD = QStringLiteral("record");
const QString CAPTURE = QStringLiteral("capture");
}  // namespace

void addStartOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QCoreApplication::translate("main", "Configure and watch an IMU on a serial port."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({PORT,
                      QCoreApplication::translate("main", "Connect at start to the serial port at this path, "
                                                          "for example /dev/serial/by-id/..., /dev/ttyS0 or a "
                                                          "pseudo-terminal."),
                      QCoreApplication::translate("main", "path")});
    parser.addOption({BAUD,
                      QCoreApplication::translate("main", "Try this baud rate first, then the usual rates "
                                                          "(needs --port)."),
                      QCoreApplication::translate("main", "rate")});
    parser.addOption({RECORD,
                      QCoreApplication::translate("main", "Record the decoded data to this CSV file once a connection is up."),
                      QCoreApplication::translate("main", "file")});
    parser.addOption({CAPTURE,
                      QCoreApplication::translate("main", "Record the raw bytes read from the port to this file once a connection is up."),
                      QCoreApplication::translate("main", "file")});
}

bool readStartOptions(const QCommandLineParser& parser, StartOptions* options, QString* error) {
    *options = StartOptions();
    options->port = parser.value(PORT);
    options->record = parser.value(RECORD);
    options->capture = parser.value(CAPTURE);
    if (parser.isSet(PORT) && options->port.isEmpty()) {
        *error = QCoreApplication::translate("main", "--port needs a path");
        return false;
    }
    if (!parser.isSet(BAUD)) return true;
    if (options->port.isEmpty()) {
        *error = QCoreApplication::translate("main", "--baud needs --port");
        return false;
    }
    bool ok = false;
    const int rate = parser.value(BAUD).toInt(&ok);
    if (!ok || rate <= 0) {
        *error = QCoreApplication::translate("main", "The baud rate must be a positive whole number: %1")
                     .arg(parser.value(BAUD));
        return false;
    }
    options->baudRate = rate;
    return true;
}
