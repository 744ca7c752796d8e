// The ellipsoid fit, the symmetric correction and the quality metrics as pure
// functions: exact cases, limits of the iteration, accuracy against the truth
// over raw scales from 0.05 to 30000, and against an independent algebraic
// least-squares fit on every coverage, with the bias uncertainty it reports.

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/Eigenvalues>

#include "calibration/calibration_result.h"
#include "calibration/ellipsoid_fit.h"
#include "calibration/fit_validity.h"
#include "calibration/quality_metrics.h"
#include "testsupport/reference_fit.h"
#include "testsupport/sample_sets.h"

using magcal::SampleSet;
using Eigen::Matrix3f;
using Eigen::Vector3f;

// A value in a test table column travels through QVariant between addColumn and QFETCH, so its
// type has to be known to Qt's metatype system.
Q_DECLARE_METATYPE(SampleSet)
Q_DECLARE_METATYPE(Eigen::Vector3d)

namespace {

// Frobenius norm of the difference over that of the expected matrix. Dividing makes one tolerance
// mean the same for entries near 1 and for entries near 1e-9, as at raw scales of tens of
// thousands. The expected matrix must not be zero.
float relativeError(const Matrix3f& got, const Matrix3f& want) {
    return (got - want).norm() / want.norm();
}

// Corrected magnitudes |U (p - c)| in float, as the dialog computes them.
void magnitudes(const SampleSet& s, const Vector3f& c, const Matrix3f& U, float& lo, float& hi) {
    // Starting from the two infinities lets the first sample set both ends. An empty set leaves lo
    // at +infinity and hi at -infinity, and a NaN magnitude loses both comparisons below, so it
    // changes neither end.
    lo = std::numeric_limits<float>::infinity();
    hi = -lo;
    for (const auto& p : s) {
        const float m = (U * (Vector3f(p[0], p[1], p[2]) - c)).norm();
        lo = std::min(lo, m);
        hi = std::max(hi, m);
    }
}

// Samples of an ellipsoid with semi-axes semi along x, y and z about m. The six axis ends come
// first, so the bounding box of the set is exactly that of the ellipsoid: semi 2 and centre 1 in x
// give the ends 3 and -1, whose half range is 2 and midpoint 1.
SampleSet onAxisAlignedEllipsoid(Vector3f semi, Vector3f m) {
    SampleSet s;
    for (int k = 0; k < 3; ++k) {
        for (float sign : {1.f, -1.f}) {
            std::array<float, 3> p{m[0], m[1], m[2]};
            p[k] += sign * semi[k];
            s.push_back(p);
        }
    }
    // Scaling each component of a unit direction by its semi-axis keeps the point on the surface,
    // since the sum of (x / semi)^2 is then the squared length of u, which is 1.
    for (const Eigen::Vector3d& u : samplesets::spiral(60)) {
        s.push_back({m[0] + semi[0] * static_cast<float>(u[0]), m[1] + semi[1] * static_cast<float>(u[1]),
                     m[2] + semi[2] * static_cast<float>(u[2])});
    }
    return s;
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row, so the two names must stay in step. A failed
// QVERIFY or QCOMPARE returns from the slot at once and skips the checks after it.
class TestFit : public QObject {
    Q_OBJECT
private slots:
    void initialGuess_data();
    void initialGuess();
    void axisAlignedEllipsoid_data();
    void axisAlignedEllipsoid();
    void sphere_data();
    void sphere();
    void emptySet_returnsTheClampedBoxStart();
    void singleSample_stillAnswers();
    void passLimit_data();
    void passLimit();
    void correction_data();
    void correction();
    void accuracy_data();
    void accuracy();
    void geometricResidual_derivatives_data();
    void geometricResidual_derivatives();
    void againstAlgebraic_everyCoverage_data();
    void againstAlgebraic_everyCoverage();
    void biasUncertainty_coversTheTrueError_data();
    void biasUncertainty_coversTheTrueError();
    void scaleInvariance_data();
    void scaleInvariance();
    void qualityMetrics_data();
    void qualityMetrics();
};

void TestFit::initialGuess_data() {
    QTest::addColumn<SampleSet>("samples");
    QTest::addColumn<Vector3f>("centre");
    QTest::addColumn<Vector3f>("diagonal");

    // The expected diagonal is 1 / 0.001^2 as float arithmetic rounds it, so with no extent at all
    // each half range counts as 0.001.
    QTest::newRow("empty: box from the 1e9 starts, every axis clamped")
        << SampleSet{} << Vector3f(0, 0, 0) << Vector3f(999999.875f, 999999.875f, 999999.875f);
    // The floor is a thousandth of the largest half range (2 here): 1 / 0.002^2.
    QTest::newRow("constant x clamps that axis only")
        << SampleSet{{5.f, -2.f, 1.f}, {5.f, 2.f, 3.f}, {5.f, 0.f, -1.f}} << Vector3f(5, 0, 1)
        << Vector3f(1.f / (0.002f * 0.002f), 0.25f, 0.25f);
    // Two opposite corners are enough to set the box: every half range is 0.5, hence 1 / 0.5^2 = 4
    // on the diagonal.
    QTest::newRow("box of a unit cube about (1,2,3)")
        << SampleSet{{0.5f, 1.5f, 2.5f}, {1.5f, 2.5f, 3.5f}} << Vector3f(1, 2, 3) << Vector3f(4, 4, 4);
    // The largest half range in this row is 0.002, so the floor for the flat z axis is 0.002 *
    // 0.001 = 2e-6.
    const float floorTiny = 0.002f * 1e-3f;
    QTest::newRow("a tiny cloud: the floor follows it, not 0.001")
        << SampleSet{{0.f, 0.f, 0.f}, {0.004f, 0.004f, 0.f}} << Vector3f(0.002f, 0.002f, 0)
        << Vector3f(1.f / (0.002f * 0.002f), 1.f / (0.002f * 0.002f), 1.f / (floorTiny * floorTiny));
    // The floor here is 5e-8, far below the half ranges. An absolute floor of 0.001 would have
    // turned the expected 4e8 into 1e6.
    QTest::newRow("half ranges 5e-5: none raised")
        << SampleSet{{-5e-5f, 0.f, 1e-4f}, {5e-5f, 1e-4f, 0.f}} << Vector3f(0, 5e-5f, 5e-5f)
        << Vector3f(1.f / (5e-5f * 5e-5f), 1.f / (5e-5f * 5e-5f), 1.f / (5e-5f * 5e-5f));
}

void TestFit::initialGuess() {
    QFETCH(SampleSet, samples);
    QFETCH(Vector3f, centre);
    QFETCH(Vector3f, diagonal);
    // No row expects (7, 7, 7), so a centre the function failed to write cannot pass.
    Vector3f c(7, 7, 7);
    const Matrix3f A = magcal::initialGuess(samples, c);
    // Eigen vectors compare with exact equality here, while the float comparisons of the diagonal
    // below allow Qt's small relative tolerance.
    QCOMPARE(c, centre);
    for (int k = 0; k < 3; ++k) QCOMPARE(A(k, k), diagonal[k]);
    // With a precision of 0 every off-diagonal entry has to be exactly zero.
    QVERIFY(A.isDiagonal(0.f));
}

void TestFit::axisAlignedEllipsoid_data() {
    QTest::addColumn<Vector3f>("semi");
    QTest::addColumn<Vector3f>("centre");
    QTest::newRow("unit sphere at the origin") << Vector3f(1, 1, 1) << Vector3f(0, 0, 0);
    QTest::newRow("ellipsoid 2,3,4 about (1,-1,0.5)") << Vector3f(2, 3, 4) << Vector3f(1, -1, 0.5f);
    QTest::newRow("raw counts 420,510,470 about (120,-45,30)")
        << Vector3f(420, 510, 470) << Vector3f(120, -45, 30);
    QTest::newRow("flat 0.05,0.2,0.08 about (0.01,0.3,-0.2)")
        << Vector3f(0.05f, 0.2f, 0.08f) << Vector3f(0.01f, 0.3f, -0.2f);
    QTest::newRow("nanotesla 30000,26000,33000 about (6000,-2500,1500)")
        << Vector3f(30000, 26000, 33000) << Vector3f(6000, -2500, 1500);
}

// With the six extreme points in the set the box start is already the answer.
void TestFit::axisAlignedEllipsoid() {
    QFETCH(Vector3f, semi);
    QFETCH(Vector3f, centre);
    const SampleSet s = onAxisAlignedEllipsoid(semi, centre);
    Vector3f c;
    magcal::FitStats stats;
    const Matrix3f A = magcal::fitEllipsoidGN(s, c, &stats);
    // The surface is d^T A d = 1, so an axis-aligned ellipsoid has 1 / semi^2 on the diagonal:
    // semi-axes 2, 3, 4 give 0.25, 0.111 and 0.0625.
    const Matrix3f want = semi.cwiseInverse().cwiseAbs2().asDiagonal();
    QVERIFY2((c - centre).norm() < 1e-5f * semi.maxCoeff(), qPrintable(QString::number((c - centre).norm())));
    QVERIFY2(relativeError(A, want) < 1e-5f, qPrintable(QString::number(relativeError(A, want))));
    // A precision of 0 demands exact symmetry, not just closeness.
    QVERIFY(A.isApprox(A.transpose(), 0.f));
    // Strictly below the limit: the iteration has to stop by itself and not because its passes ran
    // out.
    QVERIFY(stats.passes < magcal::MAX_GN_PASSES);
}

void TestFit::sphere_data() {
    QTest::addColumn<float>("radius");
    QTest::addColumn<Vector3f>("centre");
    QTest::newRow("R 1 at the origin") << 1.f << Vector3f(0, 0, 0);
    QTest::newRow("R 0.05 about (0.02,-0.01,0.03)") << 0.05f << Vector3f(0.02f, -0.01f, 0.03f);
    QTest::newRow("R 480 about (120,-45,30)") << 480.f << Vector3f(120, -45, 30);
    QTest::newRow("R 30000 about (9000,-3000,1800)") << 30000.f << Vector3f(9000, -3000, 1800);
}

// Unlike the axis-aligned sets, these samples do not include the axis ends on purpose, so the box
// of the samples need not match the sphere and the fit has to find the radius and centre from the
// surface points.
void TestFit::sphere() {
    QFETCH(float, radius);
    QFETCH(Vector3f, centre);
    SampleSet s;
    for (const Eigen::Vector3d& u : samplesets::spiral(200)) {
        const Vector3f p = centre + radius * u.cast<float>();
        s.push_back({p[0], p[1], p[2]});
    }
    Vector3f c;
    const Matrix3f A = magcal::fitEllipsoidGN(s, c);
    // For radius 480 the diagonal is 1 / 480^2, about 4.3e-6, which is why the matrix is judged by
    // relative error.
    const Matrix3f want = Matrix3f::Identity() / (radius * radius);
    QVERIFY(relativeError(A, want) < 1e-4f);
    QVERIFY((c - centre).norm() < 1e-5f * radius);
    float lo, hi;
    // The correction is symmetric, as the correction test checks, so the transpose leaves its
    // values as they are. Corrected samples of a sphere must land on the unit sphere, so the
    // smallest and largest magnitudes both lie within 1e-4 of 1.
    magnitudes(s, c, magcal::deriveCorrection(A).transpose(), lo, hi);
    QVERIFY2(lo > 1.f - 1e-4f && hi < 1.f + 1e-4f, qPrintable(QString("%1 .. %2").arg(lo).arg(hi)));
}

// Too few samples to determine nine parameters: the box start, no iteration.
void TestFit::emptySet_returnsTheClampedBoxStart() {
    // A start other than the expected zero shows that the fit overwrites the centre even when
    // there is nothing to fit.
    Vector3f c(3, 4, 5);
    magcal::FitStats stats;
    const Matrix3f A = magcal::fitEllipsoidGN({}, c, &stats);
    QCOMPARE(c, Vector3f(0, 0, 0));
    // This compares whole matrices exactly, so the expected value has to be the rounded float
    // 999999.875 and not 1e6.
    QCOMPARE(A, Matrix3f(Vector3f::Constant(999999.875f).asDiagonal()));
    QCOMPARE(stats.passes, 0);
    QVERIFY(!stats.converged);
}

// One point has a box of zero size: the centre is the point itself and all half ranges take the
// same 0.001 as in the empty set. The matrix is about 1e6 times the identity, and its root still
// has to be finite.
void TestFit::singleSample_stillAnswers() {
    Vector3f c;
    magcal::FitStats stats;
    const Matrix3f A = magcal::fitEllipsoidGN({{3.f, -4.f, 5.f}}, c, &stats);
    QVERIFY(A.allFinite());
    QCOMPARE(c, Vector3f(3, -4, 5));
    QCOMPARE(A, Matrix3f(Vector3f::Constant(999999.875f).asDiagonal()));
    const Matrix3f L = magcal::deriveCorrection(A);
    QVERIFY(L.allFinite());
}

void TestFit::passLimit_data() {
    QTest::addColumn<SampleSet>("samples");
    QTest::addColumn<bool>("converges");

    SampleSet withNan = samplesets::generate(samplesets::typicalTruth(480), 40);
    // One NaN among 40 samples is enough to spoil sums taken over the whole set.
    withNan[7][1] = std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("a NaN sample: no step is ever taken") << withNan << false;
    QTest::newRow("an ellipsoid: converges") << samplesets::generate(samplesets::typicalTruth(480), 100)
                                             << true;
    QTest::newRow("a noisy hemisphere: converges")
        << samplesets::generate(samplesets::typicalTruth(480), 300, 0.0, 0.02, 4) << true;
}

void TestFit::passLimit() {
    QFETCH(SampleSet, samples);
    QFETCH(bool, converges);
    Vector3f c;
    magcal::FitStats stats;
    const Matrix3f A = magcal::fitEllipsoidGN(samples, c, &stats);
    QCOMPARE(stats.converged, converges);
    // This holds for every row, converged or not. For the NaN row nothing is asked of the matrix
    // or the centre, only that the fit ends and does not claim convergence.
    QVERIFY(stats.passes <= magcal::MAX_GN_PASSES);
    if (converges) {
        QVERIFY(stats.lastStepNorm < magcal::GN_STEP_TOLERANCE);
        QVERIFY(A.allFinite() && c.allFinite());
    }
}

void TestFit::correction_data() {
    QTest::addColumn<Matrix3f>("A");
    QTest::addColumn<bool>("definite");

    // Receives the centre of the fit used to build the first row. Only the matrix goes into the
    // table.
    Vector3f c;
    QTest::newRow("fitted skewed ellipsoid")
        << magcal::fitEllipsoidGN(samplesets::generate(samplesets::typicalTruth(480), 100), c) << true;
    Matrix3f general;
    general << 4, 1, 0.5f, 1, 3, -0.2f, 0.5f, -0.2f, 2;
    QTest::newRow("general positive definite") << general << true;
    Matrix3f lopsided = general;
    lopsided(0, 1) = 0;  // the root is taken of the symmetrised matrix
    // The average of 0 and 2 is 1, the entry of the general matrix, so the symmetrised input
    // equals the row above. Reading a single triangle would see 0 or 2 instead.
    lopsided(1, 0) = 2;
    QTest::newRow("asymmetric input is symmetrised") << lopsided << true;
    Matrix3f tiny;
    // Diagonal entries of 2e-9 to 4e-9 belong to semi-axes of roughly 16000 to 22000 raw units.
    tiny << 4e-9f, 1e-9f, 0, 1e-9f, 3e-9f, 0, 0, 0, 2e-9f;
    QTest::newRow("raw scale of thousands") << tiny << true;
    QTest::newRow("slightly indefinite: zero row, finite")
        << Matrix3f(Vector3f(1, 1, -5e-7f).asDiagonal()) << false;
}

// The correction is the symmetric positive-definite root: S = S^T, S S = A, so
// |S d|^2 = d^T A d, and S turns no vector by more than its stretch requires
// (S d . d > 0 for every d).
void TestFit::correction() {
    QFETCH(Matrix3f, A);
    QFETCH(bool, definite);
    // The reference for the root is the symmetrised input. The products below are formed in double
    // so that the rounding of the check itself does not count against the float result.
    const Eigen::Matrix3d M = (0.5f * (A + A.transpose())).cast<double>();

    const Matrix3f S = magcal::deriveCorrection(A);
    QVERIFY(S.allFinite());
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) QCOMPARE(S(i, j), S(j, i));
    // The eigenvalue -5e-7 has no real root. It must become 0 rather than NaN, while the two
    // eigenvalues of 1 keep their root 1. The product check below is not applied to this row.
    if (!definite) {
        QCOMPARE(S(2, 2), 0.f);
        QCOMPARE(S(0, 0), 1.f);
        return;
    }
    const Eigen::Matrix3d s = S.cast<double>();
    QVERIFY2((s * s - M).norm() <= 1e-5 * M.norm(), qPrintable(QString::number((s * s - M).norm() / M.norm())));
    // S S = A alone would also accept a root with some eigenvalues negated, such as -S. Requiring
    // u . S u > 0 over a spread of directions tells the positive root from those.
    for (const Eigen::Vector3d& u : samplesets::spiral(20)) QVERIFY(u.dot(s * u) > 0.0);
}

void TestFit::accuracy_data() {
    QTest::addColumn<double>("field");
    QTest::addColumn<double>("zMin");
    QTest::addColumn<double>("noise");
    // Twenty rows: five field strengths, each as full sphere and upper half, each without noise
    // and with noise of 1 %.
    for (double field : {0.05, 1.0, 480.0, 5000.0, 30000.0}) {
        for (double zMin : {-1.0, 0.0}) {
            for (double noise : {0.0, 0.01}) {
                const QByteArray name = QByteArray("F ") + QByteArray::number(field) +
                                        (zMin < 0 ? " sphere" : " hemisphere") +
                                        (noise > 0 ? " noise 1%" : " noiseless");
                QTest::newRow(name.constData()) << field << zMin << noise;
            }
        }
    }
}

// Float fit against the double reference on the same samples. Noiseless sets must
// come out on the unit sphere to 1e-4 at every scale; noisy ones must agree with
// the reference to well below the noise.
void TestFit::accuracy() {
    QFETCH(double, field);
    QFETCH(double, zMin);
    QFETCH(double, noise);
    const samplesets::Truth truth = samplesets::typicalTruth(field);
    const SampleSet s = samplesets::generate(truth, 150, zMin, noise, 11);

    Vector3f c;
    magcal::FitStats stats;
    const Matrix3f A = magcal::fitEllipsoidGN(s, c, &stats);
    const Matrix3f U = magcal::deriveCorrection(A).transpose();
    // The local variable std does not get in the way of std::abs below, because a name in front of
    // :: is looked up only among namespaces and types.
    float avg, std;
    magcal::qualityMetrics(s, c, U, avg, std);

    const reffit::Result ref = reffit::algebraic(s);
    // Both bias errors are shares of the field, so one limit serves every scale. The checks below
    // measure the float fit against the truth the samples were generated from; the algebraic error
    // is printed beside it for comparison.
    const double biasError = (c.cast<double>() - truth.hardIron).norm() / field;
    const double refBiasError = (ref.centre - truth.hardIron).norm() / field;
    qInfo("%-28s passes %2d  bias err/F %.2e (algebraic %.2e)  spread %.2e  avg %.6f", QTest::currentDataTag(),
          stats.passes, biasError, refBiasError, double(std), double(avg));

    QVERIFY(A.allFinite());
    QVERIFY(stats.converged);
    if (noise == 0.0) {
        QVERIFY2(std < 1e-4f, qPrintable(QString::number(std)));
        QVERIFY(biasError < 1e-4);
        QVERIFY(std::abs(avg - 1.f) < 1e-4f);
    } else {
        // At 1 % noise the centre may be off by up to 5 % of the field, and the spread has to lie
        // between 0.005 and 0.015. A spread near zero would fail too, as it would mean the noise
        // had vanished from the metric.
        QVERIFY(biasError < 5 * noise);
        // The spread is the noise, as a share of the radius (about 1 / 1.0).
        QVERIFY2(std > 0.5f * float(noise) && std < 1.5f * float(noise), qPrintable(QString::number(std)));
    }
}

namespace {

// Range of the z component of the unit directions. The height z is the sine of the latitude, so
// -0.5 to 0.5 is the band within 30 degrees of the equator, and 0.5 to 1 is the cap within 60
// degrees of the pole.
struct Zone {
    double zMin, zMax;
};

// Nearest-rank quantile of a copy, so the caller's order is kept. For 60 values the median is
// index 29.5 + 0.5 = 30 and the 90th percentile is index 53 (53.1 + 0.5, truncated). The vector
// must not be empty, since size() - 1 would wrap, and must hold no NaN, which would break the sort
// order.
double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * double(v.size() - 1) + 0.5))];
}

// Symmetric root in double, giving the true matrix and the algebraic fit the same form as
// deriveCorrection gives the float fit. It needs eigenvalues of at least 0; a negative one yields
// NaN, and the comparisons that use it then fail.
Eigen::Matrix3d root(const Eigen::Matrix3d& A) { return Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(A).operatorSqrt(); }

// Shared table of four coverages times the given noise levels. The tests that use it fetch the
// columns by these names. Noise is a fraction of the field in the data and a percentage in the row
// name, so 0.005 reads as 0.5 %.
void addCoverageRows(const QList<double>& noises) {
    QTest::addColumn<double>("zMin");
    QTest::addColumn<double>("zMax");
    QTest::addColumn<double>("noise");
    const struct {
        const char* name;
        Zone zone;
    } zones[] = {{"full sphere", {-1.0, 1.0}}, {"hemisphere", {0.0, 1.0}}, {"band of +-30 degrees", {-0.5, 0.5}},
                 {"60 degree cap", {0.5, 1.0}}};
    for (const auto& z : zones)
        for (double noise : noises)
            QTest::newRow(qPrintable(QString("%1, noise %2 %").arg(z.name).arg(noise * 100)))
                << z.zone.zMin << z.zone.zMax << noise;
}

}  // namespace

void TestFit::geometricResidual_derivatives_data() {
    QTest::addColumn<Eigen::Vector3d>("d");
    QTest::newRow("on the surface") << Eigen::Vector3d(0.9, 0.1, -0.2);
    QTest::newRow("outside") << Eigen::Vector3d(1.3, -0.4, 0.5);
    QTest::newRow("inside, off every axis") << Eigen::Vector3d(-0.2, 0.3, 0.25);
}

// The residual is the distance to the surface to first order (a sphere of radius
// 2: |d| - 2 exactly at first order), and its derivatives are those of central
// differences, so the iteration and the covariance see the true slope.
void TestFit::geometricResidual_derivatives() {
    QFETCH(Eigen::Vector3d, d);
    Eigen::Matrix3d A;
    A << 1.2, 0.1, -0.05, 0.1, 0.9, 0.02, -0.05, 0.02, 1.1;
    // Nine parameters: first the upper triangle of A in the order 00, 01, 02, 11, 12, 22, then the
    // three components of the centre.
    Eigen::Matrix<double, 1, 9> row;
    magcal::geometricResidual(A, d, &row);
    // Any centre would do, because the residual depends only on p - c. It is needed so that the
    // last three parameters can be moved while the sample p stays fixed.
    const Eigen::Vector3d c(0.1, -0.2, 0.05);
    const Eigen::Vector3d p = d + c;
    for (int k = 0; k < 9; ++k) {
        const double h = 1e-6;
        // Residual with parameter k moved by s and all others held.
        auto at = [&](double s) {
            Eigen::Matrix3d a = A;
            Eigen::Vector3d centre = c;
            const int i[6] = {0, 0, 0, 1, 1, 2}, j[6] = {0, 1, 2, 1, 2, 2};
            if (k < 6) {
                a(i[k], j[k]) += s;
                // An off-diagonal parameter stands for both mirrored entries. Moving only one
                // would break the symmetry of A and give a slope half as large.
                if (i[k] != j[k]) a(j[k], i[k]) += s;
            } else {
                centre[k - 6] += s;
            }
            return magcal::geometricResidual(a, p - centre);
        };
        // With h = 1e-6 the truncation error is of order h^2 and the rounding error around 1e-10,
        // both well below the tolerance of 1e-6.
        const double numeric = (at(h) - at(-h)) / (2 * h);
        QVERIFY2(std::abs(row[k] - numeric) < 1e-6 * (1.0 + std::abs(numeric)),
                 qPrintable(QString("parameter %1: %2 against %3").arg(k).arg(row[k]).arg(numeric)));
    }
    // (1, 2, 2) has length 3 and is rescaled to length 2, the radius that A = I / 4 describes.
    // Stretched by 1.001 it lies at 2.002, so the expected distance is 0.002.
    const Eigen::Vector3d onSphere = Eigen::Vector3d(1, 2, 2).normalized() * 2.0;
    QVERIFY(std::abs(magcal::geometricResidual(Eigen::Matrix3d::Identity() / 4.0, onSphere * 1.001) - 0.002) < 1e-5);
}

void TestFit::againstAlgebraic_everyCoverage_data() { addCoverageRows({0.005, 0.01, 0.02}); }

// 60 synthetic collections of 1000 samples in each coverage, the directions in
// no order: the bias and the correction are as close to the truth as the plain
// algebraic least-squares fit's, at the median and the 90th percentile. Where
// the noise alone limits both, they differ by the sampling of 60 cases (up to
// about 10 % either way, hence the slack); where the algebraic residual's own
// bias shows (a cap at 2 % noise), the geometric fit is twice as close.
void TestFit::againstAlgebraic_everyCoverage() {
    QFETCH(double, zMin);
    QFETCH(double, zMax);
    QFETCH(double, noise);
    const samplesets::Truth truth = samplesets::typicalTruth(480.0);
    const Eigen::Matrix3d trueU = root(truth.A());
    std::vector<double> bias, refBias, matrix, refMatrix, heading, refHeading;
    for (std::uint32_t seed = 0; seed < 60; ++seed) {
        // Fixed seeds, 1000 to 1059, and both fits see the same samples, so the two error lists
        // differ by the method and not by the draw.
        const SampleSet s = samplesets::generateZone(truth, 1000, zMin, zMax, noise, 1000 + seed, true);
        Vector3f c;
        const Matrix3f A = magcal::fitEllipsoidGN(s, c);
        const reffit::Result ref = reffit::algebraic(s);
        const Eigen::Matrix3d U = magcal::deriveCorrection(A).cast<double>();
        const Eigen::Matrix3d refU = root(ref.A);
        bias.push_back((c.cast<double>() - truth.hardIron).norm() / truth.field);
        refBias.push_back((ref.centre - truth.hardIron).norm() / truth.field);
        matrix.push_back((U - trueU).norm() / trueU.norm());
        refMatrix.push_back((refU - trueU).norm() / trueU.norm());
        // The heading errors go to the log line below; the checks use the bias and the matrix.
        heading.push_back(samplesets::worstLevelHeadingError(truth, c.cast<double>(), U));
        refHeading.push_back(samplesets::worstLevelHeadingError(truth, ref.centre, refU));
    }
    qInfo("%-36s bias %% of F median %.3f (algebraic %.3f), 90th %.3f (%.3f); matrix median %.4f (%.4f); "
          "level heading median %.2f (%.2f) deg",
          QTest::currentDataTag(), 100 * quantile(bias, 0.5), 100 * quantile(refBias, 0.5), 100 * quantile(bias, 0.9),
          100 * quantile(refBias, 0.9), quantile(matrix, 0.5), quantile(refMatrix, 0.5), quantile(heading, 0.5),
          quantile(refHeading, 0.5));
    for (double q : {0.5, 0.9}) {
        QVERIFY2(quantile(bias, q) <= 1.15 * quantile(refBias, q), qPrintable(QString("bias at %1").arg(q)));
        QVERIFY2(quantile(matrix, q) <= 1.15 * quantile(refMatrix, q), qPrintable(QString("matrix at %1").arg(q)));
    }
    // Exact comparison of doubles works because the values come unchanged from the literals in the
    // coverage table. If a literal there changes, this block and the last check have to change
    // with it, or they silently stop running.
    if (zMin == 0.5 && noise == 0.02) {
        // A limit of 0.6 rather than 0.5 leaves some room around the factor of two.
        QVERIFY(quantile(bias, 0.5) <= 0.6 * quantile(refBias, 0.5));
        QVERIFY(quantile(matrix, 0.5) <= 0.6 * quantile(refMatrix, 0.5));
    }
    // One side at 2 % noise: the algebraic residual alone left the bias 5 % of
    // the field off at the median.
    if (zMin == 0.0 && noise == 0.02) QVERIFY(quantile(bias, 0.5) < 0.01);
}

void TestFit::biasUncertainty_coversTheTrueError_data() { addCoverageRows({0.005, 0.02}); }

// The 95 % radius the whole calibration reports holds the true centre in at
// least 90 % of 100 synthetic collections of every coverage, with few samples
// and many.
void TestFit::biasUncertainty_coversTheTrueError() {
    QFETCH(double, zMin);
    QFETCH(double, zMax);
    QFETCH(double, noise);
    const samplesets::Truth truth = samplesets::typicalTruth(480.0);
    for (int n : {100, 1000}) {
        int known = 0, covered = 0;
        for (std::uint32_t seed = 0; seed < 100; ++seed) {
            const magcal::CalibrationResult r =
                magcal::calibrate(samplesets::generateZone(truth, n, zMin, zMax, noise, 3000 + seed, true));
            // A collection without a finite radius makes no claim that could be tested, so it
            // counts neither for nor against the coverage.
            if (!std::isfinite(r.biasUncertainty)) continue;
            ++known;
            if ((r.bias.cast<double>() - truth.hardIron).norm() <= r.biasUncertainty) ++covered;
        }
        qInfo("%-36s %4d samples: the 95 %% radius held the true centre in %d of %d", QTest::currentDataTag(), n,
              covered, known);
        // Without this floor a calibration that hardly ever reports a radius could pass on a
        // handful of cases. With 90 known the next check needs at least 81 covered.
        QVERIFY(known >= 90);
        QVERIFY2(covered >= 0.9 * known, qPrintable(QString("%1 of %2").arg(covered).arg(known)));
    }
}

void TestFit::scaleInvariance_data() {
    QTest::addColumn<double>("factor");
    QTest::newRow("x 1/16") << 1.0 / 16;
    QTest::newRow("x 0.05") << 0.05;
    QTest::newRow("x 10") << 10.0;
    QTest::newRow("x 62.5 (480 -> 30000)") << 62.5;
}

// The same geometry in other raw units gives the same calibration: a scale-bound
// regulariser left the centre a quarter of the field off at 30000 on this set.
void TestFit::scaleInvariance() {
    QFETCH(double, factor);
    const samplesets::Truth unitTruth = samplesets::typicalTruth(480.0);
    samplesets::Truth scaled = unitTruth;
    // The field and the hard-iron offset are multiplied together and the rest of the truth is
    // kept, so only the unit changes. The same count, zMin and seed below then give matching
    // samples.
    scaled.field *= factor;
    scaled.hardIron *= factor;
    const SampleSet a = samplesets::generate(unitTruth, 150, 0.0, 0.0, 3);
    const SampleSet b = samplesets::generate(scaled, 150, 0.0, 0.0, 3);

    Vector3f ca, cb;
    const Matrix3f Aa = magcal::fitEllipsoidGN(a, ca);
    const Matrix3f Ab = magcal::fitEllipsoidGN(b, cb);
    const float f = static_cast<float>(factor);
    // Lengths grow with the factor and A shrinks with its square, so the centre is divided by f
    // and the matrix multiplied by f^2 before comparing. With factor 10 an entry of 4e-6 becomes
    // 4e-8, and times 100 it is 4e-6 again.
    QVERIFY2((cb / f - ca).norm() < 1e-5f * 480.f, qPrintable(QString::number((cb / f - ca).norm())));
    QVERIFY(relativeError(Ab * (f * f), Aa) < 1e-4f);
}

void TestFit::qualityMetrics_data() {
    QTest::addColumn<SampleSet>("samples");
    QTest::addColumn<float>("avg");
    QTest::addColumn<float>("std");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("empty: NaN, NaN") << SampleSet{} << nan << nan;
    QTest::newRow("one sample: its magnitude, spread 0") << SampleSet{{3.f, 4.f, 0.f}} << 5.f << 0.f;
    // The mean is 2 and the squared deviations are 1 and 1; divided by the count 2 the variance is
    // 1. Dividing by n - 1 would give a spread of 1.414.
    QTest::newRow("magnitudes 1 and 3: population spread 1") << SampleSet{{1.f, 0.f, 0.f}, {0.f, -3.f, 0.f}}
                                                             << 2.f << 1.f;
    // The squares 0.01, 0.04 and 0.09 are added in a different order for each sample, so the
    // magnitudes may differ in the last bit. A variance rounded to just below zero would turn the
    // root into NaN.
    QTest::newRow("identical magnitudes: rounding gives no negative variance")
        << SampleSet{{0.1f, 0.2f, 0.3f}, {0.3f, 0.1f, 0.2f}, {0.2f, 0.3f, 0.1f}}
        << std::sqrt(0.14f) << 0.f;
    QTest::newRow("a NaN sample: NaN spread, not 0")
        << SampleSet{{1.f, 0.f, 0.f}, {nan, 0.f, 0.f}} << nan << nan;
}

void TestFit::qualityMetrics() {
    QFETCH(SampleSet, samples);
    QFETCH(float, avg);
    QFETCH(float, std);
    // Neither a magnitude nor a spread can be -1, so an output left unwritten fails in every row.
    float gotAvg = -1, gotStd = -1;
    // A zero centre and the identity as correction make the corrected magnitudes the plain lengths
    // of the samples.
    magcal::qualityMetrics(samples, Vector3f::Zero(), Matrix3f::Identity(), gotAvg, gotStd);
    if (std::isnan(avg)) {
        QVERIFY(std::isnan(gotAvg));
    } else {
        QVERIFY(qFuzzyCompare(gotAvg, avg));
    }
    if (std::isnan(std)) {
        QVERIFY(std::isnan(gotStd));
        // Every ordered comparison with NaN is false, so a grade chosen by thresholds could fall
        // on either side. An undefined spread has to end up as the worst grade.
        QCOMPARE(magcal::gradeFor(gotStd), magcal::Grade::Bad);
    } else {
        // Qt's float comparison is relative and leaves no slack around 0, so the rows with spread
        // 0 need exactly 0.
        QCOMPARE(gotStd, std);
    }
}

// Runs the tests without creating an application object, which is enough as long as no test needs
// an event loop or timers. The moc output has to be included after the class, since it needs the
// full definition.
QTEST_APPLESS_MAIN(TestFit)
#include "test_fit.moc"
