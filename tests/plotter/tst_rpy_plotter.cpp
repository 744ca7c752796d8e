// The roll/pitch/yaw plot: angle conversion, unwrapping, range, grid, scrolling,
// history and legend, read back from the plot's own scene items.

#include "app/rpy_plotter.h"

#include <QApplication>
#include <QDir>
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

// Each test builds its own Plot, so no samples, range or measurement carry over from one to the
// next. The plotter is declared after the view and so is destroyed before it, while the view it is
// attached to still exists. The view gets a fixed size but is not shown; tests that need painting,
// a real resize or a language change call show() themselves.
struct Plot {
    QGraphicsView view;
    RpyPlotter plotter;
    Plot() {
        view.resize(800, 300);
        plotter.attach(&view);
    }
    // Feeds the samples without returning to the event loop, so any number of them ends in one
    // pending redraw. Stored values, range and legend can be read straight afterwards; paths, grid
    // and frame only after settle().
    void add(const Samples& samples) {
        for (const Sample& s : samples)
            plotter.addRPY(s[0], s[1], s[2]);
    }
    // Waits for the coalesced rebuild of paths and fit.
    bool settle() {
        // qWaitFor runs the event loop, which the deferred rebuild needs in order to happen at
        // all. It returns as soon as nothing is pending and gives false after 2 seconds, so
        // callers wrap settle() in QVERIFY rather than read stale paths.
        return QTest::qWaitFor([this] { return !plotter.redrawPending(); }, 2000);
    }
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

// y of every horizontal line (x from 0 to the end), in path order.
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

}  // namespace

// Needed before addColumn and QFETCH can carry these types through QVariant. The declarations have
// to stand at global scope, outside the anonymous namespace, and ahead of the first table that
// uses them.
Q_DECLARE_METATYPE(Samples)
Q_DECLARE_METATYPE(Sample)

class TestRpyPlotter : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs slots by name: the one ending in _data fills a table, then its partner runs
    // once for each row. Renaming one of a pair without the other leaves the partner without its
    // rows.
    void measurement_curvesLegendAndAxisInItsUnit_data();
    void measurement_curvesLegendAndAxisInItsUnit();
    void measurement_otherSamplesIgnored();
    void addQuaternion_convertsToDegrees_data();
    void addQuaternion_convertsToDegrees();
    void addQuaternion_allZero_dropped();

    void addRPY_unwrapsAgainstNewest_data();
    void addRPY_unwrapsAgainstNewest();
    void addRPY_wrapCrossing_continuesPast180_data();
    void addRPY_wrapCrossing_continuesPast180();
    void addRPY_steadyTurn_keepsGrowing();

    void range_followsLargestHeldValue_data();
    void range_followsLargestHeldValue();

    void grid_linesForRange_data();
    void grid_linesForRange();
    void grid_verticalLinesEveryTenSamples();

    void scrolling_601stSample_dropsOldest();
    void curve_nonFiniteValue_leavesGap();
    void setHistory_belowTen_keepsTenAndEmpties();
    void clear_emptiesButKeepsRange();
    void legend_initial_readsZero();
    void legend_names_followLanguageChange();
    void legend_longNames_pushValuesRight();
    void resize_refitsAndMovesLegend();

    void burst_valuesAtOnce_pathsOncePerFrame();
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
    const float got[3] = {p.plotter.history(RpyPlotter::Roll)[0],
                          p.plotter.history(RpyPlotter::Pitch)[0],
                          p.plotter.history(RpyPlotter::Yaw)[0]};
    const float want[3] = {roll, pitch, yaw};
    for (int i = 0; i < 3; ++i) {
        // Checked even where the wanted angle is NaN: at 90 degrees of pitch, roll and yaw may
        // take any value but must be real numbers. It also catches a sine rounded to slightly more
        // than 1, whose arcsine would be NaN. The tolerance of 0.05 below is needed because the
        // sine is flat near 90 degrees: an error of 6e-8 in it already moves the angle by about
        // 0.02.
        QVERIFY2(std::isfinite(got[i]), qPrintable(QString("angle %1 is %2").arg(i).arg(got[i])));
        if (!std::isnan(want[i]))
            QVERIFY2(std::fabs(got[i] - want[i]) < 0.05f,
                     qPrintable(QString("angle %1: %2, expected %3").arg(i).arg(got[i]).arg(want[i])));
    }
    // The expected text is made from the stored pitch, not from the table, so a small conversion
    // error cannot tip the last digit and fail the legend check.
    QCOMPARE(p.plotter.legendValue(RpyPlotter::Pitch),
             QString::asprintf("%.1f", double(got[1])) + QChar(0x00B0));
}

void TestRpyPlotter::addQuaternion_allZero_dropped() {
    Plot p;
    p.plotter.addRPY(5, 6, 7);
    // A quaternion of length zero describes no rotation and cannot be normalised. It must leave no
    // trace: the count stays at 1, the next slot keeps its initial 0 and the legend goes on
    // showing the sample before it.
    p.plotter.addQuaternion(0, 0, 0, 0);
    QCOMPARE(p.plotter.sampleCount(), 1);
    QCOMPARE(p.plotter.history(RpyPlotter::Yaw)[1], 0.0f);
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

void TestRpyPlotter::addRPY_unwrapsAgainstNewest() {
    QFETCH(float, reference);
    QFETCH(float, value);
    QFETCH(float, stored);

    Plot p;
    p.plotter.addRPY(0, 0, reference);  // stored unchanged: within 180 of the empty plot's 0
    QCOMPARE(p.plotter.history(RpyPlotter::Yaw)[0], reference);
    p.plotter.addRPY(value, value, value);
    // Roll and pitch see the reference 0, yaw the reference above.
    QCOMPARE(p.plotter.history(RpyPlotter::Yaw)[1], stored);
    // Works out the expected roll from the same rule with reference 0: values strictly inside 180
    // stay, 180 becomes -180 and -180 becomes 180. This shows that each angle is unwrapped against
    // its own previous value, since yaw has a different reference in the same sample.
    const float fromZero = std::fabs(value) < 180.f ? value : (value > 0 ? value - 360 : value + 360);
    QCOMPARE(p.plotter.history(RpyPlotter::Roll)[1], fromZero);
}

void TestRpyPlotter::addRPY_wrapCrossing_continuesPast180_data() {
    QTest::addColumn<int>("before");  // samples stored before the crossing
    // The counts place the crossing before, at and beyond the 600 samples the plot holds. The
    // previous value sits in a different slot once the history scrolls, and unwrapping has to find
    // it in each case.
    QTest::newRow("first samples") << 1;
    QTest::newRow("history not yet full") << 300;
    QTest::newRow("history exactly full") << 600;
    QTest::newRow("history scrolling") << 900;
}

void TestRpyPlotter::addRPY_wrapCrossing_continuesPast180() {
    QFETCH(int, before);
    Plot p;
    for (int i = 0; i < before; ++i)
        p.plotter.addRPY(0, 0, 179);
    p.plotter.addRPY(0, 0, -179);
    // Slot of the sample just added. While the history fills it equals the number of earlier
    // samples, so 300 gives slot 300; once full it stays at the last slot, so 600 and 900 both
    // give 599.
    const int newest = std::min(before + 1, 600) - 1;
    QCOMPARE(p.plotter.history(RpyPlotter::Yaw)[newest], 181.0f);
    QCOMPARE(p.plotter.legendValue(RpyPlotter::Yaw), degrees("181.0"));
    // The reference is now the unwrapped 181, not the -179 that came in. The step from 181 to -170
    // is -351, so one turn is added and 190 is stored.
    p.plotter.addRPY(0, 0, -170);
    QCOMPARE(p.plotter.history(RpyPlotter::Yaw)[std::min(before + 2, 600) - 1], 190.0f);
    QCOMPARE(p.plotter.legendValue(RpyPlotter::Yaw), degrees("190.0"));
}

void TestRpyPlotter::addRPY_steadyTurn_keepsGrowing() {
    // Yaw turning 50 degrees a sample, as the device reports it within [-180, 180).
    Plot p;
    for (int i = 0; i < 20; ++i) {
        // Folds the growing angle back to within 180 of zero, as 950 becomes -130. Recovering it
        // takes more than one turn: the previous stored value is 900, so three turns, 1080, must
        // be added to -130 to get 950 again. Adding at most one turn would fail here.
        const float reported = std::remainder(50.0f * float(i), 360.0f);
        p.plotter.addRPY(0, 0, reported);
        QCOMPARE(p.plotter.history(RpyPlotter::Yaw)[i], 50.0f * float(i));
    }
    QCOMPARE(p.plotter.legendValue(RpyPlotter::Yaw), degrees("950.0"));
}

void TestRpyPlotter::range_followsLargestHeldValue_data() {
    QTest::addColumn<int>("history");
    QTest::addColumn<Samples>("samples");
    QTest::addColumn<float>("limit");

    // The limit is the largest magnitude held, but at least 10, times 1.1, so 100 gives 110 and
    // small angles give 11. Only the plot that has had no sample yet sits at exactly 10.
    QTest::newRow("no samples") << 600 << Samples{} << 10.0f;
    QTest::newRow("zeros: never below 11") << 600 << Samples{{0, 0, 0}} << 11.0f;
    QTest::newRow("small angles: never below 11") << 600 << Samples{{1, -2, 3}} << 11.0f;
    QTest::newRow("largest is a negative pitch") << 600 << Samples{{50, -100, 20}, {1, 1, 1}}
                                                 << 110.0f;
    QTest::newRow("NaN never the maximum") << 600 << Samples{{kNaN, 30, 0}} << 33.0f;
    QTest::newRow("only NaN") << 600 << Samples{{kNaN, kNaN, kNaN}} << 11.0f;
    // With a history of 10, these eleven samples push out the first one. The limit must then fall
    // from 110 to 22, so a maximum that can only grow is not enough: it has to come from the
    // values still held.
    Samples scrolledOut{{100, 0, 0}};
    for (int i = 0; i < 10; ++i)
        scrolledOut.push_back({0, 20, 0});
    QTest::newRow("large value scrolled out") << 10 << scrolledOut << 22.0f;
    QTest::newRow("unwrapped yaw counts") << 600 << Samples{{0, 0, 179}, {0, 0, -179}} << 199.1f;
}

void TestRpyPlotter::range_followsLargestHeldValue() {
    QFETCH(int, history);
    QFETCH(Samples, samples);
    QFETCH(float, limit);

    Plot p;
    // Has to come before the samples, because setting the history length empties the plot.
    p.plotter.setHistory(history);
    p.add(samples);
    QVERIFY(p.settle());
    QCOMPARE(p.plotter.yMinimum(), -limit);
    QCOMPARE(p.plotter.yMaximum(), limit);
    // Samples sit at x = 0, 1, 2 and so on, so the last of 600 slots is at 599 and the frame is
    // one less than the history wide. The scene rectangle must match the frame, since that is the
    // area fitted into the view.
    QCOMPARE(p.plotter.frameItem()->rect(), QRectF(0, -limit, history - 1, 2.0 * limit));
    QCOMPARE(p.plotter.scene()->sceneRect(), p.plotter.frameItem()->rect());
}

void TestRpyPlotter::grid_linesForRange_data() {
    QTest::addColumn<Samples>("samples");
    QTest::addColumn<QList<double>>("major");
    QTest::addColumn<QList<double>>("minor");

    QTest::newRow("empty, +-10") << Samples{} << QList<double>{0} << QList<double>{-10, 10};
    QTest::newRow("+-11") << Samples{{1, 1, 1}} << QList<double>{0} << QList<double>{-10, 10};
    QList<double> major20, minor20;
    // Lines every 10 degrees, of which the multiples of 20 are major and the rest minor. Both
    // lists are filled in ascending order to match the order of the lines in the path.
    for (int y = -110; y <= 110; y += 10)
        (y % 20 == 0 ? major20 : minor20) << y;
    QTest::newRow("+-110, q 18: step 10") << Samples{{100, 0, 0}} << major20 << minor20;
    // 180 is exactly half a turn from the empty plot's 0 and is stored as -180, which gives a
    // range of 198 either way. At a step of 30 the outermost lines are therefore at -180 and 180,
    // as 210 would lie outside.
    QTest::newRow("up to 180: step 30, majors every 60")
        << Samples{{180, 0, 0}}  // stored as -180
        << QList<double>{-180, -120, -60, 0, 60, 120, 180}
        << QList<double>{-150, -90, -30, 30, 90, 150};
}

void TestRpyPlotter::grid_linesForRange() {
    QFETCH(Samples, samples);
    QFETCH(QList<double>, major);
    QFETCH(QList<double>, minor);

    Plot p;
    p.add(samples);
    QVERIFY(p.settle());
    QCOMPARE(horizontalLines(p.plotter.majorGridItem()->path()), major);
    QCOMPARE(horizontalLines(p.plotter.minorGridItem()->path()), minor);
    for (const QLineF& l : segments(p.plotter.minorGridItem()->path())) {
        if (l.y1() == l.y2()) {
            QCOMPARE(l.x1(), 0.0);
            QCOMPARE(l.x2(), 599.0);
        }
    }
}

void TestRpyPlotter::grid_verticalLinesEveryTenSamples() {
    Plot p;
    QList<double> major, minor;
    // The last sample is at x = 599, so there is no line at 600: the majors end at 500 and the
    // minors at 590. The paths are read without settle(), so an attached plot must already have
    // its grid.
    for (int x = 0; x < 600; x += 10)
        (x % 100 == 0 ? major : minor) << x;
    QCOMPARE(verticalLines(p.plotter.majorGridItem()->path()), major);
    QCOMPARE(verticalLines(p.plotter.minorGridItem()->path()), minor);
    for (const QLineF& l : segments(p.plotter.majorGridItem()->path())) {
        if (l.x1() == l.x2()) {
            QCOMPARE(l.y1(), -10.0);
            QCOMPARE(l.y2(), 10.0);
        }
    }
    // With 35 samples the axis ends at x = 34, which leaves one major line at 0 and minors up to
    // 30. No settle() follows, because changing the history rebuilds the grid at once.
    p.plotter.setHistory(35);
    QCOMPARE(verticalLines(p.plotter.majorGridItem()->path()), QList<double>{0});
    QCOMPARE(verticalLines(p.plotter.minorGridItem()->path()), (QList<double>{10, 20, 30}));
}

void TestRpyPlotter::scrolling_601stSample_dropsOldest() {
    Plot p;
    // Roll repeats 0 to 99 and pitch 0 to -49, so neighbouring slots differ and a shift by one
    // shows. The largest jump, from 99 back to 0, is below 180, so unwrapping leaves the values
    // alone.
    for (int i = 0; i < 600; ++i)
        p.plotter.addRPY(float(i % 100), -float(i % 50), 0);
    QCOMPARE(p.plotter.sampleCount(), 600);
    QCOMPARE(p.plotter.history(RpyPlotter::Roll)[0], 0.0f);
    QCOMPARE(p.plotter.history(RpyPlotter::Roll)[1], 1.0f);

    p.plotter.addRPY(42, -7, 3);
    QVERIFY(p.settle());
    QCOMPARE(p.plotter.sampleCount(), 600);
    QCOMPARE(p.plotter.history(RpyPlotter::Roll).size(), size_t(600));
    QCOMPARE(p.plotter.history(RpyPlotter::Roll)[0], 1.0f);    // old slot 1
    QCOMPARE(p.plotter.history(RpyPlotter::Pitch)[0], -1.0f);
    QCOMPARE(p.plotter.history(RpyPlotter::Roll)[598], 99.0f);  // old newest
    QCOMPARE(p.plotter.history(RpyPlotter::Roll)[599], 42.0f);

    const QPainterPath roll = p.plotter.curveItem(RpyPlotter::Roll)->path();
    // One moveTo and 599 lineTo: each finite sample gives one path element, so element i belongs
    // to slot i. After scrolling, x is still the slot and not a running sample number.
    QCOMPARE(roll.elementCount(), 600);
    QCOMPARE(QPointF(roll.elementAt(0)), QPointF(0, 1));
    QCOMPARE(QPointF(roll.elementAt(599)), QPointF(599, 42));
    const QPainterPath yaw = p.plotter.curveItem(RpyPlotter::Yaw)->path();
    QCOMPARE(QPointF(yaw.elementAt(599)), QPointF(599, 3));
    QCOMPARE(p.plotter.legendValue(RpyPlotter::Roll), degrees("42.0"));
    QCOMPARE(p.plotter.legendValue(RpyPlotter::Pitch), degrees("-7.0"));
}

void TestRpyPlotter::curve_nonFiniteValue_leavesGap() {
    Plot p;
    p.add({{1, 0, 0}, {2, 0, 0}, {kNaN, 0, 0}, {4, 0, 0}, {5, 0, 0}});
    QVERIFY(p.settle());
    const QPainterPath roll = p.plotter.curveItem(RpyPlotter::Roll)->path();
    // Two pieces of two points each. The moveTo for slot 3 starts the second piece, where a lineTo
    // would bridge the gap. Slot 2 is missing from roll only: pitch is finite throughout and keeps
    // all five points, as the last check shows.
    QCOMPARE(roll.elementCount(), 4);
    QVERIFY(roll.elementAt(0).isMoveTo());
    QVERIFY(roll.elementAt(2).isMoveTo());
    // Nothing to unwrap against after a NaN: the value stays.
    QCOMPARE(QPointF(roll.elementAt(2)), QPointF(3, 4));
    QCOMPARE(QPointF(roll.elementAt(3)), QPointF(4, 5));
    QCOMPARE(QPointF(p.plotter.curveItem(RpyPlotter::Pitch)->path().elementAt(4)), QPointF(4, 0));
}

void TestRpyPlotter::setHistory_belowTen_keepsTenAndEmpties() {
    Plot p;
    p.add({{50, 0, 0}, {20, 0, 0}});
    // Lengths below 10 are raised to 10. The samples are dropped, but the range of 55 that came
    // from the 50 remains until a new sample arrives, so the frame is checked with that old
    // height.
    p.plotter.setHistory(5);
    QVERIFY(!p.plotter.redrawPending());  // rebuilt at once
    QCOMPARE(p.plotter.historyLength(), 10);
    QCOMPARE(p.plotter.sampleCount(), 0);
    for (auto angle : {RpyPlotter::Roll, RpyPlotter::Pitch, RpyPlotter::Yaw})
        QCOMPARE(p.plotter.history(angle), std::vector<float>(10, 0.0f));
    QCOMPARE(p.plotter.frameItem()->rect(), QRectF(0, -55, 9, 110));  // range kept
    QVERIFY(p.plotter.curveItem(RpyPlotter::Roll)->path().isEmpty());

    // Eleven samples into ten slots: the 0 falls out, 1 moves to the front and 10 lands in slot 9.
    // This shows that scrolling uses the new length.
    for (int i = 0; i < 11; ++i)
        p.plotter.addRPY(float(i), 0, 0);
    QVERIFY(p.settle());
    QCOMPARE(p.plotter.sampleCount(), 10);
    QCOMPARE(p.plotter.history(RpyPlotter::Roll).front(), 1.0f);
    QCOMPARE(QPointF(p.plotter.curveItem(RpyPlotter::Roll)->path().elementAt(9)), QPointF(9, 10));
}

void TestRpyPlotter::clear_emptiesButKeepsRange() {
    Plot p;
    p.add({{100, 0, 0}, {90, 0, 0}});
    p.plotter.clear();
    QVERIFY(!p.plotter.redrawPending());  // rebuilt at once
    QCOMPARE(p.plotter.sampleCount(), 0);
    QCOMPARE(p.plotter.historyLength(), 600);
    QCOMPARE(p.plotter.history(RpyPlotter::Roll), std::vector<float>(600, 0.0f));
    for (auto angle : {RpyPlotter::Roll, RpyPlotter::Pitch, RpyPlotter::Yaw})
        QVERIFY(p.plotter.curveItem(angle)->path().isEmpty());
    QCOMPARE(p.plotter.yMaximum(), 110.0f);
    QCOMPARE(p.plotter.frameItem()->rect(), QRectF(0, -110, 599, 220));

    // Unwrapping starts again from 0, and the range follows the new sample.
    p.plotter.addRPY(-179, 0, 0);
    // Tells whether clear() also forgot the unwrapping reference. Measured against the last 90,
    // -179 would be a step of -269 and be stored as 181; measured against 0 it stays. The range is
    // read without settle() because it is updated together with the sample.
    QCOMPARE(p.plotter.history(RpyPlotter::Roll)[0], -179.0f);
    QCOMPARE(p.plotter.yMaximum(), 1.1f * 179.0f);
}

void TestRpyPlotter::legend_initial_readsZero() {
    Plot p;
    for (auto angle : {RpyPlotter::Roll, RpyPlotter::Pitch, RpyPlotter::Yaw}) {
        QCOMPARE(p.plotter.legendValue(angle), degrees("0.0"));
        QVERIFY(p.plotter.curveItem(angle)->path().isEmpty());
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
    // Has to be a retrying comparison, since the language change reaches the widgets through
    // posted events and needs the event loop to run. Once this name has changed, the other two are
    // expected to have changed with it.
    QTRY_COMPARE(p.plotter.legendName(RpyPlotter::Pitch), QString("T-Pitch:"));
    QCOMPARE(p.plotter.legendName(RpyPlotter::Roll), QString("T-Roll:"));
    QCOMPARE(p.plotter.legendName(RpyPlotter::Yaw), QString("T-Yaw:"));
    // Taken out before the translator goes out of scope, so that the return to the untranslated
    // names can be checked as well.
    QCoreApplication::removeTranslator(&translator);
    QTRY_COMPARE(p.plotter.legendName(RpyPlotter::Pitch), QString("Pitch:"));
}

void TestRpyPlotter::legend_longNames_pushValuesRight() {
    class LongNames : public QTranslator {
    public:
        bool isEmpty() const override { return false; }
        QString translate(const char* context, const char* source, const char*, int) const override {
            if (qstrcmp(context, "RpyPlotter") == 0)
                return QString::fromUtf8(source) + QStringLiteral(" with a long translation");
            return QString();
        }
    };
    // Finds a legend item by its exact text, or gives nullptr if there is none. Several rows can
    // read the same, as the three values do at the start; then the first one found is returned,
    // which is enough when only the shared column matters.
    auto textItem = [](const QGraphicsScene* scene, const QString& text) {
        for (QGraphicsItem* item : scene->items())
            if (auto* t = dynamic_cast<QGraphicsSimpleTextItem*>(item); t && t->text() == text)
                return static_cast<const QGraphicsSimpleTextItem*>(t);
        return static_cast<const QGraphicsSimpleTextItem*>(nullptr);
    };
    Plot p;
    p.view.show();
    // This pointer is used again after both language changes, so the legend must move its existing
    // items and not replace them with new ones.
    const QGraphicsSimpleTextItem* value = textItem(p.plotter.scene(), QStringLiteral("0.0°"));
    QVERIFY(value);
    QCOMPARE(value->pos().x(), 100.0);
    LongNames translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    // The plotter adds the colon after translating, so the catalog text itself has none. Waiting
    // for the whole ending makes sure the new name is in place before the positions are measured.
    QTRY_VERIFY(p.plotter.legendName(RpyPlotter::Pitch).endsWith("translation:"));
    for (auto angle : {RpyPlotter::Roll, RpyPlotter::Pitch, RpyPlotter::Yaw}) {
        const QGraphicsSimpleTextItem* name = textItem(p.plotter.scene(), p.plotter.legendName(angle));
        QVERIFY(name);
        QVERIFY(value->pos().x() >= name->pos().x() + name->boundingRect().width());
    }
    QCoreApplication::removeTranslator(&translator);
    QTRY_COMPARE(value->pos().x(), 100.0);
}

void TestRpyPlotter::resize_refitsAndMovesLegend() {
    Plot p;
    p.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.view));
    p.plotter.addRPY(1, 2, 3);
    QVERIFY(p.settle());
    const QTransform fitted = p.view.transform();
    const int samples = p.plotter.sampleCount();
    // No sample needed: the resize alone refits.
    p.view.resize(400, 500);
    QTRY_VERIFY(p.view.transform() != fitted);
    QVERIFY(p.settle());
    QCOMPARE(p.plotter.sampleCount(), samples);
    // Maps the scene into viewport pixels. Width and height must both match the viewport, so the
    // fit stretches the axes independently: the view goes from wide to tall and the plot still
    // fills it. Up to 6 pixels of difference are allowed.
    const QRectF shown = p.view.mapFromScene(p.plotter.scene()->sceneRect()).boundingRect();
    QVERIFY2(std::abs(shown.width() - p.view.viewport()->width()) <= 6 &&
                 std::abs(shown.height() - p.view.viewport()->height()) <= 6,
             qPrintable(QString("%1 x %2").arg(shown.width()).arg(shown.height())));
}

void TestRpyPlotter::burst_valuesAtOnce_pathsOncePerFrame() {
    Plot p;
    p.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.view));
    QVERIFY(p.settle());
    QTest::qWait(50);  // the fit to the shown viewport paints once
    PaintCounter counter;
    // A graphics view is painted through its viewport, so the filter goes there and not on the
    // view. It is installed only after the first paints have passed, so that the count starts from
    // a quiet plot.
    p.view.viewport()->installEventFilter(&counter);
    QTest::qWait(50);
    QCOMPARE(counter.paints, 0);  // nothing changes, nothing is painted

    // A burst of samples, as queued signals arrive after a busy moment.
    for (int i = 1; i <= 200; ++i)
        p.plotter.addRPY(float(i) / 4, 0, -float(i) / 8);
    // These checks run before control returns to the event loop. They show that history, legend
    // and range follow each sample directly, while only the costly paths wait: 200 / 4 gives roll
    // 50, and 1.1 times that is the limit of 55.
    QCOMPARE(p.plotter.sampleCount(), 200);
    QCOMPARE(p.plotter.history(RpyPlotter::Roll)[199], 50.0f);
    QCOMPARE(p.plotter.legendValue(RpyPlotter::Roll), degrees("50.0"));
    QCOMPARE(p.plotter.legendValue(RpyPlotter::Yaw), degrees("-25.0"));
    QCOMPARE(p.plotter.yMaximum(), 55.0f);

    QVERIFY(p.settle());
    QCOMPARE(p.plotter.curveItem(RpyPlotter::Roll)->path().elementCount(), 200);
    QCOMPARE(QPointF(p.plotter.curveItem(RpyPlotter::Yaw)->path().elementAt(199)),
             QPointF(199, -25));
    QCOMPARE(p.plotter.frameItem()->rect(), QRectF(0, -55, 599, 110));
    QTRY_VERIFY(counter.paints >= 1);
    QTest::qWait(50);
    // Allows a few paints, as the timing of frames is not exact, but far fewer than the 200
    // samples. One paint per sample would fail here.
    QVERIFY2(counter.paints <= 3, qPrintable(QString::number(counter.paints)));
    QVERIFY(p.plotter.lastPaintedAt().time_since_epoch().count() != 0);
}

void TestRpyPlotter::trajectory_rendersThreeCurves() {
    Plot p;
    p.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.view));
    // Roll swings +-40, pitch +-20, yaw turns through +-180 and keeps going.
    for (int i = 0; i < 700; ++i) {
        const double t = i / 100.0;
        // Yaw is folded to within 180 of zero before it is handed in, and passes 180 near i = 667.
        // The last value is 45 * 6.99 - 120 = 194.55, which the legend shows as 194.6. With 700
        // samples the history has also scrolled by 100.
        p.plotter.addRPY(float(40 * std::sin(t)), float(20 * std::cos(1.7 * t)),
                         float(std::remainder(-120.0 + 45.0 * t, 360.0)));
    }
    QCOMPARE(p.plotter.legendValue(RpyPlotter::Yaw), degrees("194.6"));
    QVERIFY(p.settle());
    const QImage image = p.view.grab().toImage();

    // Curve colours outside the legend (top-left corner), each in many pixels.
    int counts[3] = {0, 0, 0};
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (x < 200 && y < 90)
                continue;
            const QColor c = image.pixelColor(x, y);
            // The limits are loose so that softened edge pixels of a curve still count, yet each
            // test wants one strong channel and two weak ones. The dark background and grey tones
            // therefore match none of the three.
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
    // The mask removes the alpha byte, so pixels are grouped by their colour alone.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++histogram[image.pixel(x, y) & 0xffffff];
    // Dereferencing a QHash iterator gives the value, here the pixel count, so this finds the most
    // frequent colour. Its key is the colour itself.
    const auto most = std::max_element(histogram.cbegin(), histogram.cend());
    QCOMPARE(QColor(most.key()), QColor(16, 16, 20));
    QVERIFY(*most > image.width() * image.height() / 2);

    // The picture is written only when this variable names a directory, which is created if
    // needed. Otherwise the test leaves no file behind.
    const QByteArray dir = qgetenv("IMU_SAVE_IMAGES");
    if (!dir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        QVERIFY(image.save(QDir(QString::fromLocal8Bit(dir)).filePath("rpy_plot.png")));
    }
}

using M = RpyPlotter::Measurement;

void TestRpyPlotter::measurement_curvesLegendAndAxisInItsUnit_data() {
    // The enum travels as an int, which needs no metatype declaration and is also what addValues()
    // takes. The number of names in a row doubles as the number of curves expected, so pressure
    // with its single name expects the other two hidden.
    QTest::addColumn<int>("measurement");
    QTest::addColumn<Sample>("value");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("legend");
    QTest::addColumn<QString>("axisUnit");
    QTest::newRow("angles") << int(M::Angles) << Sample{30, -20, 100} << QStringList{"Roll", "Pitch", "Yaw"}
                            << QStringList{"30.0°", "-20.0°", "100.0°"} << QString("°");
    QTest::newRow("angular rate") << int(M::AngularRate) << Sample{0.25f, -0.5f, 0.125f}
                                  << QStringList{"X", "Y", "Z"}
                                  << QStringList{"0.250 rad/s", "-0.500 rad/s", "0.125 rad/s"} << QString();
    QTest::newRow("linear acceleration") << int(M::LinearAcceleration) << Sample{0, 3.5f, 9.80665f}
                                         << QStringList{"X", "Y", "Z"}
                                         << QStringList{"0.00 m/s²", "3.50 m/s²", "9.81 m/s²"} << QString();
    // The values beyond 180 are deliberate: treated as angles, 180.5 would be stored as -179.5.
    // They must come back unchanged, since only angles are unwrapped.
    QTest::newRow("magnetic field") << int(M::MagneticField) << Sample{180.5f, -320, 340}
                                    << QStringList{"X", "Y", "Z"} << QStringList{"180.5", "-320.0", "340.0"}
                                    << QString();
    QTest::newRow("raw magnetic field") << int(M::RawMagneticField) << Sample{-400, 10, 75.3f}
                                        << QStringList{"X", "Y", "Z"} << QStringList{"-400.0", "10.0", "75.3"}
                                        << QString();
    QTest::newRow("pressure") << int(M::Pressure) << Sample{1013.25f, 0, 0} << QStringList{"Pressure"}
                              << QStringList{"1013.25 hPa"} << QString();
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
    p.plotter.setMeasurement(M::Pressure);
    p.plotter.addValues(int(M::Pressure), 5, 0, 0);  // of another measurement: gone with the change
    p.plotter.setMeasurement(M(measurement));
    // A change of measurement empties the plot, but setting the one already in use does not. In
    // the pressure row the sample above therefore survives and has to be cleared by hand, or the
    // count of 50 below would be 51.
    QCOMPARE(p.plotter.sampleCount(), M(measurement) == M::Pressure ? 1 : 0);
    if (M(measurement) == M::Pressure)
        p.plotter.clear();
    for (int i = 0; i < 50; ++i)
        p.plotter.addValues(measurement, value[0], value[1], value[2]);
    QVERIFY(p.settle());
    QCOMPARE(p.plotter.sampleCount(), 50);
    QCOMPARE(p.plotter.curveCount(), int(names.size()));
    const RpyPlotter::Angle curves[3] = {RpyPlotter::Roll, RpyPlotter::Pitch, RpyPlotter::Yaw};
    for (int i = 0; i < 3; ++i) {
        const bool shown = i < names.size();
        QCOMPARE(p.plotter.curveItem(curves[i])->isVisible(), shown);
        if (!shown)
            continue;
        QCOMPARE(p.plotter.legendName(curves[i]), names[i] + ":");
        QCOMPARE(p.plotter.legendValue(curves[i]), legend[i]);
        // Repeated values need no unwrapping, whatever the measurement.
        QCOMPARE(p.plotter.history(curves[i])[49], value[i]);
        // The range must contain the value in the measurement's own unit, whether it is a fraction
        // of a radian per second or a thousand hectopascals.
        QVERIFY(value[i] >= p.plotter.yMinimum() && value[i] <= p.plotter.yMaximum());
    }
    const std::vector<AxisLabel>& labels = p.plotter.valueAxisLabels();
    QVERIFY2(labels.size() >= 2, qPrintable(QString::number(labels.size())));
    for (const AxisLabel& l : labels) {
        QVERIFY(l.at >= p.plotter.yMinimum() && l.at <= p.plotter.yMaximum());
        // The degree sign must be present for angles and absent for everything else; the other
        // units appear in the legend but not at the axis.
        QCOMPARE(l.text.endsWith(QStringLiteral("°")), axisUnit == QStringLiteral("°"));
        // The number is the line's value, to the label's precision.
        QString number = l.text;
        number.remove(QChar(0x00B0));
        const double step = labels.size() > 1 ? std::fabs(labels[1].at - labels[0].at) : 1.0;
        // The text may be rounded, but by no more than half the distance between two labels, so a
        // number can never be closer to the neighbouring line than to its own.
        QVERIFY2(std::fabs(number.toDouble() - l.at) <= 0.5 * step, qPrintable(l.text));
    }
    // Pressure far from zero: its range spans the value, not zero.
    if (M(measurement) == M::Pressure)
        QVERIFY(p.plotter.yMinimum() > 1000.0f);
}

// Quaternions and samples of another measurement do not reach a plot of this one.
void TestRpyPlotter::measurement_otherSamplesIgnored() {
    Plot p;
    p.plotter.setMeasurement(M::AngularRate);
    // Quaternions and roll/pitch/yaw carry angles, so a plot of rates ignores both, and
    // addValues() ignores a sample whose measurement differs from the plot's. Only the call with
    // the matching one is stored.
    p.plotter.addQuaternion(0, 0, 0, 1);
    p.plotter.addRPY(1, 2, 3);
    p.plotter.addValues(int(M::LinearAcceleration), 1, 2, 3);
    QCOMPARE(p.plotter.sampleCount(), 0);
    p.plotter.addValues(int(M::AngularRate), 1, 2, 3);
    QCOMPARE(p.plotter.sampleCount(), 1);
    // Only angles turn past 180: a rate jumps as it comes.
    p.plotter.addValues(int(M::AngularRate), 170, 0, 0);
    p.plotter.addValues(int(M::AngularRate), -170, 0, 0);
    // Slot 2, after the sample (1, 2, 3) and the 170. The same pair of values is fed as angles
    // below, where the step of -340 gains a turn and gives 190.
    QCOMPARE(p.plotter.history(RpyPlotter::Roll)[2], -170.0f);
    p.plotter.setMeasurement(M::Angles);
    p.plotter.addQuaternion(0, 0, 0, 1);
    // One sample, not four: the change back to angles dropped the three rates, and the quaternion
    // is accepted now. It takes slot 0, which puts the unwrapped 190 in slot 2.
    QCOMPARE(p.plotter.sampleCount(), 1);
    p.plotter.addRPY(170, 0, 0);
    p.plotter.addRPY(-170, 0, 0);
    QCOMPARE(p.plotter.history(RpyPlotter::Roll)[2], 190.0f);
    QCOMPARE(p.plotter.legendName(RpyPlotter::Roll), QStringLiteral("Roll:"));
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
