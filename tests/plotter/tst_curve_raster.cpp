// The curve raster: how much of each pixel a line covers, at any slope, at joins,
// at the clip's edge, and for a lone sample.

#include "views/curve_raster.h"

#include <QTest>

#include <cmath>

namespace {

// Coverage of the pixel at device point (x, y) of the last draw; 0 outside it.
double coverage(const CurveRaster& raster, const QRect& at, int x, int y) {
    if (!at.contains(x, y)) return 0.0;
    return qAlpha(raster.image().pixel(x - at.left(), y - at.top())) / 255.0;
}

double columnSum(const CurveRaster& raster, const QRect& at, int x) {
    double sum = 0;
    for (int y = at.top(); y <= at.bottom(); ++y) sum += coverage(raster, at, x, y);
    return sum;
}

double rowSum(const CurveRaster& raster, const QRect& at, int y) {
    double sum = 0;
    for (int x = at.left(); x <= at.right(); ++x) sum += coverage(raster, at, x, y);
    return sum;
}

const QRect kWide(-1000, -1000, 2000, 2000);

}  // namespace

class TestCurveRaster : public QObject {
    Q_OBJECT
private slots:
    void straightLine_coversItsWidthAtAnySlope_data();
    void straightLine_coversItsWidthAtAnySlope();
    void zigzag_joinsNeitherGapNorDouble();
    void manySegments_lookLikeOne();
    void colour_isPremultipliedPenColour();
    void clip_keepsToTheVisiblePart();
    void loneSample_isADot();
};

void TestCurveRaster::straightLine_coversItsWidthAtAnySlope_data() {
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<qreal>("width");
    // Along its run the line covers width / cos(angle) pixels in every column
    // (every row, when steep): the band of its width cut across.
    QTest::newRow("level, on pixel centres") << QPointF(2, 10.5) << QPointF(40, 10.5) << 2.0;
    QTest::newRow("level, between rows") << QPointF(2, 10.0) << QPointF(40, 10.0) << 2.0;
    QTest::newRow("level, one pixel wide") << QPointF(2, 10.3) << QPointF(40, 10.3) << 1.0;
    QTest::newRow("gentle rise") << QPointF(0, 0) << QPointF(60, 17) << 2.0;
    QTest::newRow("45 degrees") << QPointF(0, 0) << QPointF(40, 40) << 2.0;
    QTest::newRow("steep fall, right to left") << QPointF(30, 0) << QPointF(12, 50) << 2.0;
    QTest::newRow("upright") << QPointF(7.5, 0) << QPointF(7.5, 40) << 2.0;
}

void TestCurveRaster::straightLine_coversItsWidthAtAnySlope() {
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(qreal, width);
    CurveRaster raster;
    const QRect at = raster.draw(QPolygonF{from, to}, width, Qt::red, kWide);
    QVERIFY(!at.isEmpty());
    const QPointF d = to - from;
    const bool steep = std::fabs(d.y()) > std::fabs(d.x());
    const double run = steep ? std::fabs(d.y()) : std::fabs(d.x());
    const double expected = width * std::hypot(d.x(), d.y()) / run;
    // Inner columns (rows) only: the ends are cut square at the end points.
    const int lo = int(std::ceil(std::min(steep ? from.y() : from.x(), steep ? to.y() : to.x()))) + 2;
    const int hi = int(std::floor(std::max(steep ? from.y() : from.x(), steep ? to.y() : to.x()))) - 2;
    QVERIFY(hi > lo);
    for (int i = lo; i <= hi; ++i) {
        const double sum = steep ? rowSum(raster, at, i) : columnSum(raster, at, i);
        QVERIFY2(std::fabs(sum - expected) < 0.03, qPrintable(QString("at %1: %2, not %3").arg(i).arg(sum).arg(expected)));
    }
}

// A curve's segments meet at every sample: the pixels around a join are covered
// no more than fully and no column along the way is left thinner than the line.
void TestCurveRaster::zigzag_joinsNeitherGapNorDouble() {
    QPolygonF zigzag;
    for (int i = 0; i <= 40; ++i) zigzag << QPointF(1.3 * i, i % 2 ? 20.0 : 23.0);
    CurveRaster raster;
    const QRect at = raster.draw(zigzag, 2.0, Qt::green, kWide);
    int full = 0;
    for (int x = 3; x < 50; ++x) {
        QVERIFY2(columnSum(raster, at, x) >= 2.0 - 0.03, qPrintable(QString("column %1: %2").arg(x).arg(columnSum(raster, at, x))));
        for (int y = at.top(); y <= at.bottom(); ++y) full += coverage(raster, at, x, y) == 1.0;
    }
    QVERIFY(full > 40);
}

// Samples along a straight stretch: the joins must not show, pixel by pixel.
void TestCurveRaster::manySegments_lookLikeOne() {
    const QPointF from(0.2, 3.1), to(57.9, 21.4);
    QPolygonF pieces;
    for (int i = 0; i <= 37; ++i) pieces << from + (to - from) * (i / 37.0);
    CurveRaster whole, split;
    const QRect a = whole.draw(QPolygonF{from, to}, 2.0, Qt::red, kWide);
    const QRect b = split.draw(pieces, 2.0, Qt::red, kWide);
    QCOMPARE(a, b);
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x)
            QVERIFY2(std::fabs(coverage(whole, a, x, y) - coverage(split, b, x, y)) <= 2.0 / 255,
                     qPrintable(QString("pixel %1,%2: %3 against %4").arg(x).arg(y)
                                    .arg(coverage(split, b, x, y)).arg(coverage(whole, a, x, y))));
}

void TestCurveRaster::colour_isPremultipliedPenColour() {
    CurveRaster raster;
    const QColor colour(60, 90, 255);
    const QRect at = raster.draw(QPolygonF{QPointF(0, 5.5), QPointF(20, 5.5)}, 2.0, colour, kWide);
    QCOMPARE(QColor::fromRgba(raster.image().pixel(10 - at.left(), 5 - at.top())), colour);
    const QRgb half = raster.image().pixel(10 - at.left(), 4 - at.top());  // a half-covered row
    QVERIFY(std::abs(qAlpha(half) - 128) <= 1);
    QVERIFY(std::abs(qBlue(half) - 128) <= 1 && std::abs(qGreen(half) - 45) <= 1);
}

void TestCurveRaster::clip_keepsToTheVisiblePart() {
    CurveRaster raster;
    const QRect clip(0, 0, 100, 50);
    const QRect at = raster.draw(QPolygonF{QPointF(-30, 20.5), QPointF(130, 20.5)}, 2.0, Qt::red, clip);
    QVERIFY(clip.contains(at));
    QCOMPARE(at.left(), 0);
    QCOMPARE(at.right(), 99);
    QCOMPARE(coverage(raster, at, 0, 20), 1.0);
    QCOMPARE(coverage(raster, at, 99, 20), 1.0);
    // Wholly outside: nothing to draw.
    QVERIFY(raster.draw(QPolygonF{QPointF(-30, 80), QPointF(130, 90)}, 2.0, Qt::red, clip).isEmpty());
}

void TestCurveRaster::loneSample_isADot() {
    CurveRaster raster;
    const QRect at = raster.draw(QPolygonF{QPointF(10, 10)}, 2.0, Qt::red, kWide);
    double sum = 0;
    for (int y = at.top(); y <= at.bottom(); ++y)
        for (int x = at.left(); x <= at.right(); ++x) sum += coverage(raster, at, x, y);
    QCOMPARE(sum, 4.0);  // a two-pixel square on whole pixels
    QCOMPARE(coverage(raster, at, 9, 9), 1.0);
    QCOMPARE(coverage(raster, at, 10, 10), 1.0);
    QCOMPARE(coverage(raster, at, 11, 10), 0.0);
}

QTEST_APPLESS_MAIN(TestCurveRaster)
#include "tst_curve_raster.moc"
