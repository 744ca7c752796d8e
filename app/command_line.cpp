/*
 * Declares the start options on a QCommandLineParser and turns a parsed one into StartOptions,
 * refusing combinations that contradict each other. addStartOptions() has to run before the parser
 * parses, readStartOptions() after it. The accepted baud rates come from DeviceSession, so the
 * help text, the check and the error message list the same ones. The checks run in a fixed order,
 * and the first that fails supplies the error text.
 */
#include "command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <vector>

#include "session/device_session.h"

#include <sys/stat.h>

namespace {
// Names without the leading dashes, shared by declaration and lookup so that the two cannot drift
// apart.
const QString PORT = QStringLiteral("port");
const QString BAUD = QStringLiteral("baud");
const QString RECORD = QStringLiteral("record");
const QString CAPTURE = QStringLiteral("capture");
const QString REPLAY = QStringLiteral("replay");
const QString RESET_SETTINGS = QStringLiteral("reset-settings");
const QString ROS2 = QStringLiteral("ros2");
// The rates Connect tries, in the order it tries them.
const std::vector<int>& baudRates() { return DeviceSession::candidateRates(); }

QString rateList() {
    QStringList names;
    for (int rate : baudRates()) names << QString::number(rate);
    return names.join(QStringLiteral(", "));
}

// One file by two names (a link, "./x" and "x") counts as the same file.
bool sameFile(const QString& a, const QString& b) {
    // Comparing the cleaned absolute paths also works for files that do not exist yet: "x" and
    // "./x" become the same text. It does not resolve links.
    if (QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath()))
        return true;
    // For files that exist, an equal device and inode mean one file under two names. stat()
    // follows symbolic links, so those are caught as well as hard links. If either file is missing
    // the call fails and the two count as different.
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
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
    // The rates are filled in after translation, so a change to the list leaves the translated
    // sentence valid.
    parser.addOption({BAUD,
                      QCoreApplication::translate("main", "Try this baud rate first, then the usual rates "
                                                          "in this order: %1 (needs --port).")
                          .arg(rateList()),
                      QCoreApplication::translate("main", "rate")});
    parser.addOption({RECORD,
                      QCoreApplication::translate("main", "Record the decoded data to this file once a connection is up: CSV, or MCAP (ROS 2 messages) for a name ending in .mcap."),
                      QCoreApplication::translate("main", "file")});
    parser.addOption({CAPTURE,
                      QCoreApplication::translate("main", "Record the raw bytes read from the port to this file once a connection is up."),
                      QCoreApplication::translate("main", "file")});
    parser.addOption({REPLAY,
                      QCoreApplication::translate("main", "Play this recording (CSV, raw capture or MCAP) in the window "
                                                          "instead of connecting to a device."),
                      QCoreApplication::translate("main", "file")});
    // Without a value name the option is a plain switch, read with isSet() and not with value().
    parser.addOption({RESET_SETTINGS,
                      QCoreApplication::translate("main", "Forget the remembered language, window layout, "
                                                          "last port and folders, then start.")});
    parser.addOption({ROS2, QCoreApplication::translate("main", "Publish the device's values as ROS 2 topics "
                                                                "(/imu/data, /imu/mag, /imu/pressure) while "
                                                                "connected, as Connection > Publish to ROS 2 does, "
                                                                "for this run.")});
}

// The fields are filled while the checks run, so after a false return *options may be half set and
// must not be used.
bool readStartOptions(const QCommandLineParser& parser, StartOptions* options, QString* error) {
    *options = StartOptions();
    options->port = parser.value(PORT);
    options->record = parser.value(RECORD);
    options->capture = parser.value(CAPTURE);
    options->replay = parser.value(REPLAY);
    options->resetSettings = parser.isSet(RESET_SETTINGS);
    // value() is empty both when the option is absent and when it was given as "", so isSet() is
    // needed to tell the two apart.
    if (parser.isSet(REPLAY) && options->replay.isEmpty()) {
        *error = QCoreApplication::translate("main", "--replay needs a file");
        return false;
    }
    if (!options->replay.isEmpty() && !options->port.isEmpty()) {
        *error = QCoreApplication::translate("main", "--replay plays a file instead of a device: leave out --port");
        return false;
    }
    options->ros2 = parser.isSet(ROS2);
    // Catches a port given as "". The --replay check above tests the path and not isSet(), so an
    // empty --port beside --replay passes there and is refused here.
    if (parser.isSet(PORT) && options->port.isEmpty()) {
        *error = QCoreApplication::translate("main", "--port needs a path");
        return false;
    }
    // Both files are written during the same connection, so sharing one would mix CSV or MCAP data
    // with raw bytes.
    if (!options->record.isEmpty() && !options->capture.isEmpty() && sameFile(options->record, options->capture)) {
        *error = QCoreApplication::translate("main", "--record and --capture need two different files: %1")
                     .arg(options->capture);
        return false;
    }
    // Without --baud the rate stays 0, which asks for the normal probe. Everything below concerns
    // a given rate only.
    if (!parser.isSet(BAUD)) return true;
    if (options->port.isEmpty()) {
        *error = QCoreApplication::translate("main", "--baud needs --port");
        return false;
    }
    bool ok = false;
    const int rate = parser.value(BAUD).toInt(&ok);
    const std::vector<int>& rates = baudRates();
    // toInt() clears ok for text such as "fast" or an empty value. A proper number must still be
    // one of the session's candidate rates.
    if (!ok || std::find(rates.begin(), rates.end(), rate) == rates.end()) {
        *error = QCoreApplication::translate("main", "The baud rate must be one of %1: %2")
                     .arg(rateList(), parser.value(BAUD));
        return false;
    }
    options->baudRate = rate;
    return true;
}
