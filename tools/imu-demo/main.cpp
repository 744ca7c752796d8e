// imu-demo: the program's main window against a simulated IMU in the same process.
// The device appears as the port "ttyUSB0" in a temporary folder; choose
// Connection > Scan for Devices, then Connect.

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QFont>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "app/mainwindow.h"
#include "app/quit_signals.h"
#include "tools/imu-sim/device_sim.h"
#include "views/gl_renderer.h"

namespace {

// Base 0 lets the prefix pick the base: "0x7F" gives 127, "100" gives 100, and a leading zero
// means octal, so "010" gives 8. Text that is not a number returns 0 with ok false, so callers
// must look at ok to tell it from a typed 0.
unsigned long parseNumber(const QString& text, bool* ok) {
    return text.trimmed().toULong(ok, 0);
}

// Scan, pick the first port in the picker, Connect; returns when the probe ended.
bool scanAndConnect(MainWindow& window) {
    window.findChild<QAction*>(QStringLiteral("actionScan"))->trigger();
    QTimer picker;
    // A modal dialog opened by trigger() holds this function until it closes. Timers still fire in
    // the dialog's own event loop, so this one accepts it from there, with its current entry. A
    // tick that finds no active input dialog does nothing, and the timer keeps going until the
    // function returns.
    QObject::connect(&picker, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) dialog->accept();
    });
    picker.start(20);
    QAction* connectAction = window.findChild<QAction*>(QStringLiteral("actionConnect_2"));
    connectAction->trigger();
    // The probe runs on the device session; Connect is offered again when it ends.
    QEventLoop waiting;
    QTimer poll;
    // Ends the wait by looking at the action every 20 ms. There is no timeout: the loop lasts as
    // long as the action stays disabled. If it is already enabled by now, the loop is not entered.
    QObject::connect(&poll, &QTimer::timeout, &waiting, [&] {
        if (connectAction->isEnabled()) waiting.quit();
    });
    poll.start(20);
    if (!connectAction->isEnabled()) waiting.exec();
    // The status is printed for a failed probe too; only the return value tells the two apart.
    const QString status = window.findChild<QLabel*>(QStringLiteral("label_status"))->text();
    QTextStream(stdout) << status << Qt::endl;
    // A failed probe disables the device actions, a successful one enables them.
    return window.findChild<QAction*>(QStringLiteral("actionOpenSettings"))->isEnabled();
}

}  // namespace

// Later steps rest on the order here: options are read before QApplication exists, the simulated
// device runs before the window is built, and the scripted actions are queued before app.exec().
// The locals are destroyed in reverse, so the window goes first, then the device, then the
// temporary folder. Early returns give 2 for bad usage and 1 for a display, folder or
// pseudo-terminal that is not to be had.
int main(int argc, char* argv[]) {
    capSoftwareRendererThreads();
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The IMU configuration window against a simulated device on the port ttyUSB0."));
    parser.addHelpOption();
    const QCommandLineOption versionOption(QStringList{QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Show the version and exit."));
    const QCommandLineOption baudOption(QStringLiteral("baud"), QStringLiteral("The device's line speed (default 115200)."),
                                        QStringLiteral("bit/s"), QStringLiteral("115200"));
    const QCommandLineOption rateOption(QStringLiteral("rate"), QStringLiteral("Data rate, 1..1000 (default 100)."),
                                        QStringLiteral("Hz"), QStringLiteral("100"));
    const QCommandLineOption outputsOption(
        QStringLiteral("outputs"), QStringLiteral("Output mask (default 0x7F: every measurement)."),
        QStringLiteral("mask"), QStringLiteral("0x7F"));
    const QCommandLineOption connectOption(QStringLiteral("connect"),
                                           QStringLiteral("Scan and connect at start."));
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"),
        QStringLiteral("Connect, show data for a few seconds, save the window to this PNG file and quit."),
        QStringLiteral("file"));
    const QCommandLineOption widgetOption(
        QStringLiteral("screenshot-widget"),
        QStringLiteral("Save only this widget of the window (an object name, e.g. graphicsView_rpy)."),
        QStringLiteral("name"));
    const QCommandLineOption delayOption(QStringLiteral("screenshot-delay"),
                                         QStringLiteral("Show data this long before the screenshot (default 4000)."),
                                         QStringLiteral("ms"), QStringLiteral("4000"));
    const QCommandLineOption replayOption(QStringLiteral("replay"),
                                          QStringLiteral("Play this recording in the window instead of connecting."),
                                          QStringLiteral("file"));
    const QCommandLineOption quitOption(QStringLiteral("quit-after"),
                                        QStringLiteral("Close the window after this many milliseconds."),
                                        QStringLiteral("ms"));
    const QCommandLineOption fontOption(QStringLiteral("font-size"),
                                        QStringLiteral("Use the system font at this size in points, as a desktop "
                                                       "set to larger text would."),
                                        QStringLiteral("pt"));
    const QCommandLineOption languageOption(QStringLiteral("language"),
                                            QStringLiteral("Choose this entry of the Language menu at start (en, tr)."),
                                            QStringLiteral("code"));
    parser.addOptions({versionOption, baudOption, rateOption, outputsOption, connectOption, screenshotOption,
                       widgetOption, delayOption, quitOption, languageOption, fontOption, replayOption});
    // parse(), not process(): a bad option is a usage error (2), not a failure (1).
    // Read before the application exists: --version and usage errors need no display.
    QStringList arguments;
    // QCoreApplication::arguments() needs an application object, so the list is built by hand. It
    // starts with argv[0] because parse() takes the first element for the program's name.
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "imu-demo: %s\nTry 'imu-demo --help' for more information.\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(versionOption)) {
        std::printf("imu-demo %s\n", IMU_VERSION);
        return 0;
    }
    // Only noted here, as the help is printed once the application exists. With --help, stray
    // arguments are not reported.
    const bool help = parser.isSet(QStringLiteral("help"));
    if (!help && !parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "imu-demo: unexpected argument: %s\nTry 'imu-demo --help' for more information.\n",
                     qPrintable(parser.positionalArguments().first()));
        return 2;
    }
    // The offscreen platform lets QApplication start without a display, which is enough to print
    // help. Setting the variable also makes the display check below pass, and it replaces a
    // platform the user had set.
    if (help) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt aborts without a display; a failure is exit status 1.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "%s: no display to show the window on (DISPLAY is not set)\n", "imu-demo");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("imu-demo"));
    QApplication::setApplicationVersion(QStringLiteral(IMU_VERSION));
    // showHelp() ends the process, so for --help no folder or device is made.
    if (help) parser.showHelp(0);

    bool okBaud = false, okRate = false, okOutputs = false;
    imusim::SimConfig config;
    config.settings.baudRate = static_cast<std::uint32_t>(parseNumber(parser.value(baudOption), &okBaud));
    config.settings.dataRate = static_cast<std::uint16_t>(parseNumber(parser.value(rateOption), &okRate));
    config.settings.outputs = static_cast<std::uint16_t>(parseNumber(parser.value(outputsOption), &okOutputs));
    // A typed 0 parses well, so the rate needs a test of its own beside okRate.
    if (!okBaud || !okRate || !okOutputs || config.settings.dataRate == 0 || config.settings.dataRate > 1000) {
        std::fprintf(stderr, "imu-demo: bad --baud, --rate or --outputs value\n");
        return 2;
    }
    // Copied after the options are applied, so the factory settings equal those from the command
    // line and not the defaults of SimConfig.
    config.factory = config.settings;

    // The destructor removes the folder with its contents. It is declared before the device and
    // the window so that it outlives both, as the port's link and the settings path lie inside it.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "imu-demo: cannot create a temporary folder\n");
        return 1;
    }
    // A demo remembers nothing of the real program's and leaves nothing behind.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    const QString directory = folder.path() + QLatin1Char('/');
    config.linkPath = (directory + QStringLiteral("ttyUSB0")).toStdString();
    imusim::DeviceSim device(config);
    if (!device.start()) {
        std::fprintf(stderr, "imu-demo: cannot open a pseudo-terminal\n");
        return 1;
    }
    std::printf("imu-demo: simulated device at %u baud on %s (%s)\n", config.settings.baudRate,
                config.linkPath.c_str(), device.slavePath().c_str());
    // Standard output to a pipe is buffered in blocks, and app.exec() may run for long, so without
    // the flush a script waiting for this line would not see it.
    std::fflush(stdout);

    // The font is set before MainWindow is built so that its widgets start with it. toInt() wants
    // a bare number: "12" passes, "12pt" does not, and neither do 3 or 73.
    if (parser.isSet(fontOption)) {
        bool ok = false;
        const int points = parser.value(fontOption).toInt(&ok);
        if (!ok || points < 4 || points > 72) {
            std::fprintf(stderr, "imu-demo: bad --font-size value\n");
            return 2;
        }
        QFont font = QApplication::font();
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    // Ctrl-C and SIGTERM end the event loop, so the window (and a recording), the
    // device and the temporary folder are cleaned up as on a normal close.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app, &QCoreApplication::quit);
    // Set before the window is constructed, so the simulated port is what it offers from the
    // start. The name returned here and the directory together must give config.linkPath; change
    // "ttyUSB0" in one place and the window looks for a port that is not there.
    MainWindow::setPortSource([] { return QStringList{QStringLiteral("ttyUSB0")}; }, directory);
    MainWindow window;
    window.show();

    if (parser.isSet(languageOption)) {
        const QString code = parser.value(languageOption);
        QAction* entry = nullptr;
        // Entries are matched on their data, not on their visible text. The loop does not stop at
        // a match, so of two entries with the same code the last one counts.
        for (QAction* a : window.findChild<QMenu*>(QStringLiteral("menuLanguage"))->actions())
            if (a->data().toString() == code) entry = a;
        if (!entry) {
            std::fprintf(stderr, "imu-demo: no language %s in the Language menu\n", qPrintable(code));
            return 2;
        }
        // Triggering the action takes the same path as choosing the entry in the menu.
        entry->trigger();
    }

    const QString screenshot = parser.value(screenshotOption);
    const QString widgetName = parser.value(widgetOption);
    bool okDelay = false;
    // Checked even when no screenshot is asked for. Without the option the default, 4000, is what
    // gets parsed.
    const int delay = parser.value(delayOption).toInt(&okDelay);
    if (!okDelay || delay < 0) {
        std::fprintf(stderr, "imu-demo: bad --screenshot-delay value\n");
        return 2;
    }
    // Refusing an unknown name now lets the screenshot step use findChild() without a null check.
    // Only children of the window are searched, so the window's own object name is refused as
    // well.
    if (!widgetName.isEmpty() && !window.findChild<QWidget*>(widgetName)) {
        std::fprintf(stderr, "imu-demo: no widget %s in the window\n", qPrintable(widgetName));
        return 2;
    }
    const QString replay = parser.value(replayOption);
    if (parser.isSet(connectOption) || !screenshot.isEmpty() || !replay.isEmpty()) {
        // Deferred to the first turn of app.exec(): QCoreApplication::exit() has no effect before
        // the main loop runs. A replay takes the place of connecting, so --replay with --connect
        // opens the recording and does not scan.
        QTimer::singleShot(0, &window, [&window, screenshot, widgetName, delay, replay] {
            const bool connected = replay.isEmpty() ? scanAndConnect(window) : window.openRecording(replay);
            // Without a screenshot a failed connection leaves the window open for the user; with
            // one, the run ends with status 1.
            if (screenshot.isEmpty()) return;
            if (!connected) {
                QCoreApplication::exit(1);
                return;
            }
            QTimer::singleShot(delay, &window, [&window, screenshot, widgetName] {
                // What the X server shows, GL view included; the widget's own
                // rendering when the screen cannot be read, or for one widget.
                QPixmap shot;
                if (!widgetName.isEmpty()) {
                    shot = window.findChild<QWidget*>(widgetName)->grab();
                } else if (QScreen* screen = window.screen()) {
                    shot = screen->grabWindow(window.winId());
                }
                if (shot.isNull()) shot = window.grab();
                // save() picks the image format from the file name's suffix, so a name without a
                // known suffix fails here and ends the run with status 1.
                const bool saved = shot.save(screenshot);
                QTextStream(stdout) << (saved ? "saved " : "could not save ") << screenshot << Qt::endl;
                if (saved)
                    window.close();
                else
                    QCoreApplication::exit(1);
            });
        });
    }
    if (parser.isSet(quitOption)) {
        bool ok = false;
        const int ms = parser.value(quitOption).toInt(&ok);
        if (!ok || ms < 0) {
            std::fprintf(stderr, "imu-demo: bad --quit-after value\n");
            return 2;
        }
        // Counted from the start and not from the connection: with --quit-after 3000 and the
        // default delay of 4000 the window is asked to close before the screenshot is taken.
        QTimer::singleShot(ms, &window, &QWidget::close);
    }
    return app.exec();
}
