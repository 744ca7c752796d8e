// Renders the calibration dialog after a collection against the simulated device:
//   xvfb-run -a -s "-screen 0 1600x1200x24" build/tests/calibration/calibration_screenshot [--language CODE] [--font-size PT] [--recording] docs/images
// writes calibration_dialog.png (corrected cloud on the unit sphere, fit, grade, log);
// --recording shows the dialog on a recording that played to its end (the device's
// model fed to it as a replay would) and writes calibration_dialog_recording*.png;
// a language other than "en" loads the build's catalog first, as the Language menu
// does, and writes calibration_dialog_CODE.png; a font size gives the system font
// that size and writes calibration_dialog_<PT>pt[_CODE].png.

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QLocale>
#include <QPixmap>
#include <QScreen>
#include <QTranslator>
#include <QtTest>

#include <cstdio>

#include "session/live_feed.h"
#include "session/live_items.h"
#include "tests/common/screenshot_language.h"
#include "calibration_rig.h"

using namespace caltest;

namespace {

// The dialog on a recording: the model's raw field of spread poses played into a
// feed, the collection started, and the recording's end reached.
bool collectFromRecording(MagnetoCalibrationDialog& dlg, LiveFeed& feed, const imusim::DeviceSim& sim) {
    const std::vector<std::array<float, 3>> recorded = modelSamples(sim, 400, 2.0);
    std::size_t next = 0;
    QTimer player;
    QObject::connect(&player, &QTimer::timeout, [&] {
        DecodedFrame frame;
        const int id = static_cast<int>(LiveItem::RawMagneticField);
        frame.items |= 1u << id;
        for (int i = 0; i < 3; ++i) frame.values[DecodedFrame::offsetOf(id) + i] = recorded[next % recorded.size()][i];
        ++next;
        feed.push(frame);
    });
    player.start(10);
    click(dlg, "push_start_calib");
    QElapsedTimer t;
    t.start();
    while (dlg.collectedSamples().size() < 150 && t.elapsed() < 120000) QTest::qWait(50);
    player.stop();
    dlg.recordingEnded();
    QTest::qWait(1000);  // repainted
    return dlg.currentResult() != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption languageOption(QStringLiteral("language"),
                                            QStringLiteral("Language code of the catalog to load."),
                                            QStringLiteral("CODE"), QStringLiteral("en"));
    parser.addOption(languageOption);
    const QCommandLineOption fontOption(QStringLiteral("font-size"),
                                        QStringLiteral("System font size in points; adds \"_<size>pt\" to the name."),
                                        QStringLiteral("PT"));
    parser.addOption(fontOption);
    const QCommandLineOption recordingOption(QStringLiteral("recording"),
                                             QStringLiteral("The dialog on a recording, not on the device."));
    parser.addOption(recordingOption);
    parser.addPositionalArgument(QStringLiteral("OUTDIR"), QStringLiteral("Folder for the PNG file."));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.size() > 1) {
        std::fprintf(stderr, "usage: %s [--language CODE] [--font-size PT] [--recording] [OUTDIR]\n", argv[0]);
        return 2;
    }
    const QString dir = args.isEmpty() ? QStringLiteral(".") : args.first();
    QDir().mkpath(dir);

    const QString code = parser.value(languageOption);
    QTranslator translator;
    QString suffix;
    if (!useLanguage(code, translator, &suffix)) return 1;
    if (parser.isSet(fontOption)) {
        QFont font = QApplication::font();
        font.setPointSize(parser.value(fontOption).toInt());
        QApplication::setFont(font);
        suffix = QStringLiteral("_%1pt").arg(font.pointSize()) + suffix;
    }

    Rig rig(config(2.0));
    if (!rig.open()) {
        std::fprintf(stderr, "no simulated device\n");
        return 1;
    }
    QString name = QStringLiteral("/calibration_dialog");
    if (parser.isSet(recordingOption)) {
        LiveFeed feed;
        MagnetoCalibrationDialog dlg(feed, nullptr);
        dlg.show();
        if (!QTest::qWaitForWindowExposed(&dlg)) return 1;
        if (!collectFromRecording(dlg, feed, rig.sim)) {
            std::fprintf(stderr, "no fit from the recording\n");
            return 1;
        }
        const QString path = dir + name + QStringLiteral("_recording") + suffix + QStringLiteral(".png");
        if (!dlg.screen()->grabWindow(dlg.winId()).save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
        return 0;
    }
    MagnetoCalibrationDialog dlg(rig.session(), nullptr, PREV_MASK);
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg)) return 1;
    Turner turner(rig.sim);
    click(dlg, "push_start_calib");
    QElapsedTimer t;
    t.start();
    while (dlg.collectedSamples().size() < 150 && t.elapsed() < 120000) QTest::qWait(50);
    click(dlg, "push_stop_calib");
    click(dlg, "push_apply_calib");
    rig.settle();          // the apply runs on the device session
    QTest::qWait(1000);    // and the window has repainted after the work line changed

    const QString path = dir + name + suffix + QStringLiteral(".png");
    // From the screen, as composed there (the view's painter legend included).
    const QPixmap shot = dlg.screen()->grabWindow(dlg.winId());
    if (!shot.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("%s\n", qPrintable(path));
    return 0;
}
