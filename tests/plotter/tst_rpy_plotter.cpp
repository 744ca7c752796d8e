// The plot: angle conversion, unwrapping, range, grid, the window of time, pause
// with zoom and pan, the histories of every measurement, legend and export, read
// back from the plot's own scene items.

#include "views/rpy_plotter.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QGraphicsPathItem>
#include <QHash>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QImage>
#include <QLineF>
#include <QPainterPath>
#include <QTest>
#include <QTranslator>

#include <cmath>
#include <limits>

namespace {

using Sample = std::array<float, 3>;
using Samples = std::vector<Sample>;
using M = RpyPlotter::Measurement;

// Samples 10 ms apart unless told otherwise, on the plot's own clock.
struct Plot {
    QGraphicsView view;
    RpyPlotter plotter;
    double now = 100.0;
    double interval = 0.01;
    Plot() {
        view.resize(800, 300);
        plotter.setClock([this] { return now += interval; });
        plotter.attach(&view);
    }
    void add(const Samples& samples) {
        for (const Sample& s : samples)
            plotter.addRPY(s[0], s[1], s[2]);
    }
    // Waits for the coalesced rebuild of paths and fit.
    bool settle() {
        return QTest::qWaitFor([this] { return !plotter.redrawPending(); }, 2000);
    }
    float newest(RpyPlotter::Angle a) const { return plotter.values(a).back(); }
    // The plot's rectangle in viewport pixels.
    QRectF shown() const { return view.mapFromScene(plotter.frameItem()->rect()).boundingRect(); }
};

// Counts paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        // The base implementation returns false, so the paint event is counted and still reaches
        // the widget. Returning true would swallow it and the plot would never be drawn.
        return QObject::eventFilter(o, e);
    }
};

// Straight segments of a path built from moveTo/lineTo pairs.
std::vector<QLineF> segments(const QPainterPath& path) {
    std::vector<QLineF> lines;
    // Looks at neighbouring elements, so a path with fewer than two elements gives an empty list.
    // Only a lineTo directly after a moveTo counts: a polyline of moveTo, lineTo, lineTo yields
    // just its first segment. That suits the grid, whose lines are separate, but not the curves,
    // which the tests read element by element.
    for (int i = 0; i + 1 < path.elementCount(); ++i) {
        const QPainterPath::Element a = path.elementAt(i);
        const QPainterPath::Element b = path.elementAt(i + 1);
        if (a.isMoveTo() && b.isLineTo())
            lines.emplace_back(a.x, a.y, b.x, b.y);
    }
    return lines;
}

// y of every horizontal line, in path order; x of every vertical one.
QList<double> horizontalLines(const QPainterPath& path) {
    QList<double> ys;
    // The exact comparison of doubles is intended: both ends of a grid line must carry the same y.
    // The order of the result matters too, because the tests compare whole lists, so the grid has
    // to add its lines from the lowest value upwards.
    for (const QLineF& l : segments(path))
        if (l.y1() == l.y2())
            ys << l.y1();
    return ys;
}

QList<double> verticalLines(const QPainterPath& path) {
    QList<double> xs;
    for (const QLineF& l : segments(path))
        if (l.x1() == l.x2())
            xs << l.x1();
    return xs;
}

// Builds the legend text expected for an angle, for example "7.0" followed by the degree sign. The
// sign is appended as a QChar because fromLatin1 is given only the plain digits.
QString degrees(const char* number) { return QString::fromLatin1(number) + QChar(0x00B0); }

// Serves two purposes: as an input it is a sample value that cannot be drawn, and in the expected
// columns of the quaternion table it marks an angle that is not to be compared.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Answers every "RpyPlotter" text with a marked copy, as a loaded catalog would.
class MarkingTranslator : public QTranslator {
public:
    // A QTranslator with no catalog loaded reports itself empty, and installTranslator does not
    // announce an empty translator with a LanguageChange event. Without this override the legend
    // would not be told to fetch its names again.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (qstrcmp(context, "RpyPlotter") == 0)
            return QStringLiteral("T-") + QString::fromUtf8(source);
        // A null string means "no translation here", so Qt goes on to other translators and
        // finally to the source text. Texts outside the plotter's context therefore stay as they
        // are.
        return QString();
    }
};

bool isNiceStep(double step) {
    const double decade = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double m = step / decade;
    return std::fabs(m - 1) < 1e-6 || std::fabs(m - 2) < 1e-6 || std::fabs(m - 5) < 1e-6;
}

// The next smaller step of 1, 2 or 5 times a power of ten.
double smallerNiceStep(double step) {
    const double decade = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double m = std::round(step / decade);
    return m == 1 ? 0.5 * decade : m == 2 ? decade : 2 * decade;
}

}  // namespace

// Needed before addColumn and QFETCH can carry these types through QVariant. The declarations have
// to stand at global scope, outside the anonymous namespace, and ahead of the first table that
// uses them.
Q_DECLARE_METATYPE(Samples)
Q_DECLARE_METATYPE(Sample)

class TestRpyPlotter : public QObject {
    Q_OBJECT
private slots:
    void measurement_curvesLegendAndAxisInItsUnit_data();
    void measurement_curvesLegendAndAxisInItsUnit();
    void measurement_eachKeepsItsHistory();
    void addQuaternion_convertsToDegrees_data();
    void addQuaternion_convertsToDegrees();
    void addQuaternion_allZero_dropped();

    void addRPY_unwrapsAgainstNewest_data();
    void addRPY_unwrapsAgainstNewest();
    void legend_wrapsAnglesAsTheDeviceReports_data();
    void legend_wrapsAnglesAsTheDeviceReports();

    void range_followsLargestValueInView_data();
    void range_followsLargestValueInView();

    void grid_valueLinesAtReadableSteps_data();
    void grid_valueLinesAtReadableSteps();
    void grid_timeLinesBackFromNewest_data();
    void grid_timeLinesBackFromNewest();

    void window_newestAtTheRightEdge_data();
    void window_newestAtTheRightEdge();
    void window_badLengthsIgnored();
    void curve_nonFiniteValue_leavesGap();
    void clear_emptiesEveryHistoryButKeepsRange();
    void legend_initial_readsZero();
    void legend_names_followLanguageChange();
    void legend_aboveTheData_data();
    void legend_aboveTheData();
    void resize_refits();

    void pause_freezesWhileSamplesContinue();
    void paused_wheelZoomsDragPansDoubleClickResumes();
    void export_csvIsTheVisibleSamples();
    void copy_putsThePlotOnTheClipboard();

    void burst_valuesAtOnce_pathsOncePerFrame();
    void stillDevice_paintsOnlyWhatShows_data();
    void stillDevice_paintsOnlyWhatShows();
    void trajectory_rendersThreeCurves();
};

void TestRpyPlotter::addQuaternion_convertsToDegrees_data() {
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<float>("z");
    QTest::addColumn<float>("w");
    QTest::addColumn<float>("roll");
    QTest::addColumn<float>("pitch");
    QTest::addColumn<float>("yaw");

    // As a float this lies just below the square root of one half, so the rows using it keep the
    // sine of the pitch just under 1. The literal 0.7071068f further down is the next float above
    // it and pushes the sine over 1.
    const float h = float(std::sqrt(0.5));
    QTest::newRow("identity") << 0.f << 0.f << 0.f << 1.f << 0.f << 0.f << 0.f;
    QTest::newRow("identity scaled by 2") << 0.f << 0.f << 0.f << 2.f << 0.f << 0.f << 0.f;
    QTest::newRow("90 about X") << h << 0.f << 0.f << h << 90.f << 0.f << 0.f;
    QTest::newRow("90 about Z") << 0.f << 0.f << h << h << 0.f << 0.f << 90.f;
    QTest::newRow("-90 about Z, unnormalised") << 0.f << 0.f << -3.f << 3.f << 0.f << 0.f << -90.f;
    // A quaternion holds half the angle, so 30 degrees needs the sine and cosine of 15, which is
    // pi / 12. The factor 0.5 shortens the quaternion to half length, which must not change the
    // angles, just as the lengths above 1 in the other rows must not.
    QTest::newRow("30 about X, unnormalised") << float(0.5 * std::sin(M_PI / 12)) << 0.f << 0.f
                                              << float(0.5 * std::cos(M_PI / 12)) << 30.f << 0.f
                                              << 0.f;
    // At +-90 pitch roll and yaw are not determined; only pitch is checked there.
    // 0.7071068 squared rounds above one half, so s lands just above 1.
    QTest::newRow("90 about Y") << 0.f << h << 0.f << h << kNaN << 90.f << kNaN;
    QTest::newRow("+90 pitch, s rounds above 1") << 0.f << 0.7071068f << 0.f << 0.7071068f << kNaN
                                                 << 90.f << kNaN;
    QTest::newRow("-90 pitch, s rounds below -1") << 0.f << -0.7071068f << 0.f << 0.7071068f
                                                  << kNaN << -90.f << kNaN;
}

void TestRpyPlotter::addQuaternion_convertsToDegrees() {
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(float, z);
    QFETCH(float, w);
    QFETCH(float, roll);
    QFETCH(float, pitch);
    QFETCH(float, yaw);

    Plot p;
    p.plotter.addQuaternion(x, y, z, w);
    QCOMPARE(p.plotter.sampleCount(), 1);
    const float got[3] = {p.newest(RpyPlotter::Roll), p.newest(RpyPlotter::Pitch), p.newest(RpyPlotter::Yaw)};
    const float want[3] = {roll, pitch, yaw};
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(std::isfinite(got[i]), qPrintable(QString("angle %1 is %2").arg(i).arg(got[i])));
        if (!std::isnan(want[i]))
            QVERIFY2(std::fabs(got[i] - want[i]) < 0.05f,
                     qPrintable(QString("angle %1: %2, expected %3").arg(i).arg(got[i]).arg(want[i])));
    }
    QCOMPARE(p.plotter.legendValue(RpyPlotter::Pitch),
             QString::asprintf("%.1f", double(got[1])) + QChar(0x00B0));
}

void TestRpyPlotter::addQuaternion_allZero_dropped() {
    Plot p;
    p.plotter.addRPY(5, 6, 7);
    p.plotter.addQuaternion(0, 0, 0, 0);
    QCOMPARE(p.plotter.sampleCount(), 1);
    QCOMPARE(p.plotter.legendValue(RpyPlotter::Yaw), degrees("7.0"));
    // Negative zeros are zeros too.
    p.plotter.addQuaternion(-0.0f, 0, -0.0f, 0);
    QCOMPARE(p.plotter.sampleCount(), 1);
}

// Pins down the rule at its edges: a step of 180 or more loses a turn, one of -180 or less gains a
// turn, and anything between is stored as given. From 179 to -179 the step is -358, so 360 is
// added and 181 is stored.
void TestRpyPlotter::addRPY_unwrapsAgainstNewest_data() {
    QTest::addColumn<float>("reference");
    QTest::addColumn<float>("value");
    QTest::addColumn<float>("stored");

    QTest::newRow("small step stays") << 10.f << 20.f << 20.f;
    QTest::newRow("179 to -179 continues") << 179.f << -179.f << 181.f;
    QTest::newRow("-179 to 179 continues") << -179.f << 179.f << -181.f;
    QTest::newRow("difference exactly +180 gives new - 360") << 0.f << 180.f << -180.f;
    QTest::newRow("difference exactly -180 gives new + 360") << 0.f << -180.f << 180.f;
    QTest::newRow("difference 179 stays") << 0.f << 179.f << 179.f;
    QTest::newRow("-90 to 90 is exactly 180") << -90.f << 90.f << -270.f;
}

// The curve keeps turning past +-180 instead of jumping by a turn.
void TestRpyPlotter::addRPY_unwrapsAgainstNewest() {
    QFETCH(float, reference);
    QFETCH(float, value);
    QFETCH(float, stored);

    Plot p;
    p.plotter.addRPY(0, 0, reference);  // stored unchanged: within 180 of the empty plot's 0
    QCOMPARE(p.newest(RpyPlotter::Yaw), reference);
    p.plotter.addRPY(value, value, value);
    // Roll and pitch see the reference 0, yaw the reference above.
    QCOMPARE(p.newest(RpyPlotter::Yaw), stored);
    const float fromZero = std::fabs(value) < 180.f ? value : (value > 0 ? value - 360 : value + 360);
    QCOMPARE(p.newest(RpyPlotter::Roll), fromZero);
}

void TestRpyPlotter::legend_wrapsAnglesAsTheDeviceReports_data() {
    QTest::addColumn<float>("step");  // degrees of yaw a sample
    QTest::addColumn<int>("samples");
    QTest::addColumn<float>("curve");
    QTest::addColumn<QString>("legend");
    QTest::newRow("across +180") << 2.0f << 92 << 182.0f << degrees("-178.0");
    QTest::newRow("across -180") << -2.0f << 92 << -182.0f << degrees("178.0");
    QTest::newRow("three turns") << 50.0f << 20 << 950.0f << degrees("-130.0");
    QTest::newRow("a whole turn") << 40.0f << 10 << 360.0f << degrees("0.0");
    QTest::newRow("half a turn back") << -45.0f << 5 << -180.0f << degrees("-180.0");
}

// The device reports within +-180 and so do the values beside the plot: the legend
// as well, however far the curve has turned.
void TestRpyPlotter::legend_wrapsAnglesAsTheDeviceReports() {
    QFETCH(float, step);
    QFETCH(int, samples);
    QFETCH(float, curve);
    QFETCH(QString, legend);
    Plot p;
    for (int i = 0; i < samples; ++i)
        p.plotter.addRPY(0, 0, std::remainder(step * float(i), 360.0f));
    QCOMPARE(p.newest(RpyPlotter::Yaw), curve);
    QCOMPARE(p.plotter.legendValue(RpyPlotter::Yaw), legend);
    QVERIFY(p.settle());
    QCOMPARE(p.plotter.legendValue(RpyPlotter::Yaw), legend);
}

void TestRpyPlotter::range_followsLargestValueInView_data() {
    QTest::addColumn<Samples>("samples");
    QTest::addColumn<float>("limit");

    QTest::newRow("no samples") << Samples{} << 10.0f;
    QTest::newRow("zeros: never below 11") << Samples{{0, 0, 0}} << 11.0f;
    QTest::newRow("small angles: never below 11") << Samples{{1, -2, 3}} << 11.0f;
    QTest::newRow("largest is a negative pitch") << Samples{{50, -100, 20}, {1, 1, 1}} << 110.0f;
    QTest::newRow("NaN never the maximum") << Samples{{kNaN, 30, 0}} << 33.0f;
    QTest::newRow("only NaN: as before") << Samples{{kNaN, kNaN, kNaN}} << 10.0f;
    // 12 s of samples 1 s apart: the 100 of the first second is out of the window.
    Samples scrolledOut{{100, 0, 0}};
    for (int i = 0; i < 12; ++i)
        scrolledOut.push_back({0, 20, 0});
    QTest::newRow("large value out of the window") << scrolledOut << 22.0f;
    QTest::newRow("unwrapped yaw counts") << Samples{{0, 0, 179}, {0, 0, -179}} << 199.1f;
}

void TestRpyPlotter::range_followsLargestValueInView() {
    QFETCH(Samples, samples);
    QFETCH(float, limit);

    Plot p;
    p.interval = 1.0;
    p.add(samples);
    QVERIFY(p.settle());
    QCOMPARE(p.plotter.yMinimum(), -limit);
    QCOMPARE(p.plotter.yMaximum(), limit);
    const QRectF frame = p.plotter.frameItem()->rect();
    QCOMPARE(frame.top(), double(-limit));
    QCOMPARE(frame.height(), 2.0 * double(limit));
    QCOMPARE(frame.width(), 10.0);
}

void TestRpyPlotter::grid_valueLinesAtReadableSteps_data() {
    QTest::addColumn<int>("measurement");
    QTest::addColumn<float>("largest");
    QTest::addColumn<int>("height");
    QTest::newRow("empty, 300 px") << int(M::Angles) << 0.0f << 300;
    QTest::newRow("+-110, 300 px") << int(M::Angles) << 100.0f << 300;
    QTest::newRow("up to 180, 300 px") << int(M::Angles) << 180.0f << 300;
    QTest::newRow("up to 180, 700 px") << int(M::Angles) << 180.0f << 700;
    QTest::newRow("rates, 150 px") << int(M::AngularRate) << 0.3f << 150;
    QTest::newRow("field, 400 px") << int(M::MagneticField) << 480.0f << 400;
}

// Lines at steps of 1, 2 or 5 times a power of ten, the finest that keeps them 40
// pixels apart; every other one (zero among them) is a major line, and each has
// its number.
void TestRpyPlotter::grid_valueLinesAtReadableSteps() {
    QFETCH(int, measurement);
    QFETCH(float, largest);
    QFETCH(int, height);
    Plot p;
    p.view.resize(800, height);
    p.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.view));
    p.plotter.setMeasurement(M(measurement));
    if (largest != 0.0f)
        p.plotter.addValues(measurement, largest, 0, 0);
    QVERIFY(p.settle());
    QTRY_VERIFY(!p.plotter.redrawPending() && std::fabs(p.shown().bottom() - (p.view.viewport()->height() - 4)) < 2);
    const QList<double> major = horizontalLines(p.plotter.majorGridItem()->path());
    const QList<double> minor = horizontalLines(p.plotter.minorGridItem()->path());
    QList<double> all = major + minor;
    std::sort(all.begin(), all.end());
    QVERIFY2(all.size() >= 3, qPrintable(QString::number(all.size())));
    const double step = all[1] - all[0];
    QVERIFY2(isNiceStep(step), qPrintable(QString::number(step)));
    for (int i = 1; i < all.size(); ++i)
        QVERIFY(std::fabs(all[i] - all[i - 1] - step) < 1e-9 * step * all.size());
    const double pixelsPerUnit = p.shown().height() / (double(p.plotter.yMaximum()) - double(p.plotter.yMinimum()));
    QVERIFY2(step * pixelsPerUnit >= 39.5, qPrintable(QString("%1 px").arg(step * pixelsPerUnit)));
    QVERIFY2(smallerNiceStep(step) * pixelsPerUnit < 40.0, qPrintable(QString("%1 px").arg(step * pixelsPerUnit)));
    QVERIFY(all.front() >= p.plotter.yMinimum() && all.front() - step < p.plotter.yMinimum());
    QVERIFY(all.back() <= p.plotter.yMaximum() && all.back() + step > p.plotter.yMaximum());
    QVERIFY(major.contains(0.0));
    for (double y : major)
        QVERIFY(std::fabs(std::remainder(y / step, 2.0)) < 1e-6);
    QCOMPARE(int(p.plotter.valueAxisLabels().size()), int(all.size()));
}

void TestRpyPlotter::grid_timeLinesBackFromNewest_data() {
    QTest::addColumn<double>("window");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("10 s in 800 px") << 10.0 << 800
                                    << QStringList{"-10 s", "-9 s", "-8 s", "-7 s", "-6 s", "-5 s", "-4 s", "-3 s",
                                                   "-2 s", "-1 s", "0 s"};
    QTest::newRow("10 s in 400 px") << 10.0 << 400 << QStringList{"-10 s", "-8 s", "-6 s", "-4 s", "-2 s", "0 s"};
    QTest::newRow("5 s in 400 px") << 5.0 << 400 << QStringList{"-5 s", "-4 s", "-3 s", "-2 s", "-1 s", "0 s"};
    QTest::newRow("60 s in 400 px") << 60.0 << 400
                                    << QStringList{"-60 s", "-50 s", "-40 s", "-30 s", "-20 s", "-10 s", "0 s"};
    QTest::newRow("5 s in 700 px") << 5.0 << 700
                                    << QStringList{"-5.0 s", "-4.5 s", "-4.0 s", "-3.5 s", "-3.0 s", "-2.5 s",
                                                   "-2.0 s", "-1.5 s", "-1.0 s", "-0.5 s", "0.0 s"};
}

// Vertical lines stand at whole steps back from the newest sample, so they stay
// where they are while the curves move under them, and are far enough apart for
// their numbers.
void TestRpyPlotter::grid_timeLinesBackFromNewest() {
    QFETCH(double, window);
    QFETCH(int, width);
    QFETCH(QStringList, labels);
    Plot p;
    p.view.resize(width, 300);
    p.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.view));
    p.plotter.setWindowSeconds(window);
    for (int i = 0; i < 7000; ++i)
        p.plotter.addRPY(0, 0, 0);
    QVERIFY(p.settle());
    QTRY_VERIFY(!p.plotter.redrawPending() && std::fabs(p.shown().right() - (width - 4)) < 2);
    QStringList texts;
    for (const AxisLabel& l : p.plotter.timeAxisLabels())
        texts << l.text;
    QCOMPARE(texts, labels);
    const double newest = p.plotter.times().back();
    const double step = window / (labels.size() - 1);
    for (std::size_t i = 0; i < p.plotter.timeAxisLabels().size(); ++i) {
        const double at = p.plotter.timeAxisLabels()[i].at;
        QVERIFY(std::fabs(p.plotter.secondsAt(at) - (newest - window + double(i) * step)) < 1e-6);
    }
    QList<double> all = verticalLines(p.plotter.majorGridItem()->path()) + verticalLines(p.plotter.minorGridItem()->path());
    QCOMPARE(all.size(), labels.size());
    QVERIFY(step * p.shown().width() / window >= 40.0);
}

void TestRpyPlotter::window_newestAtTheRightEdge_data() {
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("seconds");  // of samples
    QTest::addColumn<double>("window");
    QTest::newRow("10 Hz, first sample") << 10.0 << 0.1 << 10.0;
    QTest::newRow("10 Hz, 3 s in 10") << 10.0 << 3.0 << 10.0;
    QTest::newRow("10 Hz, 70 s in 60") << 10.0 << 70.0 << 60.0;
    QTest::newRow("1000 Hz, 3 s in 10") << 1000.0 << 3.0 << 10.0;
    QTest::newRow("1000 Hz, 15 s in 5") << 1000.0 << 15.0 << 5.0;
    QTest::newRow("1000 Hz, 65 s in 60") << 1000.0 << 65.0 << 60.0;
}

// From the first sample on, at any rate, the newest sample is at the right edge
// and the window spans the chosen seconds; the curve starts at the first sample
// in view.
void TestRpyPlotter::window_newestAtTheRightEdge() {
    QFETCH(double, rate);
    QFETCH(double, seconds);
    QFETCH(double, window);
    Plot p;
    p.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.view));
    p.plotter.setWindowSeconds(window);
    p.interval = 1.0 / rate;
    const int n = int(std::lround(seconds * rate));
    for (int i = 0; i < n; ++i)
        p.plotter.addRPY(float(i % 50), 0, 0);
    QVERIFY(p.settle());
    const double newest = p.plotter.times().back();
    const QRectF frame = p.plotter.frameItem()->rect();
    QCOMPARE(p.plotter.secondsAt(frame.right()), newest);
    QVERIFY(std::fabs(frame.width() - window) < 1e-9);
    QCOMPARE(p.plotter.shownTo(), newest);
    // On the screen too: the newest sample at the plot's right pixel.
    const QPointF right = p.view.mapFromScene(QPointF(p.plotter.sceneX(newest), 0));
    QVERIFY2(std::fabs(right.x() - p.shown().right()) <= 1.0, qPrintable(QString::number(right.x())));
    const QPainterPath roll = p.plotter.curvePath(RpyPlotter::Roll);
    QVERIFY(roll.elementCount() > 0);
    QCOMPARE(p.plotter.secondsAt(roll.elementAt(roll.elementCount() - 1).x), newest);
    const double first = p.plotter.secondsAt(roll.elementAt(0).x);
    const double oldestInView = std::max(p.plotter.times().front(), newest - window);
    // A sample before it, or with more samples than pixels, a column or two.
    const double slack = std::max(1.5 / rate, 2.0 * window / p.shown().width());
    QVERIFY2(first <= oldestInView && first > oldestInView - slack,
             qPrintable(QString("%1 against %2").arg(first, 0, 'f', 4).arg(oldestInView, 0, 'f', 4)));
    // Everything that came is still held, up to the longest window.
    QVERIFY(p.plotter.times().back() - p.plotter.times().front() >= std::min(seconds - 1.5 / rate, 60.0));
}

void TestRpyPlotter::window_badLengthsIgnored() {
    Plot p;
    QCOMPARE(p.plotter.windowSeconds(), 10.0);
    for (double bad : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        p.plotter.setWindowSeconds(bad);
    QCOMPARE(p.plotter.windowSeconds(), 10.0);
    p.plotter.setWindowSeconds(30.0);
    QCOMPARE(p.plotter.windowSeconds(), 30.0);
    p.plotter.setWindowSeconds(600.0);  // more than is held
    QCOMPARE(p.plotter.windowSeconds(), PlotHistory::kKeepSeconds);
}

void TestRpyPlotter::curve_nonFiniteValue_leavesGap() {
    Plot p;
    p.add({{1, 0, 0}, {2, 0, 0}, {kNaN, 0, 0}, {4, 0, 0}, {5, 0, 0}});
    QVERIFY(p.settle());
    const QPainterPath roll = p.plotter.curvePath(RpyPlotter::Roll);
    QCOMPARE(roll.elementCount(), 4);
    QVERIFY(roll.elementAt(0).isMoveTo());
    QVERIFY(roll.elementAt(2).isMoveTo());
    // Nothing to unwrap against after a NaN: the value stays.
    const std::vector<double> t = p.plotter.times();
    QCOMPARE(QPointF(roll.elementAt(2)), QPointF(p.plotter.sceneX(t[3]), 4));
    QCOMPARE(QPointF(roll.elementAt(3)), QPointF(p.plotter.sceneX(t[4]), 5));
    QCOMPARE(p.plotter.curvePath(RpyPlotter::Pitch).elementCount(), 5);
}

// A fresh connection: every measurement starts again, the range stays until
// samples come.
void TestRpyPlotter::clear_emptiesEveryHistoryButKeepsRange() {
    Plot p;
    p.add({{100, 0, 0}, {90, 0, 0}});
    p.plotter.addValues(int(M::Pressure), 1000, 0, 0);
    p.plotter.setPaused(true);
    p.plotter.clear();
    QVERIFY(!p.plotter.redrawPending());  // rebuilt at once
    QVERIFY(!p.plotter.paused());
    QCOMPARE(p.plotter.sampleCount(), 0);
    QCOMPARE(p.plotter.sampleCount(M::Pressure), 0);
    for (auto angle : {RpyPlotter::Roll, RpyPlotter::Pitch, RpyPlotter::Yaw})
        QVERIFY(p.plotter.curvePath(angle).isEmpty());
    QCOMPARE(p.plotter.yMaximum(), 110.0f);
    QCOMPARE(p.plotter.frameItem()->rect().top(), -110.0);

    // Unwrapping starts again from 0, and the range follows the new sample.
    p.plotter.addRPY(-179, 0, 0);
    QCOMPARE(p.newest(RpyPlotter::Roll), -179.0f);
    QCOMPARE(p.plotter.yMaximum(), 1.1f * 179.0f);
}

void TestRpyPlotter::legend_initial_readsZero() {
    Plot p;
    for (auto angle : {RpyPlotter::Roll, RpyPlotter::Pitch, RpyPlotter::Yaw}) {
        QCOMPARE(p.plotter.legendValue(angle), degrees("0.0"));
        QVERIFY(p.plotter.curvePath(angle).isEmpty());
    }
    QCOMPARE(p.plotter.legendName(RpyPlotter::Roll), QString("Roll:"));
    QCOMPARE(p.plotter.legendName(RpyPlotter::Pitch), QString("Pitch:"));
    QCOMPARE(p.plotter.legendName(RpyPlotter::Yaw), QString("Yaw:"));
    QCOMPARE(p.view.scene(), p.plotter.scene());
}

void TestRpyPlotter::legend_names_followLanguageChange() {
    Plot p;
    p.view.show();
    MarkingTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    QTRY_COMPARE(p.plotter.legendName(RpyPlotter::Pitch), QString("T-Pitch:"));
    QCOMPARE(p.plotter.legendName(RpyPlotter::Roll), QString("T-Roll:"));
    QCOMPARE(p.plotter.legendName(RpyPlotter::Yaw), QString("T-Yaw:"));
    QCOMPARE(p.plotter.copyAction()->text(), QString("T-Copy"));
    QCoreApplication::removeTranslator(&translator);
    QTRY_COMPARE(p.plotter.legendName(RpyPlotter::Pitch), QString("Pitch:"));
}

void TestRpyPlotter::legend_aboveTheData_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("longNames");
    QTest::addColumn<bool>("oneRow");
    QTest::newRow("800 px") << 800 << false << true;
    QTest::newRow("800 px, long names") << 800 << true << false;
    QTest::newRow("260 px") << 260 << false << false;
}

// The legend sits in a band above the plot, on more rows when the view is too
// narrow, so no curve runs under it; each value right of its name.
void TestRpyPlotter::legend_aboveTheData() {
    QFETCH(int, width);
    QFETCH(bool, longNames);
    QFETCH(bool, oneRow);
    class LongNames : public QTranslator {
    public:
        bool isEmpty() const override { return false; }
        QString translate(const char* context, const char* source, const char*, int) const override {
            if (qstrcmp(context, "RpyPlotter") == 0 && QByteArray(source).size() < 8)
                return QString::fromUtf8(source) + QStringLiteral(" with a long translation");
            return QString();
        }
    } translator;
    auto textItem = [](const QGraphicsScene* scene, const QString& text) {
        for (QGraphicsItem* item : scene->items())
            if (auto* t = dynamic_cast<QGraphicsSimpleTextItem*>(item); t && t->text() == text)
                return static_cast<const QGraphicsSimpleTextItem*>(t);
        return static_cast<const QGraphicsSimpleTextItem*>(nullptr);
    };
    Plot p;
    p.view.resize(width, 300);
    p.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.view));
    if (longNames) {
        QVERIFY(QCoreApplication::installTranslator(&translator));
        QTRY_VERIFY(p.plotter.legendName(RpyPlotter::Pitch).endsWith("translation:"));
    }
    p.plotter.addRPY(-150, 80, 120);
    QVERIFY(p.settle());
    QTRY_VERIFY(!p.plotter.redrawPending());
    const QRectF plot = p.shown();
    QList<qreal> rows;
    for (auto angle : {RpyPlotter::Roll, RpyPlotter::Pitch, RpyPlotter::Yaw}) {
        const QGraphicsSimpleTextItem* name = textItem(p.plotter.scene(), p.plotter.legendName(angle));
        const QGraphicsSimpleTextItem* value = textItem(p.plotter.scene(), p.plotter.legendValue(angle));
        QVERIFY(name && value);
        // They keep their pixel size: placed by the device transform, not the scene's.
        const QRectF n = name->deviceTransform(p.view.viewportTransform()).mapRect(name->boundingRect());
        const QRectF v = value->deviceTransform(p.view.viewportTransform()).mapRect(value->boundingRect());
        QVERIFY2(n.bottom() <= plot.top() + 1 && v.bottom() <= plot.top() + 1,
                 qPrintable(QString("legend to %1, plot from %2").arg(v.bottom()).arg(plot.top())));
        QVERIFY(v.left() >= n.right());
        QVERIFY2(v.left() >= 0 && v.right() <= width, qPrintable(QString::number(v.right())));
        if (!rows.contains(n.top()))
            rows << n.top();
    }
    QCOMPARE(rows.size() == 1, oneRow);
    if (longNames)
        QCoreApplication::removeTranslator(&translator);
}

// No sample needed: the resize alone fits the plot to the new size.
void TestRpyPlotter::resize_refits() {
    Plot p;
    p.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.view));
    p.plotter.addRPY(1, 2, 3);
    QVERIFY(p.settle());
    const QTransform fitted = p.view.transform();
    const quint64 rebuilds = p.plotter.rebuilds();
    p.view.resize(400, 500);
    QTRY_VERIFY(p.view.transform() != fitted);
    QVERIFY(p.settle());
    QVERIFY(p.plotter.rebuilds() > rebuilds);
    const QRectF shown = p.shown();
    const QSize viewport = p.view.viewport()->size();
    QVERIFY2(std::abs(shown.left() - 4) <= 1 && std::abs(shown.right() - (viewport.width() - 4)) <= 1 &&
                 std::abs(shown.bottom() - (viewport.height() - 4)) <= 1 && shown.top() > 10 && shown.top() < 60,
             qPrintable(QString("%1,%2 %3 x %4").arg(shown.left()).arg(shown.top()).arg(shown.width()).arg(shown.height())));
}

// Paused, the picture stays while samples keep coming; resumed, it jumps to the
// newest.
void TestRpyPlotter::pause_freezesWhileSamplesContinue() {
    Plot p;
    p.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.view));
    QSignalSpy paused(&p.plotter, &RpyPlotter::pausedChanged);
    for (int i = 0; i < 300; ++i)
        p.plotter.addRPY(10, 20, 30);
    QVERIFY(p.settle());
    p.plotter.setPaused(true);
    QVERIFY(p.plotter.paused());
    QCOMPARE(paused.count(), 1);
    QVERIFY(p.settle());
    const QPainterPath before = p.plotter.curvePath(RpyPlotter::Roll);
    const QRectF frame = p.plotter.frameItem()->rect();
    const quint64 rebuilds = p.plotter.rebuilds();
    PaintCounter counter;
    p.view.viewport()->installEventFilter(&counter);
    // Samples over several frames, each of which a live plot would draw.
    for (int batch = 0; batch < 10; ++batch) {
        for (int i = 0; i < 50; ++i)
            p.plotter.addRPY(-40, -50, -60);
        QTest::qWait(20);
    }
    QCOMPARE(p.plotter.sampleCount(), 800);
    QCOMPARE(p.plotter.rebuilds(), rebuilds);
    QVERIFY2(counter.paints <= 1, qPrintable(QString::number(counter.paints)));  // the pause's own, at most
    QCOMPARE(p.plotter.curvePath(RpyPlotter::Roll), before);
    QCOMPARE(p.plotter.frameItem()->rect(), frame);
    QCOMPARE(p.plotter.legendValue(RpyPlotter::Roll), degrees("10.0"));

    p.plotter.setPaused(false);
    QCOMPARE(paused.count(), 2);
    QVERIFY(p.settle());
    QCOMPARE(p.plotter.secondsAt(p.plotter.frameItem()->rect().right()), p.plotter.times().back());
    QCOMPARE(p.plotter.legendValue(RpyPlotter::Roll), degrees("-40.0"));
    QTRY_VERIFY(counter.paints > 0);
}

// The mouse, while paused: the wheel zooms the time around the pointer, a drag
// pans, a double-click goes back to live. Live, wheel and drag leave the window.
void TestRpyPlotter::paused_wheelZoomsDragPansDoubleClickResumes() {
    Plot p;
    p.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.view));
    p.interval = 0.01;
    for (int i = 0; i < 3000; ++i)  // 30 s
        p.plotter.addRPY(float(i % 100), 0, 0);
    QVERIFY(p.settle());
    QWidget* viewport = p.view.viewport();
    const auto wheel = [&](int delta, QPoint at) {
        QWheelEvent e(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &e);
    };
    const QPoint middle = p.shown().center().toPoint();
    wheel(120, middle);
    QVERIFY(p.settle());
    QCOMPARE(p.plotter.shownTo() - p.plotter.shownFrom(), 10.0);  // live: unchanged

    p.plotter.setPaused(true);
    QVERIFY(p.settle());
    const double anchor = p.plotter.secondsAt(p.view.mapToScene(middle).x());
    const double share = (anchor - p.plotter.shownFrom()) / 10.0;
    wheel(120, middle);
    QVERIFY(p.settle());
    QVERIFY(std::fabs(p.plotter.shownTo() - p.plotter.shownFrom() - 8.0) < 1e-9);
    QVERIFY(std::fabs(p.plotter.shownFrom() + share * 8.0 - anchor) < 1e-6);
    wheel(-240, middle);
    QVERIFY(p.settle());
    QVERIFY(std::fabs(p.plotter.shownTo() - p.plotter.shownFrom() - 12.5) < 1e-9);

    // Dragging right by a quarter of the plot shows a quarter of the span earlier.
    const double to = p.plotter.shownTo();
    const int quarter = int(p.shown().width() / 4);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, middle);
    QMouseEvent move(QEvent::MouseMove, QPointF(middle + QPoint(quarter, 0)), viewport->mapToGlobal(QPointF(middle + QPoint(quarter, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, middle + QPoint(quarter, 0));
    QVERIFY(p.settle());
    const double moved = to - p.plotter.shownTo();
    const double expected = 12.5 * quarter / p.shown().width();
    QVERIFY2(std::fabs(moved - expected) < 0.01, qPrintable(QString("%1 s, not %2").arg(moved).arg(expected)));
    // The frame and the curves follow: the newest sample in view is at the right edge or before.
    QCOMPARE(p.plotter.secondsAt(p.plotter.frameItem()->rect().right()), p.plotter.shownTo());

    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, middle);
    QVERIFY(!p.plotter.paused());
    QVERIFY(p.settle());
    QCOMPARE(p.plotter.shownTo(), p.plotter.times().back());
    QCOMPARE(p.plotter.shownTo() - p.plotter.shownFrom(), 10.0);
}

// The file holds the samples in view, no more and no fewer, angles as the legend
// shows them.
void TestRpyPlotter::export_csvIsTheVisibleSamples() {
    Plot p;
    p.interval = 0.5;
    for (int i = 0; i < 60; ++i)  // 30 s, yaw turning 10 degrees a sample
        p.plotter.addRPY(float(i), -float(i) / 4, std::remainder(10.0f * float(i), 360.0f));
    p.plotter.addValues(int(M::Pressure), 1000, 0, 0);
    p.plotter.setPaused(true);
    QVERIFY(p.settle());
    const double from = p.plotter.shownFrom();
    const double to = p.plotter.shownTo();
    QTemporaryDir dir;
    const QString path = dir.filePath("visible.csv");
    QVERIFY(p.plotter.exportVisibleCsv(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.first(), QString("time [s],roll [deg],pitch [deg],yaw [deg]"));
    QStringList expected;
    const std::vector<double> t = p.plotter.times();
    double first = -1;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] < from || t[i] > to)
            continue;
        if (first < 0)
            first = t[i];
        const float yaw = std::remainder(10.0f * float(i), 360.0f);
        expected << QString("%1,%2,%3,%4").arg(t[i] - first, 0, 'f', 6).arg(double(i)).arg(-double(i) / 4).arg(double(yaw == 0.0f ? 0.0f : yaw));
    }
    QCOMPARE(expected.size(), 21);  // 10 s at 2 Hz, both ends included
    QCOMPARE(lines.mid(1), expected);
    // Nothing held, nothing but the header; a folder that is not there says so.
    p.plotter.setMeasurement(M::AngularRate);
    QCOMPARE(QString::fromStdString(p.plotter.visibleCsv()), QString("time [s],rate_x [rad/s],rate_y [rad/s],rate_z [rad/s]\n"));
    QString error;
    QVERIFY(!p.plotter.exportVisibleCsv(dir.filePath("no/such/folder.csv"), &error));
    QVERIFY(!error.isEmpty());
}

void TestRpyPlotter::copy_putsThePlotOnTheClipboard() {
    Plot p;
    p.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.view));
    p.add({{10, 20, 30}, {11, 21, 31}});
    QVERIFY(p.settle());
    p.plotter.copyAction()->trigger();
    const QImage copied = QGuiApplication::clipboard()->image();
    QCOMPARE(copied.size(), p.view.viewport()->size() * p.view.devicePixelRatioF());
    QCOMPARE(copied.convertToFormat(QImage::Format_RGB32), p.plotter.image().convertToFormat(QImage::Format_RGB32));
    QVERIFY(!p.plotter.saveImageAction()->text().isEmpty());
    QVERIFY(p.plotter.exportCsvAction()->text().contains("CSV"));
}

void TestRpyPlotter::burst_valuesAtOnce_pathsOncePerFrame() {
    Plot p;
    p.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.view));
    QVERIFY(p.settle());
    QTest::qWait(50);  // the fit to the shown viewport paints once
    PaintCounter counter;
    p.view.viewport()->installEventFilter(&counter);
    QTest::qWait(50);
    QCOMPARE(counter.paints, 0);  // nothing changes, nothing is painted

    // A burst of samples, as queued signals arrive after a busy moment.
    for (int i = 1; i <= 200; ++i)
        p.plotter.addRPY(float(i) / 4, 0, -float(i) / 8);
    QCOMPARE(p.plotter.sampleCount(), 200);
    QCOMPARE(p.newest(RpyPlotter::Roll), 50.0f);
    QCOMPARE(p.plotter.legendValue(RpyPlotter::Roll), degrees("50.0"));
    QCOMPARE(p.plotter.legendValue(RpyPlotter::Yaw), degrees("-25.0"));
    QCOMPARE(p.plotter.yMaximum(), 55.0f);

    QVERIFY(p.settle());
    QCOMPARE(p.plotter.curvePath(RpyPlotter::Roll).elementCount(), 200);
    QCOMPARE(p.plotter.curvePath(RpyPlotter::Yaw).elementAt(199).y, -25.0);
    QCOMPARE(p.plotter.frameItem()->rect().top(), -55.0);
    QTRY_VERIFY(counter.paints >= 1);
    QTest::qWait(50);
    QVERIFY2(counter.paints <= 3, qPrintable(QString::number(counter.paints)));
    QVERIFY(p.plotter.lastPaintedAt().time_since_epoch().count() != 0);
    // Samples of a measurement not shown are kept and paint nothing.
    const int paints = counter.paints;
    for (int i = 0; i < 100; ++i)
        p.plotter.addValues(int(M::AngularRate), 1, 2, 3);
    QTest::qWait(60);
    QCOMPARE(counter.paints, paints);
    QCOMPARE(p.plotter.sampleCount(M::AngularRate), 100);
}

void TestRpyPlotter::stillDevice_paintsOnlyWhatShows_data() {
    QTest::addColumn<int>("held");      // level samples before, 10 ms apart
    QTest::addColumn<float>("jitter");  // degrees either way of the level roll
    QTest::addColumn<bool>("painted");
    // The range is +-33 degrees over about 270 pixels: 0.01 degree is 0.04 pixel.
    QTest::newRow("level across the window") << 1200 << 0.0f << false;
    QTest::newRow("jitter under a quarter of a pixel") << 1200 << 0.01f << false;
    QTest::newRow("window not yet full: the curve grows") << 300 << 0.0f << true;
}

// A device lying still sends frame after frame of the same picture: the plot
// builds each, paints none, and paints again as soon as a change shows.
void TestRpyPlotter::stillDevice_paintsOnlyWhatShows() {
    QFETCH(int, held);
    QFETCH(float, jitter);
    QFETCH(bool, painted);
    Plot p;
    p.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.view));
    for (int i = 0; i < held; ++i)
        p.plotter.addRPY(10, -20, 30);
    QVERIFY(p.settle());
    QTest::qWait(50);  // the fit to the shown viewport paints once
    PaintCounter counter;
    p.view.viewport()->installEventFilter(&counter);
    const quint64 rebuilds = p.plotter.rebuilds();
    for (int frame = 0; frame < 10; ++frame) {
        for (int i = 0; i < 5; ++i)
            p.plotter.addRPY(10 + (i % 2 ? jitter : -jitter), -20, 30);
        QVERIFY(p.settle());
        QTest::qWait(30);
    }
    QVERIFY(p.plotter.rebuilds() >= rebuilds + 10);
    QVERIFY2((counter.paints > 0) == painted, qPrintable(QString::number(counter.paints)));
    QCOMPARE(p.plotter.legendValue(RpyPlotter::Roll), degrees("10.0"));

    // Two degrees are eight pixels.
    const int paints = counter.paints;
    p.plotter.addRPY(12, -20, 30);
    QTRY_VERIFY(counter.paints > paints);
    QCOMPARE(p.plotter.legendValue(RpyPlotter::Roll), degrees("12.0"));
}

void TestRpyPlotter::trajectory_rendersThreeCurves() {
    Plot p;
    p.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.view));
    // 10 s at 100 Hz: roll swings +-40, pitch +-20, yaw turns through +-180 and keeps going.
    for (int i = 0; i < 1000; ++i) {
        const double t = i / 100.0;
        p.plotter.addRPY(float(40 * std::sin(t)), float(20 * std::cos(1.7 * t)),
                         float(std::remainder(-120.0 + 30.0 * t, 360.0)));
    }
    QCOMPARE(p.plotter.legendValue(RpyPlotter::Yaw), degrees("179.7"));
    QVERIFY(p.settle());
    const QImage image = p.view.grab().toImage();

    // Curve colours below the legend, each in many pixels.
    int counts[3] = {0, 0, 0};
    for (int y = 30; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 110 && c.blue() < 110)
                ++counts[0];
            else if (c.green() > 200 && c.red() < 110 && c.blue() < 110)
                ++counts[1];
            else if (c.blue() > 200 && c.red() < 110 && c.green() < 140)
                ++counts[2];
        }
    }
    for (int i = 0; i < 3; ++i)
        QVERIFY2(counts[i] > 400, qPrintable(QString("curve %1: %2 pixels").arg(i).arg(counts[i])));
    // Most of the plot is the dark background.
    QHash<QRgb, int> histogram;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++histogram[image.pixel(x, y) & 0xffffff];
    const auto most = std::max_element(histogram.cbegin(), histogram.cend());
    QCOMPARE(QColor(most.key()), QColor(16, 16, 20));
    QVERIFY(*most > image.width() * image.height() / 2);

    const QByteArray dir = qgetenv("IMU_SAVE_IMAGES");
    if (!dir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        QVERIFY(image.save(QDir(QString::fromLocal8Bit(dir)).filePath("rpy_plot.png")));
    }
}

void TestRpyPlotter::measurement_curvesLegendAndAxisInItsUnit_data() {
    QTest::addColumn<int>("measurement");
    QTest::addColumn<Sample>("value");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("legend");
    QTest::addColumn<QString>("axisUnit");
    QTest::newRow("angles") << int(M::Angles) << Sample{30, -20, 100} << QStringList{"Roll", "Pitch", "Yaw"}
                            << QStringList{"30.0°", "-20.0°", "100.0°"} << QString();
    QTest::newRow("angular rate") << int(M::AngularRate) << Sample{0.25f, -0.5f, 0.125f}
                                  << QStringList{"X", "Y", "Z"}
                                  << QStringList{"0.250 rad/s", "-0.500 rad/s", "0.125 rad/s"} << QString("rad/s");
    QTest::newRow("linear acceleration") << int(M::LinearAcceleration) << Sample{0, 3.5f, 9.80665f}
                                         << QStringList{"X", "Y", "Z"}
                                         << QStringList{"0.00 m/s²", "3.50 m/s²", "9.81 m/s²"} << QString("m/s²");
    QTest::newRow("magnetic field") << int(M::MagneticField) << Sample{180.5f, -320, 340}
                                    << QStringList{"X", "Y", "Z"} << QStringList{"180.5", "-320.0", "340.0"}
                                    << QString("device units");
    QTest::newRow("raw magnetic field") << int(M::RawMagneticField) << Sample{-400, 10, 75.3f}
                                        << QStringList{"X", "Y", "Z"} << QStringList{"-400.0", "10.0", "75.3"}
                                        << QString("device units");
    QTest::newRow("pressure") << int(M::Pressure) << Sample{1013.25f, 0, 0} << QStringList{"Pressure"}
                              << QStringList{"1013.25 hPa"} << QString("hPa");
}

// Curves, legend rows and axis numbers follow the measurement: its unit, its range
// (angles unwrapped, nothing else), one row for pressure.
void TestRpyPlotter::measurement_curvesLegendAndAxisInItsUnit() {
    QFETCH(int, measurement);
    QFETCH(Sample, value);
    QFETCH(QStringList, names);
    QFETCH(QStringList, legend);
    QFETCH(QString, axisUnit);
    Plot p;
    p.plotter.setMeasurement(M(measurement));
    for (int i = 0; i < 50; ++i)
        p.plotter.addValues(measurement, value[0], value[1], value[2]);
    QVERIFY(p.settle());
    QCOMPARE(p.plotter.sampleCount(), 50);
    QCOMPARE(p.plotter.curveCount(), int(names.size()));
    QCOMPARE(p.plotter.axisUnit(), axisUnit);
    const RpyPlotter::Angle curves[3] = {RpyPlotter::Roll, RpyPlotter::Pitch, RpyPlotter::Yaw};
    for (int i = 0; i < 3; ++i) {
        const bool shown = i < names.size();
        QCOMPARE(p.plotter.curveItem(curves[i])->isVisible(), shown);
        if (!shown)
            continue;
        QCOMPARE(p.plotter.legendName(curves[i]), names[i] + ":");
        QCOMPARE(p.plotter.legendValue(curves[i]), legend[i]);
        // Repeated values need no unwrapping, whatever the measurement.
        QCOMPARE(p.newest(curves[i]), value[i]);
        QVERIFY(value[i] >= p.plotter.yMinimum() && value[i] <= p.plotter.yMaximum());
    }
    const std::vector<AxisLabel>& labels = p.plotter.valueAxisLabels();
    QVERIFY2(labels.size() >= 2, qPrintable(QString::number(labels.size())));
    for (const AxisLabel& l : labels) {
        QVERIFY(l.at >= p.plotter.yMinimum() && l.at <= p.plotter.yMaximum());
        QCOMPARE(l.text.endsWith(QStringLiteral("°")), M(measurement) == M::Angles);
        // The number is the line's value, to the label's precision.
        QString number = l.text;
        number.remove(QChar(0x00B0));
        const double step = std::fabs(labels[1].at - labels[0].at);
        QVERIFY2(std::fabs(number.toDouble() - l.at) <= 0.5 * step, qPrintable(l.text));
    }
    // The unit stands above the axis numbers, in the legend's band.
    if (!axisUnit.isEmpty()) {
        bool found = false;
        for (QGraphicsItem* item : p.plotter.scene()->items())
            if (auto* t = dynamic_cast<QGraphicsSimpleTextItem*>(item); t && t->text() == axisUnit && t->isVisible())
                found = true;
        QVERIFY(found);
    }
    // Pressure far from zero: its range spans the value, not zero.
    if (M(measurement) == M::Pressure)
        QVERIFY(p.plotter.yMinimum() > 1000.0f);
}

// Every measurement keeps its own samples, whichever is shown: switching shows
// the other's past at once, and each is unwrapped (angles) or not on its own.
void TestRpyPlotter::measurement_eachKeepsItsHistory() {
    Plot p;
    p.plotter.setMeasurement(M::AngularRate);
    p.plotter.addQuaternion(0, 0, 0, 1);
    p.plotter.addRPY(170, 2, 3);
    p.plotter.addValues(int(M::LinearAcceleration), 1, 2, 3);
    p.plotter.addSample(M::Pressure, p.now, 1013, 5, 6);
    p.plotter.addValues(7, 1, 2, 3);  // no such measurement
    p.plotter.addValues(-1, 1, 2, 3);
    QCOMPARE(p.plotter.sampleCount(), 0);
    QCOMPARE(p.plotter.sampleCount(M::Angles), 2);
    QCOMPARE(p.plotter.sampleCount(M::LinearAcceleration), 1);
    QCOMPARE(p.plotter.history(M::Pressure).value(1, 0), 0.0f);  // pressure has one value
    // Only angles turn past 180: a rate jumps as it comes.
    p.plotter.addValues(int(M::AngularRate), 170, 0, 0);
    p.plotter.addValues(int(M::AngularRate), -170, 0, 0);
    QCOMPARE(p.newest(RpyPlotter::Roll), -170.0f);
    p.plotter.addRPY(-170, 0, 0);
    p.plotter.setMeasurement(M::Angles);
    QCOMPARE(p.plotter.sampleCount(), 3);
    QCOMPARE(p.newest(RpyPlotter::Roll), 190.0f);
    QCOMPARE(p.plotter.legendName(RpyPlotter::Roll), QStringLiteral("Roll:"));
    QCOMPARE(p.plotter.legendValue(RpyPlotter::Roll), degrees("-170.0"));
    QVERIFY(p.settle());
    QCOMPARE(p.plotter.curvePath(RpyPlotter::Roll).elementCount(), 3);
    p.plotter.setMeasurement(M::LinearAcceleration);
    QVERIFY(p.settle());
    QCOMPARE(p.plotter.curvePath(RpyPlotter::Yaw).elementCount(), 1);
    QCOMPARE(p.plotter.legendValue(RpyPlotter::Yaw), QString("3.00 m/s²"));
}

int main(int argc, char* argv[]) {
    // The plot needs no GL; without a display the offscreen platform will do.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen while QApplication is constructed, so the variable has to be
    // set before this line. A platform the user has already chosen is left alone. The application
    // must also exist before the test creates its widgets.
    QApplication app(argc, argv);
    TestRpyPlotter test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rpy_plotter.moc"
