// The plot's parts without a view: the history that sizes itself to the rate, the
// stretch of time shown while live and paused, the thinned curve and the CSV.

#include "views/curve_path.h"
#include "views/curve_raster.h"
#include "views/plot_csv.h"
#include "views/plot_history.h"
#include "views/plot_time_span.h"

#include <QTest>

#include <cmath>
#include <limits>

// Feeds synthetic samples to the plot's data classes and checks the numbers they give back, with
// no view involved. Samples enter a PlotHistory; index searches and PlotTimeSpan pick the stretch
// to show, curvePath or CurveColumns turn that stretch into polylines, and plotCsv writes it as
// text. Qt Test runs the private slots, filling the table of a slot that has a _data partner
// first. Each test builds its own objects, so the tests share no state and may run in any order.
class TestPlotParts : public QObject {
    Q_OBJECT
private slots:
    void history_holdsTheLongestWindow_data();
    void history_holdsTheLongestWindow();
    void history_timeGoingBack_keptSorted();
    void history_searches();
    void span_liveFollowsNewest_pausedStays();
    void span_zoomKeepsAnchor_panStaysWithinHeld();
    void curve_fewSamples_everyPoint();
    void curve_manySamples_columnsCoverTheSamePixels();
    void curve_nonFinite_gap();
    void columns_frameByFrame_sameAsAtOnce();
    void csv_header_timesAndWrappedAngles();
};

// The column's name and type must match the QFETCH in the test of the same name, which runs once
// for each row.
void TestPlotParts::history_holdsTheLongestWindow_data() {
    QTest::addColumn<double>("rate");
    QTest::newRow("10 Hz") << 10.0;
    QTest::newRow("100 Hz") << 100.0;
    QTest::newRow("1000 Hz") << 1000.0;
}

// After 90 s of samples the history still reaches 60 s back, and no more than a
// doubling past it.
void TestPlotParts::history_holdsTheLongestWindow() {
    QFETCH(double, rate);
    PlotHistory h;
    // 90 s overfills the 60 s to be kept: 900, 9000 and 90000 samples for the three rates.
    const int n = int(90 * rate);
    for (int i = 0; i < n; ++i)
        h.append(100.0 + i / rate, float(i), 0, 0);
    QVERIFY(h.newestTime() - h.oldestTime() >= PlotHistory::kKeepSeconds);
    // The bound grows with the rate: at 100 Hz it is 4 * 60 * 100 = 24000 samples. The floor of
    // 1024 would only count at rates under about 4.3 Hz.
    QVERIFY2(h.capacity() <= std::max(1024, int(4 * PlotHistory::kKeepSeconds * rate)),
             qPrintable(QString::number(h.capacity())));
    // Sample numbers up to 89999 are exact in a float, so they can be compared for equality here
    // and in the loop below.
    QCOMPARE(h.value(0, h.size() - 1), float(n - 1));
    // Oldest first, one sample apart.
    for (int i = 1; i < h.size(); ++i)
        QCOMPARE(h.value(0, i), h.value(0, i - 1) + 1.0f);
    // A cleared history must take samples again, even one at 5 s, long before the times it held.
    h.clear();
    QVERIFY(h.empty());
    h.append(5, 1, 2, 3);
    QCOMPARE(h.size(), 1);
    QCOMPARE(h.value(2, 0), 3.0f);
}

// A sample whose time goes back or is NaN is kept, but under the newest time so far: 10, 9, NaN,
// 11 are stored as 10, 10, 10, 11. Searching by time depends on times that never decrease.
void TestPlotParts::history_timeGoingBack_keptSorted() {
    PlotHistory h;
    h.append(10.0, 1, 0, 0);
    h.append(9.0, 2, 0, 0);
    h.append(std::numeric_limits<double>::quiet_NaN(), 3, 0, 0);
    h.append(11.0, 4, 0, 0);
    QCOMPARE(h.size(), 4);
    QCOMPARE(h.time(1), 10.0);
    QCOMPARE(h.time(2), 10.0);
    QCOMPARE(h.time(3), 11.0);
}

// lowerBound gives the first index at or after a time, and the size (10) when there is none, which
// is no valid index. lastAtOrBefore gives the last index at or before it, and -1 when there is
// none. Between samples, at 3.5, they differ: 4 and 3.
void TestPlotParts::history_searches() {
    PlotHistory h;
    for (int i = 0; i < 10; ++i)
        h.append(i, 0, 0, 0);
    QCOMPARE(h.lowerBound(3.0), 3);
    QCOMPARE(h.lowerBound(3.5), 4);
    QCOMPARE(h.lowerBound(-1.0), 0);
    QCOMPARE(h.lowerBound(20.0), 10);
    QCOMPARE(h.lastAtOrBefore(3.0), 3);
    QCOMPARE(h.lastAtOrBefore(3.5), 3);
    QCOMPARE(h.lastAtOrBefore(-1.0), -1);
}

void TestPlotParts::span_liveFollowsNewest_pausedStays() {
    PlotTimeSpan s;
    QCOMPARE(s.window(), 10.0);
    QCOMPARE(s.right(50.0), 50.0);
    QCOMPARE(s.span(), 10.0);
    // From here the right edge is frozen at 50, whatever newest time is passed in.
    s.pause(50.0);
    QVERIFY(s.paused());
    QCOMPARE(s.right(80.0), 50.0);
    QCOMPARE(s.reference(80.0), 50.0);
    // A new window while paused changes the span but leaves the right edge, so the stretch grows
    // to the left: [20, 50].
    s.setWindow(30.0);
    QCOMPARE(s.span(), 30.0);
    QCOMPARE(s.right(80.0), 50.0);
    s.resume();
    QCOMPARE(s.right(80.0), 80.0);
    QCOMPARE(s.reference(80.0), 80.0);
    // Zero and NaN are ignored; the 30 set before stays.
    s.setWindow(0.0);
    s.setWindow(std::numeric_limits<double>::quiet_NaN());
    QCOMPARE(s.window(), 30.0);
}

void TestPlotParts::span_zoomKeepsAnchor_panStaysWithinHeld() {
    PlotTimeSpan s;
    s.zoom(0.5, 45.0, 0.0, 50.0);  // live: nothing
    QCOMPARE(s.span(), 10.0);
    s.pause(50.0);
    // The anchor keeps its share of the span: 45 is half way into [40, 50].
    s.zoom(0.5, 45.0, 0.0, 50.0);
    QCOMPARE(s.span(), 5.0);
    // Halving [40, 50] around 45 leaves 2.5 s on either side: [42.5, 47.5].
    QCOMPARE(s.right(60.0), 47.5);
    s.zoom(1e-6, 45.0, 0.0, 50.0);
    QCOMPARE(s.span(), PlotTimeSpan::kShortestSpan);
    s.zoom(1e6, 45.0, 0.0, 50.0);
    // Zooming out stops at 60 s, though only 50 s are held here.
    QCOMPARE(s.span(), 60.0);
    QVERIFY(s.right(60.0) <= 50.0);
    s.setWindow(10.0);
    s.pan(-15.0, 0.0, 50.0);
    // Landing on 35 after a pan of -15 also shows that zooming out had left the right edge at 50.
    QCOMPARE(s.right(60.0), 35.0);
    // Never past the newest sample, and never so early that nothing held is seen.
    s.pan(100.0, 0.0, 50.0);
    QCOMPARE(s.right(60.0), 50.0);
    s.pan(-1000.0, 0.0, 50.0);
    // The edge stops 1 s after the oldest sample, so [-9, 1] still shows some data.
    QCOMPARE(s.right(60.0), 1.0);
}

void TestPlotParts::curve_fewSamples_everyPoint() {
    PlotHistory h;
    CurveExtent none{};
    // Nothing held, or nothing in the stretch: no line, and no sample read.
    QVERIFY(curvePath(h, 0, 0, -1, 0.0, 0.0, 0.01, &none).empty());
    // Written as a negation so that an extent holding NaN would count as empty too.
    QVERIFY(!(none.lowest <= none.highest));
    for (int i = 0; i < 50; ++i)
        h.append(10.0 + 0.1 * i, float(i), float(-i), 0);
    // Samples are held now, but the first index lies after the last: an empty stretch, not an
    // error.
    QVERIFY(curvePath(h, 0, 30, 20, 0.0, 0.0, 0.01, &none).empty());
    CurveExtent e{};
    // Both indices are included, so 10 to 19 give ten points. Samples are 0.1 s apart and columns
    // 0.01 s wide, so nothing is thinned. Sample 10, at 11.0 s, is drawn at x = 1.0, counted from
    // 10.0.
    const QPainterPath p = toPath(curvePath(h, 1, 10, 19, 10.0, 10.0, 0.01, &e));
    QCOMPARE(p.elementCount(), 10);
    QVERIFY(p.elementAt(0).isMoveTo());
    QCOMPARE(QPointF(p.elementAt(0)), QPointF(1.0, -10.0));
    QCOMPARE(QPointF(p.elementAt(9)).y(), -19.0);
    QCOMPARE(e.lowest, -19.0f);
    QCOMPARE(e.highest, -10.0f);
}

// 60 s at 1000 Hz in 600 columns: a few points a column, drawn over the same
// pixels as the line through every sample.
void TestPlotParts::curve_manySamples_columnsCoverTheSamePixels() {
    PlotHistory h;
    const int n = 60000;
    for (int i = 0; i < n; ++i) {
        const double t = i / 1000.0;
        // The last term is a repeatable jitter of 0 to 3.6, so neighbouring samples differ and
        // each column has a real height to preserve.
        h.append(t, float(40 * std::sin(t) + 8 * std::sin(37 * t) + ((i * 7919) % 13) * 0.3), 0, 0);
    }
    const int width = 600, height = 300;
    const double columnSeconds = 60.0 / width;
    CurveExtent e{};
    const Polylines thin = curvePath(h, 0, 0, n - 1, 0.0, 0.0, columnSeconds, &e);
    QCOMPARE(int(thin.size()), 1);
    // A column takes in 100 samples here; at most 2408 points may remain of 60000.
    QVERIFY2(thin.front().size() <= 4 * width + 8, qPrintable(QString::number(thin.front().size())));
    QPolygonF all;
    for (int i = 0; i < n; ++i)
        all << QPointF(h.time(i), double(h.value(0, i)));
    // The scale applies first, then the shift: 10 pixels a second and 2.5 a unit, with y flipped
    // because pixel rows count downwards. A value of 40 lands on row 150 - 100 = 50.
    const QTransform toPixels = QTransform::fromScale(width / 60.0, -height / 120.0) * QTransform::fromTranslate(0, height / 2.0);
    const QRect clip(0, 0, width, height);
    CurveRaster a, b;
    const QRect ra = a.draw(toPixels.map(all), 2.0, Qt::white, clip);
    const QRect rb = b.draw(toPixels.map(thin.front()), 2.0, Qt::white, clip);
    // Equal rectangles are what allows the images to be compared pixel by pixel below.
    QCOMPARE(ra, rb);
    int differ = 0, covered = 0;
    for (int y = 0; y < ra.height(); ++y)
        for (int x = 0; x < ra.width(); ++x) {
            // Solid in one, not even faintly drawn in the other.
            const int alphaA = qAlpha(a.image().pixel(x, y));
            const int alphaB = qAlpha(b.image().pixel(x, y));
            covered += alphaA > 127 ? 1 : 0;
            differ += (alphaA > 127 && alphaB < 32) || (alphaB > 127 && alphaA < 32) ? 1 : 0;
        }
    // Fewer than one pixel in 200 of the solid ones may differ; the thresholds above already let
    // antialiased edges vary.
    QVERIFY2(differ * 200 < covered, qPrintable(QString("%1 of %2 pixels differ").arg(differ).arg(covered)));
}

void TestPlotParts::curve_nonFinite_gap() {
    PlotHistory h;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float v : {1.0f, 2.0f, nan, 4.0f, 5.0f})
        h.append(h.empty() ? 0.0 : h.newestTime() + 1.0, v, 0, 0);
    CurveExtent e{};
    const QPainterPath p = toPath(curvePath(h, 0, 0, 4, 0.0, 0.0, 0.001, &e));
    // Four points for five samples: the NaN has none, and the line starts anew at (3, 4).
    QCOMPARE(p.elementCount(), 4);
    QVERIFY(p.elementAt(2).isMoveTo());
    QCOMPARE(QPointF(p.elementAt(2)), QPointF(3, 4));
    QCOMPARE(e.highest, 5.0f);
    // Thinned too: the gap stays.
    PlotHistory many;
    for (int i = 0; i < 4000; ++i)
        many.append(i * 0.001, i == 2000 ? nan : 1.0f, 0, 0);
    QCOMPARE(int(curvePath(many, 0, 0, 3999, 0.0, 0.0, 0.1, &e).size()), 2);
}

// Folding a live stream in frame by frame gives the lines of one fold of it all,
// and a view moved before what the columns hold starts them again.
void TestPlotParts::columns_frameByFrame_sameAsAtOnce() {
    PlotHistory h;
    CurveColumns live;
    // A column is 12.5 ms wide, and the live columns are updated every 17 samples, so updates
    // often end inside a column that the next one must continue.
    const double width = 10.0 / 800;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 30000; ++i) {
        const double t = i / 1000.0;
        h.append(t, i == 25000 ? nan : float(30 * std::sin(t) + (i % 7)), float(i % 11), -1.0f);
        if (i % 17 == 0)
            live.update(h, width, 0.0, std::max(0.0, t - 10.0));
    }
    const double from = h.newestTime() - 10.0, to = h.newestTime();
    live.update(h, width, 0.0, from);
    CurveColumns once;
    once.update(h, width, 0.0, from);
    // The 10 s in view need 800 columns, while all 30 s would take 2400: the upper limit shows
    // that old columns are let go.
    QVERIFY(live.columnCount() >= 800 && live.columnCount() <= 1800);
    Polylines a[3], b[3];
    CurveExtent ea{}, eb{};
    live.paths(3, from, to, a, &ea);
    once.paths(3, from, to, b, &eb);
    for (int c = 0; c < 3; ++c)
        QCOMPARE(a[c], b[c]);
    QCOMPARE(int(a[0].size()), 2);  // the NaN breaks the first curve's line
    // The line ends at the newest sample itself, not at the edge of its column.
    QCOMPARE(a[0].back().back(), QPointF(h.newestTime(), double(h.value(0, h.size() - 1))));
    QCOMPARE(ea.lowest, eb.lowest);
    QCOMPARE(ea.highest, eb.highest);
    QVERIFY(eb.lowest <= -1.0f && eb.highest >= 10.0f);
    // Panned back 15 s: the columns there are made from the history.
    live.update(h, width, 0.0, from - 15.0);
    // Starts from empty columns again, so that the comparison owes nothing to the earlier stretch.
    once = CurveColumns();
    once.update(h, width, 0.0, from - 15.0);
    live.paths(3, from - 15.0, to - 15.0, a, &ea);
    once.paths(3, from - 15.0, to - 15.0, b, &eb);
    // Without this, two empty results would pass as equal.
    QVERIFY(!a[1].empty());
    QCOMPARE(a[1], b[1]);
}

void TestPlotParts::csv_header_timesAndWrappedAngles() {
    PlotHistory h;
    h.append(100.0, 190.0f, -0.1f, 720.0f);
    h.append(100.25, 10.5f, 1e-7f, std::numeric_limits<float>::quiet_NaN());
    h.append(101.000001, 1, 2, 3);
    // Times count from the first row written. With the last argument true, angles are wrapped: 190
    // becomes -170 and 720 becomes 0.
    QCOMPARE(QString::fromStdString(plotCsv(h, 0, 2, {"roll [deg]", "pitch [deg]", "yaw [deg]"}, 3, true)),
             QString("time [s],roll [deg],pitch [deg],yaw [deg]\n"
                     "0.000000,-170,-0.1,0\n"
                     "0.250000,10.5,1e-07,nan\n"
                     "1.000001,1,2,3\n"));
    // Row 1 alone: its time becomes zero although it is not the oldest sample held, and only the
    // first value is written.
    QCOMPARE(QString::fromStdString(plotCsv(h, 1, 1, {"pressure [hPa]"}, 1, false)),
             QString("time [s],pressure [hPa]\n0.000000,10.5\n"));
    QCOMPARE(QString::fromStdString(plotCsv(h, 2, 1, {"x"}, 1, false)), QString("time [s],x\n"));
}

// Creates no application object, so a test added here can't use widgets or wait on an event loop.
QTEST_APPLESS_MAIN(TestPlotParts)
#include "tst_plot_parts.moc"
