// The whole calibration (spike screen, fit, outlier rejection, validity, coverage,
// grade) on synthetic sets with a known answer, against the independent
// double-precision reference fit.

#include <QtTest>

#include <Eigen/Eigenvalues>
#include <Eigen/SVD>

#include <algorithm>
#include <cmath>
#include <limits>

#include "calibration/calibration_result.h"
#include "calibration/fit_validity.h"
#include "calibration/sphere_coverage.h"
#include "testsupport/reference_fit.h"
#include "testsupport/sample_sets.h"

using magcal::CalibrationResult;
using magcal::Grade;
using magcal::Reason;
using magcal::SampleSet;

// Feeds magcal::calibrate synthetic readings whose true offset and distortion are known, and
// checks the grade, the reason, the bias, the correction matrix and the coverage against that
// truth. A Truth turns a unit direction into a raw reading; noise is scaled to the field and drawn
// from fixed seeds, so each run sees the same samples. Tolerances are mostly fractions of the
// field or of the fitted radius, which lets one limit serve very different scales. The last two
// tests leave the fit aside and check the sphere cells behind the coverage figure. The
// registrations let these types travel through test columns.
Q_DECLARE_METATYPE(SampleSet)
Q_DECLARE_METATYPE(samplesets::Truth)
Q_DECLARE_METATYPE(magcal::Grade)
Q_DECLARE_METATYPE(magcal::Reason)

namespace {

// Directions on a circle in the xy plane: the device turned about its z axis only.
SampleSet planarCircle(const samplesets::Truth& t, int n, double noise, std::uint32_t seed) {
    std::mt19937 rng(seed);
    // The noise is a fraction of the field: 0.005 at a field of 480 is a standard deviation of 2.4
    // raw units on each axis.
    std::normal_distribution<double> gauss(0.0, noise * t.field);
    SampleSet out;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        // z stays 0 for every direction, so apart from noise nothing in the set fixes the
        // ellipsoid along that axis, and its calibration must fail.
        Eigen::Vector3d p = t.raw(Eigen::Vector3d(std::cos(a), std::sin(a), 0.0));
        p += Eigen::Vector3d(gauss(rng), gauss(rng), gauss(rng));
        out.push_back({float(p[0]), float(p[1]), float(p[2])});
    }
    return out;
}

// The rotation in the polar decomposition M = R P, in degrees.
double rotationDegrees(const Eigen::Matrix3d& m) {
    // M = W S V^T splits into the rotation W V^T and a symmetric stretch, so the product of the
    // two orthogonal factors is the turn alone.
    const Eigen::JacobiSVD<Eigen::Matrix3d> svd(m, Eigen::ComputeFullU | Eigen::ComputeFullV);
    const Eigen::Matrix3d r = svd.matrixU() * svd.matrixV().transpose();
    // The trace of a rotation is 1 + 2 cos(angle): 3 gives 0 degrees, 1 gives 90. Rounding can
    // push the cosine just past 1, where acos returns NaN, hence the clamp.
    return std::acos(std::clamp((r.trace() - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / M_PI;
}

// The symmetric correction that takes the truth's ellipsoid to the unit sphere.
Eigen::Matrix3d trueCorrection(const samplesets::Truth& t) {
    // On the ellipsoid x^T A x = 1, so the square root C of A gives |C x| = 1. Of the matrices
    // that do this, it is the symmetric positive one, with no rotation in it.
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eig(t.A());
    return eig.operatorSqrt();
}

// det(A)^(-1/6): the geometric mean of the semi-axes, in raw units.
double fittedRadiusOf(const samplesets::Truth& t) { return std::pow(t.A().determinant(), -1.0 / 6.0); }

samplesets::Truth withSoftIron(const Eigen::Matrix3d& w) {
    samplesets::Truth t = samplesets::typicalTruth(480.0);
    t.softIron = w;
    return t;
}

samplesets::Truth skewTruth(double field) {
    samplesets::Truth t = samplesets::typicalTruth(field);
    t.softIron = Eigen::Vector3d(1.0, 0.5, 0.2).asDiagonal();
    return t;
}

}  // namespace

// A slot whose name ends in _data fills the table for the slot of the same name, which then runs
// once for each row. The other slots build their own sets.
class TestCalibration : public QObject {
    Q_OBJECT
private slots:
    void table_data();
    void table();
    void spikes_doNotChangeTheResult();
    void correction_pointsTrue_data();
    void correction_pointsTrue();
    void moderateSpikes_screenedBeforeTheFit_data();
    void moderateSpikes_screenedBeforeTheFit();
    void narrowCap_coverageFromATrueCentre_data();
    void narrowCap_coverageFromATrueCentre();
    void repeatedSamples_neverRaiseTheGrade_data();
    void repeatedSamples_neverRaiseTheGrade();
    void largeOffset_warns();
    void fieldChangedHalfWay_namedAndNeverGood_data();
    void fieldChangedHalfWay_namedAndNeverGood();
    void stillDevice_coversNothing();
    void fewSamples_goodMeansATrueHeading();
    void nonFiniteSample_isBad();
    void coverage_data();
    void coverage();
    void cells_equalAreaAndConsistent();
};

void TestCalibration::table_data() {
    QTest::addColumn<SampleSet>("samples");
    QTest::addColumn<samplesets::Truth>("truth");
    QTest::addColumn<double>("biasTolerance");  // of the field radius; negative: not checked
    QTest::addColumn<QList<int>>("grades");     // acceptable grades
    QTest::addColumn<QList<int>>("reasons");    // acceptable reasons

    // Grades and reasons are stored as int so that a single column can list several acceptable
    // values.
    const QList<int> good{int(Grade::Good)};
    const QList<int> none{int(Reason::None)};
    // Ten powers of ten with one seed and one relative tolerance: a threshold in raw units inside
    // the calibration would show at one end.
    for (double field : {1e-5, 5e-5, 1.0, 480.0, 30000.0, 1e5}) {
        const samplesets::Truth t = samplesets::typicalTruth(field);
        QTest::newRow(qPrintable(QString("sphere F %1, noise 0.5%").arg(field)))
            << samplesets::generate(t, 1000, -1.0, 0.005, 21) << t << 1e-3 << good << none;
    }
    const samplesets::Truth t480 = samplesets::typicalTruth(480.0);
    // The third argument is the lowest z of the directions: -1 for the whole sphere, 0 for the
    // upper half. Half a sphere fixes the centre less well, so the tolerance is ten times wider,
    // 4.8 units instead of 0.48.
    QTest::newRow("hemisphere F 480") << samplesets::generate(t480, 1000, 0.0, 0.005, 22) << t480 << 1e-2
                                      << QList<int>{int(Grade::Good), int(Grade::Acceptable)} << none;
    QTest::newRow("skew 1:0.5:0.2") << samplesets::generate(skewTruth(480.0), 1000, -1.0, 0.005, 23)
                                    << skewTruth(480.0) << 1e-3 << good << none;

    const QList<int> bad{int(Grade::Bad)};
    // These sets can fail at several stages, and the noise can decide which one stops them, so any
    // of these reasons is accepted.
    const QList<int> fitFailures{int(Reason::NotEllipsoid), int(Reason::NotConverged),
                                 int(Reason::CentreUndetermined), int(Reason::LowCoverage),
                                 int(Reason::ResultNotFinite)};
    for (std::uint32_t seed : {31u, 32u, 33u}) {
        // cos(30 degrees) = 0.866 is the lowest z in the cap. A tolerance of -1 ends the test
        // after the grade and the reason.
        QTest::newRow(qPrintable(QString("30 degree cap, seed %1").arg(seed)))
            << samplesets::generate(t480, 300, std::cos(M_PI / 6), 0.005, seed) << t480 << -1.0 << bad
            << fitFailures;
        QTest::newRow(qPrintable(QString("planar circle, seed %1").arg(seed)))
            << planarCircle(t480, 300, 0.005, seed) << t480 << -1.0 << bad << fitFailures;
    }
    QTest::newRow("noiseless planar circle") << planarCircle(t480, 300, 0.0, 1) << t480 << -1.0 << bad
                                             << fitFailures;
    QTest::newRow("3 samples") << samplesets::generate(t480, 3, -1.0, 0.005, 41) << t480 << -1.0 << bad
                               << QList<int>{int(Reason::TooFewSamples)};
    QTest::newRow("10 samples") << samplesets::generate(t480, 10, -1.0, 0.005, 42) << t480 << -1.0 << bad
                                << QList<int>{int(Reason::TooFewSamples)};
    // The limit lies between this row and the next: 49 samples are too few whatever their quality,
    // 50 are graded.
    QTest::newRow("49 samples") << samplesets::generate(t480, 49, -1.0, 0.005, 43) << t480 << -1.0 << bad
                                << QList<int>{int(Reason::TooFewSamples)};
    QTest::newRow("50 samples, too few to cover two thirds")
        << samplesets::generate(t480, 50, -1.0, 0.005, 44) << t480 << 1e-2
        << QList<int>{int(Grade::Acceptable), int(Grade::Good)} << none;
    const samplesets::Truth noisy = samplesets::typicalTruth(480.0);
    // 1000 samples over the whole sphere leave count and coverage out of it, so only the spread
    // may be named.
    QTest::newRow("noise 10%: spread too large") << samplesets::generate(noisy, 1000, -1.0, 0.10, 45) << noisy
                                                << -1.0 << bad << QList<int>{int(Reason::LargeSpread)};
}

void TestCalibration::table() {
    QFETCH(SampleSet, samples);
    QFETCH(samplesets::Truth, truth);
    QFETCH(double, biasTolerance);
    QFETCH(QList<int>, grades);
    QFETCH(QList<int>, reasons);

    const CalibrationResult r = magcal::calibrate(samples);
    const double biasError = (r.bias.cast<double>() - truth.hardIron).norm() / truth.field;
    qInfo("%-40s %-10s reason %d  bias err/F %.2e  coverage %.2f  spread %.4f  bias +-%.2e F  passes %d  "
          "used %d rejected %d",
          QTest::currentDataTag(), magcal::gradeText(r.grade), int(r.reason), biasError, double(r.coverage.fraction),
          double(r.spread), r.biasUncertainty / truth.field, r.fit.passes, r.used, r.rejectedCount);

    QVERIFY2(grades.contains(int(r.grade)), magcal::gradeText(r.grade));
    QVERIFY2(reasons.contains(int(r.reason)), magcal::reasonText(r.reason));
    // A result can be applied exactly when it is not Bad, and a reason is given exactly when it is
    // Bad; callers can test either.
    QCOMPARE(r.applicable(), r.grade != Grade::Bad);
    QCOMPARE(r.reason == Reason::None, r.grade != Grade::Bad);
    // The rows without a tolerance expect Bad, and the checks below need a fit that stands.
    if (biasTolerance < 0) return;

    QVERIFY(r.valid);
    QVERIFY2(biasError <= biasTolerance, qPrintable(QString::number(biasError)));
    QVERIFY(r.fit.converged);
    QVERIFY(r.biasUncertaintyRadii() <= magcal::MAX_BIAS_UNCERTAINTY);
    // Gaussian noise alone: the residual rule rejects next to nothing.
    QVERIFY(r.rejectedCount <= int(samples.size()) / 200);
    // These sets hold no duplicates, so every sample is either used or rejected.
    QCOMPARE(r.used + r.rejectedCount, int(samples.size()));
}

// Two samples multiplied by 100 among 1000: both rejected, the rest fitted as if
// they had never been there.
void TestCalibration::spikes_doNotChangeTheResult() {
    const samplesets::Truth t = samplesets::typicalTruth(480.0);
    const SampleSet clean = samplesets::generate(t, 1000, -1.0, 0.005, 51);
    SampleSet spiked = clean;
    // The whole reading is scaled, offset included, which throws it far outside the cloud.
    for (int i : {137, 702})
        for (float& v : spiked[i]) v *= 100.f;

    const CalibrationResult r = magcal::calibrate(spiked);
    const CalibrationResult c = magcal::calibrate(clean);
    QCOMPARE(r.rejectedCount, 2);
    QVERIFY(r.rejected[137] && r.rejected[702]);
    QCOMPARE(r.used, 998);
    QCOMPARE(r.grade, Grade::Good);
    QVERIFY(r.valid);
    const double biasError = (r.bias.cast<double>() - t.hardIron).norm() / t.field;
    QVERIFY2(biasError <= 1e-3, qPrintable(QString::number(biasError)));
    // Close, not equal: the clean set still has the two good readings that the spikes replaced,
    // 1000 samples against 998. The limit is 0.048 raw units.
    QVERIFY((r.bias - c.bias).norm() < 1e-4f * 480.f);
    QVERIFY((r.U - c.U).norm() < 1e-4f * c.U.norm());

    // A spike close to the cloud (x 1.5) is caught by its residual instead.
    SampleSet near = clean;
    for (float& v : near[400]) v *= 1.5f;
    const CalibrationResult n = magcal::calibrate(near);
    QVERIFY(n.rejected[400]);
    QVERIFY(n.rejectedCount <= 3);
    QCOMPARE(n.grade, Grade::Good);
}

void TestCalibration::correction_pointsTrue_data() {
    QTest::addColumn<samplesets::Truth>("truth");
    Eigen::Matrix3d mild;
    // Symmetric, so it stretches along slanted axes without a rotation of its own.
    mild << 1.0, 0.2, 0.1, 0.2, 1.0, 0.0, 0.1, 0.0, 1.0;
    QTest::newRow("off-diagonal 0.2 / 0.1") << withSoftIron(mild);
    const Eigen::Matrix3d turn =
        Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
    // turn D turn^T keeps the matrix symmetric and only swings its axes, by 0.7 rad or about 40
    // degrees, away from the sensor's.
    QTest::newRow("1:0.3, rotated") << withSoftIron(turn * Eigen::Vector3d(1.0, 0.3, 0.6).asDiagonal() * turn.transpose());
    QTest::newRow("the simulated device's default") << samplesets::typicalTruth(480.0);
}

// What is sent may stretch but must not turn: the rotation left in M C^-1 against
// the true symmetric correction C is at most 0.3 degrees, and the corrected field
// of every true direction keeps its direction and has magnitude 1 within 1 %.
void TestCalibration::correction_pointsTrue() {
    QFETCH(samplesets::Truth, truth);
    const CalibrationResult r = magcal::calibrate(samplesets::generate(truth, 1000, -1.0, 0.005, 71));
    QCOMPARE(r.grade, Grade::Good);
    const Eigen::Matrix3d m = r.U.cast<double>();
    const Eigen::Matrix3d c = trueCorrection(truth);
    // A perfect fit makes this product the identity. rotationDegrees drops what is left of the
    // stretch and keeps the turn.
    const double turned = rotationDegrees(m * c.inverse());
    QVERIFY2(turned <= 0.3, qPrintable(QString("turned by %1 degrees").arg(turned)));
    double worstAngle = 0.0, worstMagnitude = 0.0;
    for (const Eigen::Vector3d& u : samplesets::spiral(500)) {
        // No noise is added to these directions, so what differs from the wanted vector is the
        // error of the fit alone.
        const Eigen::Vector3d q = m * (truth.raw(u) - r.bias.cast<double>());
        const Eigen::Vector3d want = c * (truth.raw(u) - truth.hardIron);
        worstAngle = std::max(worstAngle, std::acos(std::clamp(q.normalized().dot(want.normalized()), -1.0, 1.0)));
        worstMagnitude = std::max(worstMagnitude, std::abs(q.norm() - 1.0));
    }
    qInfo("turned %.3f deg, worst direction %.3f deg, worst magnitude %.4f", turned, worstAngle * 180 / M_PI,
          worstMagnitude);
    QVERIFY2(worstAngle * 180.0 / M_PI <= 0.5, qPrintable(QString::number(worstAngle * 180.0 / M_PI)));
    QVERIFY2(worstMagnitude <= 0.01, qPrintable(QString::number(worstMagnitude)));
}

void TestCalibration::moderateSpikes_screenedBeforeTheFit_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("radii");  // distance of each spike from the centre
    QTest::addColumn<samplesets::Truth>("truth");
    const samplesets::Truth typical = samplesets::typicalTruth(480.0);
    QTest::newRow("5 at 3 radii") << 5 << 3.0 << typical;
    QTest::newRow("1 at 5 radii") << 1 << 5.0 << typical;
    QTest::newRow("10 at 2 radii") << 10 << 2.0 << typical;
    QTest::newRow("10 at 10 radii") << 10 << 10.0 << typical;
    QTest::newRow("5 at 3 radii, skew 1:0.5:0.2") << 5 << 3.0 << skewTruth(480.0);
    // A spike may also lie inside the ellipsoid: here it sits near the centre, and a screen that
    // only looks for large distances would keep it.
    QTest::newRow("5 at a tenth of a radius") << 5 << 0.1 << typical;
    const Eigen::Matrix3d turn = Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
    QTest::newRow("5 at 3 radii, 1:0.3 rotated")
        << 5 << 3.0 << withSoftIron(turn * Eigen::Vector3d(1.0, 0.3, 0.6).asDiagonal() * turn.transpose());
}

// A handful of spikes among 1000 good samples: each one rejected, the bias within
// 1 % of the radius, and the grade as without them.
void TestCalibration::moderateSpikes_screenedBeforeTheFit() {
    QFETCH(int, count);
    QFETCH(double, radii);
    QFETCH(samplesets::Truth, truth);
    SampleSet s = samplesets::generate(truth, 1000, -1.0, 0.005, 72);
    // Fitted before the spikes overwrite samples in the same set, to give the grade to match.
    const CalibrationResult clean = magcal::calibrate(s);
    const double radius = fittedRadiusOf(truth);
    std::vector<int> at;
    for (int k = 0; k < count; ++k) {
        // Ten spikes reach index 37 + 97 * 9 = 910, so all indices are distinct and inside the
        // 1000 samples.
        const int i = 37 + 97 * k;
        const Eigen::Vector3d dir = Eigen::Vector3d(std::sin(1.3 * k + 0.2), std::cos(2.1 * k), 0.5 - 0.1 * k).normalized();
        // The distance is counted from the true centre, not from the raw origin, in mean radii of
        // the ellipsoid.
        const Eigen::Vector3d p = truth.hardIron + radii * radius * dir;
        s[std::size_t(i)] = {float(p[0]), float(p[1]), float(p[2])};
        at.push_back(i);
    }
    const CalibrationResult r = magcal::calibrate(s);
    const double biasError = (r.bias.cast<double>() - truth.hardIron).norm() / radius;
    qInfo("%s: %s, bias error %.2e of the radius, rejected %d", QTest::currentDataTag(), magcal::gradeText(r.grade),
          biasError, r.rejectedCount);
    QVERIFY(r.valid);
    QCOMPARE(r.grade, clean.grade);
    QVERIFY2(biasError <= 0.01, qPrintable(QString::number(biasError)));
    for (int i : at) QVERIFY2(r.rejected[std::size_t(i)], qPrintable(QString("spike %1 kept").arg(i)));
    // All spikes and at most five good samples: a screen that caught the spikes by cutting deep
    // into the set would fail.
    QVERIFY(r.rejectedCount >= count && r.rejectedCount <= count + 5);
}

void TestCalibration::narrowCap_coverageFromATrueCentre_data() {
    QTest::addColumn<SampleSet>("samples");
    const samplesets::Truth t = samplesets::typicalTruth(480.0);
    for (std::uint32_t seed : {31u, 32u, 33u, 34u})
        QTest::newRow(qPrintable(QString("30 degree cap, seed %1").arg(seed)))
            << samplesets::generate(t, 300, std::cos(M_PI / 6), 0.005, seed);
    QTest::newRow("30 degree cap, noiseless") << samplesets::generate(t, 300, std::cos(M_PI / 6), 0.0, 35);
    QTest::newRow("30 degree cap, skew") << samplesets::generate(skewTruth(480.0), 300, std::cos(M_PI / 6), 0.005, 36);
}

// A 30 degree cap holds about 7 % of the directions. A centre taken from the cap's
// own bounding box would spread it over most of the sphere.
void TestCalibration::narrowCap_coverageFromATrueCentre() {
    QFETCH(SampleSet, samples);
    const CalibrationResult r = magcal::calibrate(samples);
    qInfo("%s: coverage %s%.2f, reason %s", magcal::gradeText(r.grade), r.coverage.known ? "" : "unknown ",
          double(r.coverage.fraction), magcal::reasonText(r).c_str());
    QCOMPARE(r.grade, Grade::Bad);
    // The cap's true share is (1 - 0.866) / 2 = 0.067; the limit leaves room for cells that its
    // edge only cuts. An unknown coverage passes too, as it claims nothing.
    QVERIFY(!r.coverage.known || r.coverage.fraction <= 0.2f);
    if (r.coverage.known) {
        QCOMPARE(r.reason, Reason::LowCoverage);
        QCOMPARE(QString::fromStdString(magcal::reasonText(r)),
                 QStringLiteral("the samples cover only %1 % of directions: turn the device about every axis")
                     .arg(qRound(r.coverage.fraction * 100)));
    }
    QVERIFY(QString::fromStdString(magcal::reasonText(r)).contains("turn the device"));
}

void TestCalibration::repeatedSamples_neverRaiseTheGrade_data() {
    QTest::addColumn<SampleSet>("samples");
    const samplesets::Truth t = samplesets::typicalTruth(480.0);
    QTest::newRow("sphere, 2 % noise") << samplesets::generate(t, 300, -1.0, 0.02, 81);
    QTest::newRow("sphere, 7 % noise") << samplesets::generate(t, 300, -1.0, 0.07, 82);
    QTest::newRow("hemisphere") << samplesets::generate(t, 200, 0.0, 0.01, 83);
    QTest::newRow("60 degree cap") << samplesets::generate(t, 200, 0.5, 0.01, 84);
    QTest::newRow("30 degree cap") << samplesets::generate(t, 300, std::cos(M_PI / 6), 0.005, 85);
    QTest::newRow("12 samples") << samplesets::generate(t, 12, -1.0, 0.005, 86);
    QTest::newRow("planar circle") << planarCircle(t, 100, 0.005, 87);
}

// A device that repeats its last reading ten times: the repeats count once, so
// the result is the one of the readings themselves.
void TestCalibration::repeatedSamples_neverRaiseTheGrade() {
    QFETCH(SampleSet, samples);
    SampleSet repeated;
    // The ten copies stand next to each other, so input i becomes 10 i to 10 i + 9, and i / 10
    // below leads back to it.
    for (const auto& p : samples) repeated.insert(repeated.end(), 10, p);
    const CalibrationResult once = magcal::calibrate(samples);
    const CalibrationResult tenfold = magcal::calibrate(repeated);
    // A larger grade number is a worse grade, so this says that repeats do not improve it; the
    // next line asks for the very same one.
    QVERIFY2(int(tenfold.grade) >= int(once.grade), magcal::gradeText(tenfold.grade));
    QCOMPARE(tenfold.grade, once.grade);
    QCOMPARE(tenfold.reason, once.reason);
    // Nine of each ten are duplicates: 300 readings give 2700.
    QCOMPARE(tenfold.duplicates, 9 * int(samples.size()));
    QCOMPARE(tenfold.used, once.used);
    // Counting repeats as fresh readings would shrink this by about the square root of ten and
    // could lift the grade.
    QCOMPARE(tenfold.biasUncertainty, once.biasUncertainty);
    // The flags keep one entry for each input sample, duplicates included, and a copy gets the
    // flag of its reading.
    QCOMPARE(tenfold.rejected.size(), repeated.size());
    for (std::size_t i = 0; i < repeated.size(); ++i) QCOMPARE(tenfold.rejected[i], once.rejected[i / 10]);
    QCOMPARE(once.duplicates, 0);
}

// A magnet beside the sensor: an offset of 5 radii still fits, and says so.
void TestCalibration::largeOffset_warns() {
    samplesets::Truth far = samplesets::typicalTruth(480.0);
    // The length is about 2470 raw units, 5.1 times the field of 480.
    far.hardIron = Eigen::Vector3d(2400.0, -300.0, 500.0);
    const CalibrationResult r = magcal::calibrate(samplesets::generate(far, 500, -1.0, 0.005, 91));
    QCOMPARE(r.grade, Grade::Good);
    QVERIFY(r.offsetWarning());
    QVERIFY(std::abs(r.offsetRadii - float(far.hardIron.norm() / fittedRadiusOf(far))) < 0.01f);
    const CalibrationResult near = magcal::calibrate(samplesets::generate(samplesets::typicalTruth(480.0), 500, -1.0, 0.005, 92));
    QVERIFY(!near.offsetWarning());
    QVERIFY(std::abs(near.radius / float(fittedRadiusOf(samplesets::typicalTruth(480.0))) - 1.f) < 0.002f);
    // radiusSpread is in raw units. The noise is 0.005 * 480 = 2.4, and anything from half to
    // twice that, 1.2 to 4.8, is accepted.
    QVERIFY(near.radiusSpread > 0.5f * 0.005f * 480.f && near.radiusSpread < 2.f * 0.005f * 480.f);
}

void TestCalibration::fieldChangedHalfWay_namedAndNeverGood_data() {
    QTest::addColumn<double>("move");  // of the field, the hard iron's shift half-way
    QTest::addColumn<bool>("shuffled");
    QTest::addColumn<bool>("changed");
    QTest::newRow("no change") << 0.0 << true << false;
    // Unshuffled halves cover different sides, so their readings differ although the field does
    // not; this must not be named a change.
    QTest::newRow("no change, halves on opposite sides") << 0.0 << false << false;
    QTest::newRow("a motor switched on: 3 %") << 0.03 << true << true;
    QTest::newRow("a bag moved: 8 %") << 0.08 << true << true;
    QTest::newRow("10 %, halves on opposite sides") << 0.10 << false << true;
    QTest::newRow("a magnet moved: 31 %") << 0.31 << true << true;
}

// 300 samples, then 300 more after the hard iron moved: the change is named and
// the result is Bad, whatever the whole fit's spread says.
void TestCalibration::fieldChangedHalfWay_namedAndNeverGood() {
    QFETCH(double, move);
    QFETCH(bool, shuffled);
    QFETCH(bool, changed);
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        const samplesets::Truth before = samplesets::typicalTruth(480.0);
        samplesets::Truth after = before;
        // The vector has length 1 (0.36 + 0.4096 + 0.2304), so move is the size of the shift: 0.03
        // at 480 is 14.4 raw units.
        after.hardIron += Eigen::Vector3d(0.6, -0.64, 0.48) * move * before.field;
        SampleSet s = samplesets::generateZone(before, 300, -1.0, 1.0, 0.01, 700 + seed, shuffled);
        const SampleSet second = samplesets::generateZone(after, 300, -1.0, 1.0, 0.01, 900 + seed, shuffled);
        // Appended, not mixed in: the change falls at the middle of the set, and the halves are
        // told apart by order alone.
        s.insert(s.end(), second.begin(), second.end());
        const CalibrationResult r = magcal::calibrate(s);
        qInfo("%s, seed %u: %s, %s; halves %.1f %% of the radius apart", QTest::currentDataTag(), seed,
              magcal::gradeText(r.grade), magcal::reasonText(r).c_str(), 100.0 * r.halfShiftRadii());
        QCOMPARE(r.reason == Reason::FieldChanged, changed);
        if (!changed) continue;
        QCOMPARE(r.grade, Grade::Bad);
        QVERIFY(r.halvesCompared);
        QVERIFY(QString::fromStdString(magcal::reasonText(r)).contains("collect again away from the change"));
        QVERIFY(std::abs(r.halfShiftRadii() - move * before.field / fittedRadiusOf(before)) < 0.01);
    }
}

// Noise about one reading: no fit stands, so no direction is covered.
void TestCalibration::stillDevice_coversNothing() {
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 2.0);
    SampleSet s;
    // 300 readings are well above the minimum count, so what fails here is the lack of turning,
    // not the number.
    for (int i = 0; i < 300; ++i) s.push_back({float(200 + noise(rng)), float(-50 + noise(rng)), float(-300 + noise(rng))});
    const CalibrationResult r = magcal::calibrate(s);
    QCOMPARE(r.grade, Grade::Bad);
    QVERIFY(!r.coverage.known);
    QCOMPARE(r.coverage.fraction, 0.f);
}

// Half a minute of turning or less (50 to 150 samples), random directions over
// most of the sphere, noise 0.5 to 2 %: the bias uncertainty grows as the count
// falls, so what is graded Good still gives a level heading within 2 degrees.
void TestCalibration::fewSamples_goodMeansATrueHeading() {
    const samplesets::Truth t = samplesets::typicalTruth(480.0);
    int good = 0;
    double worst = 0.0;
    for (std::uint32_t seed = 0; seed < 400; ++seed) {
        std::mt19937 rng(5000 + seed);
        std::normal_distribution<double> gauss(0.0, 1.0);
        // A lowest z of -1 takes the whole sphere and -0.2 takes (1 + 0.2) / 2 = 60 % of it.
        const double zMin = std::uniform_real_distribution<double>(-1.0, -0.2)(rng);
        // seed % 3 gives 0.005, 0.01 and 0.02; since 3 and 101 share no factor, each noise level
        // meets many different counts.
        const double noise = 0.005 * (1 << (seed % 3));
        const int n = 50 + int(seed % 101);
        SampleSet s;
        while (int(s.size()) < n) {
            // Three independent normal values, once normalised, give a uniform direction on the
            // sphere.
            const Eigen::Vector3d u = Eigen::Vector3d(gauss(rng), gauss(rng), gauss(rng)).normalized();
            // Skipped draws do not count, so the set still reaches n samples.
            if (u[2] < zMin) continue;
            const Eigen::Vector3d p = t.raw(u) + noise * t.field * Eigen::Vector3d(gauss(rng), gauss(rng), gauss(rng));
            s.push_back({float(p[0]), float(p[1]), float(p[2])});
        }
        const CalibrationResult r = magcal::calibrate(s);
        if (r.grade != Grade::Good) continue;
        ++good;
        QVERIFY(r.biasUncertaintyRadii() <= magcal::GOOD_BIAS_UNCERTAINTY);
        const double heading = samplesets::worstLevelHeadingError(t, r.bias.cast<double>(), r.U.cast<double>());
        worst = std::max(worst, heading);
        QVERIFY2(heading <= 2.0, qPrintable(QString("%1 samples, noise %2: %3 degrees").arg(n).arg(noise).arg(heading)));
    }
    qInfo("%d of 400 graded Good, worst level heading error %.2f degrees", good, worst);
    // Without this a calibration that graded nothing Good would pass, as the loop would check
    // nothing.
    QVERIFY(good >= 40);
}

void TestCalibration::nonFiniteSample_isBad() {
    SampleSet s = samplesets::generate(samplesets::typicalTruth(480.0), 500, -1.0, 0.005, 61);
    // One bad component in 500 samples refuses the whole set: it is not rejected like a spike.
    s[250][2] = std::numeric_limits<float>::infinity();
    const CalibrationResult r = magcal::calibrate(s);
    QCOMPARE(r.grade, Grade::Bad);
    QCOMPARE(r.reason, Reason::SampleNotFinite);
    QVERIFY(!r.applicable());
}

void TestCalibration::coverage_data() {
    QTest::addColumn<double>("zMin");
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<int>("gapAxisSign");  // expected sign of the gap's z, 0: not checked
    QTest::newRow("whole sphere, 2000 directions") << -1.0 << 2000 << 1.0 << 1.0 << 0;
    // The upper limit lies above one half to leave room for cells that the edge cuts.
    QTest::newRow("upper hemisphere") << 0.0 << 2000 << 0.5 << 0.62 << -1;
    QTest::newRow("30 degree cap") << std::cos(M_PI / 6) << 2000 << 0.05 << 0.1 << -1;
    QTest::newRow("none") << -1.0 << 0 << 0.0 << 0.0 << 0;
}

void TestCalibration::coverage() {
    QFETCH(double, zMin);
    QFETCH(int, n);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(int, gapAxisSign);
    const magcal::Coverage c = magcal::coverageOf(samplesets::spiral(n, zMin));
    QVERIFY2(c.fraction >= low - 1e-6 && c.fraction <= high + 1e-6, qPrintable(QString::number(c.fraction)));
    int uncovered = 0;
    for (bool b : c.covered) uncovered += b ? 0 : 1;
    // Ties the fraction to the flags: it is the covered cells over all cells, with no weighting by
    // the number of hits.
    QCOMPARE(c.fraction, float(magcal::COVERAGE_CELLS - uncovered) / magcal::COVERAGE_CELLS);
    if (gapAxisSign != 0) {
        QCOMPARE(c.largestGapCells, uncovered);  // one connected gap
        // The gap must point away from the covered side: with the top covered, its z must be below
        // -0.9.
        QVERIFY(c.largestGap[2] * gapAxisSign > 0.9);
    }
}

// Equal areas: a dense even spread of directions puts the same share in each cell;
// every cell centre falls in its own cell; neighbourhood is symmetric.
void TestCalibration::cells_equalAreaAndConsistent() {
    const magcal::SphereCells& cells = magcal::SphereCells::instance();
    QCOMPARE(cells.count(), magcal::COVERAGE_CELLS);
    std::vector<int> hits(cells.count(), 0);
    const int n = 200000;
    for (const Eigen::Vector3d& u : samplesets::spiral(n)) ++hits[cells.cellOf(u)];
    for (int i = 0; i < cells.count(); ++i) {
        QVERIFY2(std::abs(hits[i] - n / cells.count()) < 0.01 * n / cells.count(),
                 qPrintable(QString("cell %1: %2").arg(i).arg(hits[i])));
        QCOMPARE(cells.cellOf(cells.centre(i)), i);
        QVERIFY(cells.neighbours(i).size() >= 3);
        for (int nb : cells.neighbours(i)) {
            const auto& back = cells.neighbours(nb);
            QVERIFY(std::find(back.begin(), back.end(), i) != back.end());
        }
    }
    // Neither has a direction, so cellOf returns -1; a caller must check for it before using the
    // result as an index.
    QCOMPARE(cells.cellOf(Eigen::Vector3d::Zero()), -1);
    QCOMPARE(cells.cellOf(Eigen::Vector3d(std::nan(""), 0, 0)), -1);
}

QTEST_APPLESS_MAIN(TestCalibration)
#include "test_calibration.moc"
