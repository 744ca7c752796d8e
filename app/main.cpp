#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>
#include <QTimer>

#include <cstring>

#include "command_line.h"
#include "mainwindow.h"

int main(int argc, char* argv[]) {
    // The help text needs no display.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    addStartOptions(parser);
    parser.process(app);
    StartOptions options;
    QString error;
    if (!readStartOptions(parser, &options, &error)) {
        QTextStream(stderr) << error << Qt::endl;
        return 2;
    }

    MainWindow window;
    window.show();
    // From the event loop, so the window is painted while the probe runs.
    if (!options.port.isEmpty())
        QTimer::singleShot(0, &window, [&] { window.connectToPort(options.port, options.baudRate); });
    return app.exec();
}
