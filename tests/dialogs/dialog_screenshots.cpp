// Renders the settings and device info dialogs, filled from a simulated device,
// to PNG files (run under xvfb-run):
//   dialog_screenshots [--language CODE] [--font-size PT] OUTDIR
// A language other than "en" loads the build's catalog first, as the Language menu
// does, and adds "_CODE" to the file names.

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFont>
#include <QLocale>
#include <QPixmap>
#include <QTest>
#include <QTranslator>

#include <boost/make_shared.hpp>

#include <cstdio>
#include <memory>

#include "tests/common/screenshot_language.h"
#include "dialogs/device_info_dialog.h"
#include "dialogs/profile_changes_dialog.h"
#include "dialogs/settings_dialog.h"
#include "driver/imu_driver.h"
#include "session/device_session.h"
#include "tools/imu-sim/device_sim.h"

namespace {

// Renders three dialogs, one after another, against a simulated device and writes each as a PNG.
// The language and font are set before any dialog is built; then the simulator, the driver and one
// shared session come up in that order and are taken down in reverse. shoot() shows a dialog,
// waits until it is exposed, grabs it and reports whether the file was saved. The results are
// gathered in ok, so the exit status is 0 only when the three files were written; a wrong number
// of folders gives 2.
bool shoot(QWidget* dialog, const QString& path) {
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog)) return false;
    // The wait keeps the event loop running, so values read through the session can reach the form
    // before it is grabbed.
    QTest::qWait(300);
    const bool saved = dialog->grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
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
                                        QStringLiteral("System font size in points; adds \"_<size>pt\" to the names."),
                                        QStringLiteral("PT"));
    parser.addOption(fontOption);
    parser.addPositionalArgument(QStringLiteral("OUTDIR"), QStringLiteral("Folder for the PNG files."));
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "usage: %s [--language CODE] OUTDIR\n", argv[0]);
        return 2;
    }
    const QDir out(parser.positionalArguments().first());

    const QString code = parser.value(languageOption);
    QTranslator translator;
    QString suffix;
    if (!useLanguage(code, translator, &suffix)) return 1;
    if (parser.isSet(fontOption)) {
        QFont font = QApplication::font();
        font.setPointSize(parser.value(fontOption).toInt());
        QApplication::setFont(font);
        // The size goes in front of the language part: 14 pt with "tr" gives
        // settings_dialog_14pt_tr.png.
        suffix = QStringLiteral("_%1pt").arg(font.pointSize()) + suffix;
    }

    imusim::SimConfig config;
    config.settings.baudRate = 230400;
    config.settings.dataRate = 200;
    config.settings.outputs = 0x4F;
    imusim::DeviceSim sim(config);
    if (!sim.start()) return 1;
    auto driver = boost::make_shared<imu>();
    driver->start();
    driver->connect(sim.slavePath(), 230400, 8, 0, 1);

    bool ok = true;
    auto session = std::make_unique<DeviceSession>(driver);
    {
        // Each dialog lives in its own block, so it is destroyed before the next one is built and
        // before the session it points to is reset.
        SettingsDialog settings(session.get(), nullptr);
        // shoot() stands left of && so that it still runs after an earlier dialog has failed; the
        // other way round, one failure would skip the rest.
        ok = shoot(&settings, out.filePath(QStringLiteral("settings_dialog") + suffix + QStringLiteral(".png"))) && ok;
    }
    {
        DeviceInfoDialog info(session.get(), nullptr);
        ok = shoot(&info, out.filePath(QStringLiteral("device_info_dialog") + suffix + QStringLiteral(".png"))) && ok;
    }
    {
        profile::Profile p;
        p.dataRate = 100;
        p.outputs = 0x64;
        p.baudRate = 115200;
        p.zeroThreshold = 0.02f;
        p.correction = profile::MagCorrection{{{120.f, -45.f, 30.f}}, {{0.91f, -0.04f, 0.f, -0.04f, 1.05f, -0.02f, 0.f, -0.02f, 0.98f}}};
        // The device side has only these three values, and each differs from the profile: 200
        // against 100 Hz, 0x4F against 0x64, 230400 against 115200 baud. The threshold and the
        // correction have no device value to stand beside.
        const profile::DeviceValues device{config.settings.dataRate, config.settings.outputs, config.settings.baudRate};
        ProfileChangesDialog changes(profile::diff(device, p), QStringLiteral("product.json"), nullptr);
        ok = shoot(&changes, out.filePath(QStringLiteral("profile_changes_dialog") + suffix + QStringLiteral(".png"))) && ok;
    }
    session.reset();
    driver->stop();
    driver->disconnect();
    sim.stop();
    return ok ? 0 : 1;
}
