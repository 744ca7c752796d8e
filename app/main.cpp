/*
 * Starts the application: prepares the environment, reads the command line, builds the main window
 * and runs the event loop. Bad options end the program with code 2 before a window or a device
 * thread exists. Recording is requested before the connection starts, so the files are known when
 * the link comes up.
 */
#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>
#include <QTimer>

#include <cstring>

#include "command_line.h"
#include "mainwindow.h"
#include "views/gl_renderer.h"
#include "quit_signals.h"

int main(int argc, char* argv[]) {
    capSoftwareRendererThreads();
    // --help needs no display; --version uses one when there is one, to name the
    // OpenGL renderer.
    bool version = false;
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    // The arguments are scanned by hand because QApplication picks its platform plugin while it is
    // constructed, before the parser can run. The offscreen plugin lets it start without a display
    // server.
    for (int i = 1; i < argc; ++i) {
        const bool isVersion = std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0;
        const bool isHelp = std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
        version = version || isVersion;
        if (isHelp || (isVersion && !display)) qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("imu-config"));
    QString versionText = QStringLiteral(IMU_VERSION);
    if (version) {
        const QString renderer = display ? probeGlRenderer() : QString();
        versionText += QLatin1Char('\n') + QCoreApplication::translate("main", "OpenGL renderer: %1")
                                               .arg(renderer.isEmpty() ? QCoreApplication::translate("main", "unknown (no display)")
                                                                       : renderer);
        if (isSoftwareRenderer(renderer))
            versionText += QLatin1Char(' ') + QCoreApplication::translate("main", "(software: 3D view at most 30 frames a second)");
    }
    QApplication::setApplicationVersion(versionText);
    QCommandLineParser parser;
    addStartOptions(parser);
    // Prints and exits by itself for --help, --version and unknown options, so the version text
    // has to be set before this call.
    parser.process(app);
    // The queued connect call below captures this by reference; it stays valid because main does
    // not return until the event loop ends.
    StartOptions options;
    QString error;
    if (!readStartOptions(parser, &options, &error)) {
        QTextStream(stderr) << error << Qt::endl;
        return 2;
    }

    // Ends as closing the window does: a recording is finished first.
    QuitSignals quitSignals;
    // Closing the last window ends app.exec(), after which the window's destructor saves the
    // layout and stops the threads.
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app, &QApplication::closeAllWindows);
    MainWindow window;
    if (!options.record.isEmpty() || !options.capture.isEmpty())
        window.recordWhenConnected(options.record, options.capture);
    window.show();
    // From the event loop, so the window is painted while the probe runs.
    if (!options.port.isEmpty())
        QTimer::singleShot(0, &window, [&] { window.connectToPort(options.port, options.baudRate); });
    return app.exec();
}
