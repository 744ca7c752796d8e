// Renders the calibration dialog after a collection against the simulated device:
//   xvfb-run -a -s "-screen 0 1600x1200x24" build/tests/calibration/calibration_screenshot docs/images
// writes calibration_dialog.png (corrected cloud on the unit sphere, fit, grade, log).

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QtTest>

#include <cstdio>

#include "calibration_rig.h"

using namespace caltest;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(dir);

    Rig rig(config(2.0));
    if (!rig.open()) {
        std::fprintf(stderr, "no simulated device\n");
        return 1;
    }
    MagnetoCalibrationDialog dlg(rig.device(), nullptr, PREV_MASK);
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg)) return 1;
    Turner turner(rig.sim);
    click(dlg, "push_start_calib");
    QElapsedTimer t;
    t.start();
    while (dlg.collectedSamples().size() < 150 && t.elapsed() < 120000) QTest::qWait(50);
    click(dlg, "push_stop_calib");
    click(dlg, "push_apply_calib");
    QTest::qWait(300);

    const QString path = dir + QStringLiteral("/calibration_dialog.png");
    // From the screen, as composed there (the view's painter legend included).
    const QPixmap shot = dlg.screen()->grabWindow(dlg.winId());
    if (!shot.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("%s\n", qPrintable(path));
    return 0;
}
