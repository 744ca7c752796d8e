#include <QApplication>
#include <QCommandLineParser>

#include <cstring>

#include "mainwindow.h"

int main(int argc, char* argv[]) {
    // --help and --version need no display.
    for (int i = 1; i < argc; ++i) {
        for (const char* flag : {"--help", "-h", "--version", "-v"})
            if (std::strcmp(argv[i], flag) == 0) qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("imu-config"));
    QApplication::setApplicationVersion(QStringLiteral(IMU_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate("main", "Configure and watch an IMU on a serial port."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption recordOption(
        QStringLiteral("record"),
        QCoreApplication::translate("main", "Record the decoded data to this CSV file once a connection is up."),
        QCoreApplication::translate("main", "file"));
    const QCommandLineOption captureOption(
        QStringLiteral("capture"),
        QCoreApplication::translate("main", "Record the raw bytes read from the port to this file once a connection is up."),
        QCoreApplication::translate("main", "file"));
    parser.addOptions({recordOption, captureOption});
    parser.process(app);

    MainWindow window;
    if (parser.isSet(recordOption) || parser.isSet(captureOption))
        window.recordWhenConnected(parser.value(recordOption), parser.value(captureOption));
    window.show();
    return app.exec();
}
