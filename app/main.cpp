#include <QApplication>
#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "app_settings.h"
#include "command_line.h"
#include "mainwindow.h"
#include "views/gl_renderer.h"
#include "quit_signals.h"

namespace {

constexpr int EXIT_USAGE = 2;
constexpr int CONTINUE = -1;

int usageError(const QString& message) {
    QTextStream(stderr) << "imu-config: " << message << "\nTry 'imu-config --help' for more information." << Qt::endl;
    return EXIT_USAGE;
}

bool displayGiven(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0) return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// The version, and the OpenGL renderer when there is a display to ask.
int printVersion(int argc, char* argv[]) {
    QString renderer;
    if (displayGiven(argc, argv)) {
        QApplication app(argc, argv);
        renderer = probeGlRenderer();
    }
    QString text = QStringLiteral("imu-config " IMU_VERSION "\n") +
                   QCoreApplication::translate("main", "OpenGL renderer: %1")
                       .arg(renderer.isEmpty() ? QCoreApplication::translate("main", "unknown (no display)") : renderer);
    if (isSoftwareRenderer(renderer))
        text += QLatin1Char(' ') + QCoreApplication::translate("main", "(software: 3D view at most 30 frames a second)");
    QTextStream(stdout) << text << Qt::endl;
    return 0;
}

// The exit status for --version or a usage error, else CONTINUE with *options set.
int readCommandLine(QCommandLineParser& parser, StartOptions* options, int argc, char* argv[]) {
    if (parser.isSet(QStringLiteral("version"))) return printVersion(argc, argv);
    if (parser.isSet(QStringLiteral("help"))) return CONTINUE;
    if (!parser.positionalArguments().isEmpty())
        return usageError(QCoreApplication::translate("main", "unexpected argument: %1")
                              .arg(parser.positionalArguments().first()));
    QString error;
    if (!readStartOptions(parser, options, &error)) return usageError(error);
    return CONTINUE;
}

}  // namespace

int main(int argc, char* argv[]) {
    capSoftwareRendererThreads();
    // The command line is read before the application exists, so that --version
    // and a usage error need no display. Qt's own options (-platform, -style, ...)
    // are known only once QApplication has taken them out: then it is read again.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    addStartOptions(parser);
    StartOptions options;
    // parse(), not process(): a bad option is a usage error (2), not a failure (1).
    const bool readBefore = parser.parse(arguments);
    if (!readBefore && !displayGiven(argc, argv)) return usageError(parser.errorText());
    if (readBefore) {
        const int status = readCommandLine(parser, &options, argc, argv);
        if (status != CONTINUE) return status;
    }
    const bool help = readBefore && parser.isSet(QStringLiteral("help"));
    if (help) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt aborts without a display; a failure is exit status 1.
    if (!displayGiven(argc, argv)) {
        std::fprintf(stderr, "imu-config: no display to show the window on (DISPLAY is not set)\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("imu-config"));
    QApplication::setApplicationVersion(QStringLiteral(IMU_VERSION));
    // Wayland's app id and the desktop's match of window to launcher.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.example.VeyraImuConfig"));
    if (!readBefore) {
        if (!parser.parse(QCoreApplication::arguments())) return usageError(parser.errorText());
        if (parser.isSet(QStringLiteral("version"))) {
            // Printed with the application in place, which is already there.
            QTextStream(stdout) << "imu-config " IMU_VERSION << Qt::endl;
            return 0;
        }
        const int status = readCommandLine(parser, &options, argc, argv);
        if (status != CONTINUE) return status;
    }
    if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
    if (options.resetSettings) AppSettings::reset();

    // Ends as closing the window does: a recording is finished first.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app, &QApplication::closeAllWindows);
    MainWindow window;
    if (!options.record.isEmpty() || !options.capture.isEmpty())
        window.recordWhenConnected(options.record, options.capture);
    if (options.ros2) window.publishToRos2ThisRun();
    window.show();
    // From the event loop, so the window is painted while the probe runs.
    if (!options.port.isEmpty())
        QTimer::singleShot(0, &window, [&] { window.connectToPort(options.port, options.baudRate); });
    if (!options.replay.isEmpty())
        QTimer::singleShot(0, &window, [&] { window.openRecording(options.replay); });
    return app.exec();
}
