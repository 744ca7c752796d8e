// Headings are what a calibration is for: the simulated device (hard and soft
// iron, noise) is calibrated in the dialog, the result applied, and the device
// then turned level through 360 degrees of yaw in a field that dips 60 degrees.
// Once turned through every orientation, once kept on one side (as in a vehicle).

#include <QtTest>

#include <cmath>
#include <functional>

#include "calibration_rig.h"
#include "tools/imu-sim/sim_model.h"

using namespace caltest;

namespace {

// The field as the device sees it in pose p, with no iron and no noise.
imusim::Vec3 bodyField(const imusim::Pose& p) {
    return imusim::model::mulT(imusim::model::rotation(p), imusim::model::worldField(1.0));
}

// One stepped sample in each spread pose that the mount allows, until `wanted`.
bool collectTurning(MagnetoCalibrationDialog& dlg, Rig& rig, const std::function<bool(const imusim::Pose&)>& allowed,
                    std::size_t wanted) {
    dlg.stopSampleTimer();
    int k = 0;
    while (dlg.collectedSamples().size() < wanted) {
        imusim::Pose p;
        do p = spreadPose(k++);
        while (!allowed(p));
        if (!sampleInPose(dlg, rig, p)) return false;
    }
    return true;
}

}  // namespace

class TestCalibrationHeading : public QObject {
    Q_OBJECT
private slots:
    void levelHeading_afterCalibratingInTheDialog_data();
    void levelHeading_afterCalibratingInTheDialog();
};

void TestCalibrationHeading::levelHeading_afterCalibratingInTheDialog_data() {
    QTest::addColumn<bool>("oneSide");
    QTest::addColumn<int>("samples");
    QTest::addColumn<double>("worstDegrees");
    QTest::newRow("turned through every orientation") << false << 200 << 0.5;
    // The field never points up out of the device: it is never turned over.
    QTest::newRow("kept on one side") << true << 300 << 1.5;
}

void TestCalibrationHeading::levelHeading_afterCalibratingInTheDialog() {
    QFETCH(bool, oneSide);
    QFETCH(int, samples);
    QFETCH(double, worstDegrees);
    Rig rig(config(2.4));  // noise: 0.5 % of the field of 480 on every axis
    QVERIFY(rig.open());
    MagnetoCalibrationDialog dlg(rig.session(), nullptr, PREV_MASK);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    click(dlg, "push_start_calib");
    QVERIFY(collectTurning(dlg, rig, [oneSide](const imusim::Pose& p) { return !oneSide || bodyField(p)[2] <= 0.0; },
                           std::size_t(samples)));
    click(dlg, "push_stop_calib");
    const magcal::CalibrationResult* r = dlg.currentResult();
    QVERIFY(r);
    qInfo("%s: %s, coverage %.2f, bias uncertainty %.2f %% of the radius", QTest::currentDataTag(),
          qPrintable(field(dlg, "qualityLineEdit")), double(r->coverage.fraction), 100.0 * r->biasUncertaintyRadii());
    QVERIFY2(r->applicable(), qPrintable(field(dlg, "qualityLineEdit")));
    if (oneSide) QVERIFY(r->coverage.fraction < magcal::GOOD_COVERAGE);

    rig.sim.clearReceived();
    click(dlg, "push_apply_calib");
    QVERIFY(rig.settle());
    QCOMPARE(calibrationWrites(rig.sim).size(), std::size_t(1));

    // The device's own calibrated output, from the correction it now holds.
    double worst = 0.0;
    for (int deg = -180; deg < 180; ++deg) {
        imusim::Pose level;
        level.yaw = deg;
        const std::array<float, 3> m = rig.sim.calibratedFieldFor(rig.sim.rawFieldFor(level));
        const double heading = imusim::model::headingDeg(level, {{m[0], m[1], m[2]}});
        worst = std::max(worst, std::abs(std::remainder(heading - deg, 360.0)));
    }
    qInfo("%s: worst level heading error %.2f degrees", QTest::currentDataTag(), worst);
    QVERIFY2(worst <= worstDegrees, qPrintable(QString::number(worst)));
}

QTEST_MAIN(TestCalibrationHeading)
#include "test_calibration_heading.moc"
