// Renders the settings and device info dialogs, filled from a simulated device,
// to PNG files: dialog_screenshots OUTDIR (run under xvfb-run).

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>

#include <boost/make_shared.hpp>

#include <cstdio>

#include "dialogs/device_info_dialog.h"
#include "dialogs/settings_dialog.h"
#include "driver/ImuDriver.h"
#include "tools/imu-sim/device_sim.h"

namespace {

bool shoot(QWidget* dialog, const QString& path) {
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog)) return false;
    QTest::qWait(300);
    const bool saved = dialog->grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));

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
    {
        SettingsDialog settings(driver.get(), nullptr);
        ok = shoot(&settings, out.filePath("settings_dialog.png")) && ok;
    }
    {
        DeviceInfoDialog info(driver.get(), nullptr);
        ok = shoot(&info, out.filePath("device_info_dialog.png")) && ok;
    }
    driver->stop();
    driver->disconnect();
    sim.stop();
    return ok ? 0 : 1;
}
