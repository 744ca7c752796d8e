#include <QApplication>
#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

#include "app_settings.h"
#include "command_line.h"
#include "mainwindow.h"

namespace {

constexpr int EXIT_USAGE = 2;

int usageError(const QString& message) {
    QTextStream(stderr) << "imu-config: " << message << "\nTry 'imu-config --help'." << Qt::endl;
    return EXIT_USAGE;
}

}  // namespace

int main(int argc, char* argv[]) {
    // The command line is read before the application exists, so that --version
    // and a usage error need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    addStartOptions(parser);
    // parse(), not process(): a bad option is a usage error (2), not a failure (1).
    if (!parser.parse(arguments)) return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("version"))) {
        QTextStream(stdout) << "imu-config " << IMU_VERSION << Qt::endl;
        return 0;
    }
    const bool help = parser.isSet(QStringLiteral("help"));
    if (!help && !parser.positionalArguments().isEmpty())
        return usageError(QCoreApplication::translate("main", "unexpected argument: %1")
                              .arg(parser.positionalArguments().first()));
    StartOptions options;
    QString error;
    if (!help && !readStartOptions(parser, &options, &error)) return usageError(error);

    if (help) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt aborts without a display; a failure is exit status 1.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "%s: no display to show the window on (DISPLAY is not set)\n", "imu-config");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("imu-config"));
    QApplication::setApplicationVersion(QStringLiteral(IMU_VERSION));
    // Wayland's app id and the desktop's match of window to launcher.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.example.VeyraImuConfig"));
    if (help) parser.showHelp(0);
    if (options.resetSettings) AppSettings::reset();

    MainWindow window;
    if (!options.record.isEmpty() || !options.capture.isEmpty())
        window.recordWhenConnected(options.record, options.capture);
    window.show();
    // From the event loop, so the window is painted while the probe runs.
    if (!options.port.isEmpty())
        QTimer::singleShot(0, &window, [&] { window.connectToPort(options.port, options.baudRate); });
    return app.exec();
}
