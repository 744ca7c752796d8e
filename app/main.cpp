#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>
#include <QTimer>

#include <cstring>

#include "command_line.h"
#include "mainwindow.h"
#include "quit_signals.h"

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
    addStartOptions(parser);
    parser.process(app);
    StartOptions options;
    QString error;
    if (!readStartOptions(parser, &options, &error)) {
        QTextStream(stderr) << error << Qt::endl;
        return 2;
    }

    // Ends as closing the window does: a recording is finished first.
    QuitSignals quitSignals;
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
