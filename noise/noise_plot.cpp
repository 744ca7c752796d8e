/*
 * Draws a noise report as two log-log panels, gyro above accelerometer, and saves the picture as
 * PNG or SVG. saveNoisePlot picks the paint device by the file's suffix, and paintNoisePlot halves
 * the area and calls paintSensorPlot for each sensor. That one first finds the range of the data,
 * builds two LogScale objects from it, and then paints the grid, the curves with their fitted
 * lines and marks, and the legend. Since the painting code knows only a QPainter and a rectangle,
 * both formats share it.
 */
#include "noise_plot.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <limits>

namespace noise {

namespace {

constexpr int kWidth = 1000, kHeight = 1300;
const QColor kAxisColors[3] = {QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c), QColor(0x1f, 0x77, 0xb4)};
const char* const kAxisNames[3] = {"x", "y", "z"};

QString number(double v) { return QString::number(v, 'g', 3); }

// log10 scales of one panel.
class LogScale {
public:
    // Both limits must be positive. They are widened to whole decades: 0.005 to 30 becomes 0.001
    // to 100, five decades. If both fall on the same power of ten, one decade is added so that map
    // doesn't divide by zero.
    LogScale(double lo, double hi, double from, double to) : lo_(std::floor(std::log10(lo))), hi_(std::ceil(std::log10(hi))), from_(from), to_(to) {
        if (hi_ <= lo_) hi_ = lo_ + 1;
    }
    // With those five decades on pixels 0 to 500, a value of 1 lands at 3 / 5 of the way, 300.
    // from_ may be larger than to_, which turns the direction round.
    double map(double v) const { return from_ + (std::log10(v) - lo_) / (hi_ - lo_) * (to_ - from_); }
    int firstDecade() const { return int(lo_); }
    int lastDecade() const { return int(hi_); }
    double low() const { return std::pow(10.0, lo_); }
    double high() const { return std::pow(10.0, hi_); }

private:
    double lo_, hi_, from_, to_;
};

// Exponents from -2 to 3 are written out, 0.01 to 1000; beyond them the label is like 1e-3 or 1e4.
QString decadeLabel(int e) {
    if (e >= -2 && e <= 3) return QString::number(std::pow(10.0, e), 'g', 6);
    return QStringLiteral("1e%1").arg(e);
}

// Shape 0 is a circle for N, 1 a square for K and anything else a triangle for B. The white
// filling keeps the mark visible on top of the curve.
void marker(QPainter& p, QPointF at, int shape, const QColor& color) {
    p.setPen(QPen(color, 2));
    p.setBrush(Qt::white);
    const double r = 5;
    if (shape == 0) {
        p.drawEllipse(at, r, r);
    } else if (shape == 1) {
        p.drawRect(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r));
    } else {
        QPolygonF t;
        t << QPointF(at.x(), at.y() - r * 1.2) << QPointF(at.x() - r, at.y() + r * 0.8) << QPointF(at.x() + r, at.y() + r * 0.8);
        p.drawPolygon(t);
    }
}

}  // namespace

void paintSensorPlot(QPainter& p, const QRectF& area, const SensorNoise& sensor, const QString& title,
                     const QString& axisLabel, const QString& units, const NoisePlotText& text) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    font.setPixelSize(13);
    p.setFont(font);
    const QFontMetricsF fm(font);
    // Below the frame: the tick labels and the axis label, then six legend lines.
    const double below = fm.height() * 2 + 24 + 6 * (fm.height() + 2) + 12;
    // The margins hold what is drawn outside the frame: 80 pixels on the left for the labels, 20
    // on the right, two text lines above for the title. In an area 1000 wide the frame runs from
    // 80 to 980.
    const QRectF frame(area.left() + 80, area.top() + fm.height() * 2, area.width() - 100,
                       area.height() - fm.height() * 2 - below);

    double tauLo = std::numeric_limits<double>::max(), tauHi = 0, devLo = std::numeric_limits<double>::max(), devHi = 0;
    for (const AxisNoise& a : sensor.axes)
        for (std::size_t i = 0; i < a.taus.size(); ++i) {
            // Written as a negation so that NaN is left out along with zero, neither of which has
            // a place on a log scale. The curve below skips the same points.
            if (!(a.deviations[i] > 0)) continue;
            tauLo = std::min(tauLo, a.taus[i]);
            tauHi = std::max(tauHi, a.taus[i]);
            devLo = std::min(devLo, a.deviations[i]);
            devHi = std::max(devHi, a.deviations[i]);
        }
    // The points read off the lines are on the plot too.
    for (const AxisNoise& a : sensor.axes)
        for (double v : {a.terms.noiseDensity, a.terms.randomWalk})
            if (v > 0) {
                devLo = std::min(devLo, v);
                devHi = std::max(devHi, v);
            }
    // tauHi is still 0 when no axis has a positive deviation. Nothing has been painted yet, so the
    // area stays as it was, and the painter's state is put back before leaving.
    if (tauHi <= 0) {
        p.restore();
        return;
    }
    // N is marked at tau = 1 s and K at 3 s, so the scale must reach both even when the curve
    // doesn't.
    tauLo = std::min(tauLo, 1.0);
    tauHi = std::max(tauHi, 3.0);
    const LogScale x(tauLo, tauHi, frame.left(), frame.right());
    // The factor 1.5 keeps points off the border: a lowest deviation of exactly 0.01 would
    // otherwise sit on the frame's edge, but 0.0067 rounds down to 0.001. Bottom comes before top
    // because pixel y grows downwards.
    const LogScale y(devLo / 1.5, devHi * 1.5, frame.bottom(), frame.top());

    p.fillRect(area, Qt::white);
    p.setPen(Qt::black);
    QFont bold = font;
    bold.setBold(true);
    p.setFont(bold);
    p.drawText(QRectF(area.left(), area.top(), area.width(), fm.height() * 1.6), Qt::AlignCenter, title);
    p.setFont(font);

    // Grid and decade labels.
    for (int e = x.firstDecade(); e <= x.lastDecade(); ++e) {
        const double px = x.map(std::pow(10.0, e));
        p.setPen(QPen(QColor(200, 200, 200), 1));
        p.drawLine(QPointF(px, frame.top()), QPointF(px, frame.bottom()));
        p.setPen(Qt::black);
        p.drawText(QRectF(px - 40, frame.bottom() + 4, 80, fm.height()), Qt::AlignHCenter | Qt::AlignTop, decadeLabel(e));
    }
    for (int e = y.firstDecade(); e <= y.lastDecade(); ++e) {
        const double py = y.map(std::pow(10.0, e));
        p.setPen(QPen(QColor(200, 200, 200), 1));
        p.drawLine(QPointF(frame.left(), py), QPointF(frame.right(), py));
        p.setPen(Qt::black);
        p.drawText(QRectF(frame.left() - 78, py - fm.height() / 2, 72, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("1e%1").arg(e));
    }
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame);
    p.drawText(QRectF(frame.left(), frame.bottom() + fm.height() + 6, frame.width(), fm.height()), Qt::AlignCenter, text.tauAxis);
    // After the turn by -90 degrees the local x axis runs up the page, so the text box is as wide
    // as the frame is high and centred on its middle. The inner save and restore keep the turn
    // away from the drawing that follows.
    p.save();
    p.translate(area.left() + fm.height() * 0.2, frame.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-frame.height() / 2, 0, frame.height(), fm.height() * 1.2), Qt::AlignCenter, axisLabel);
    p.restore();

    // The fitted lines run over the full tau range and may leave the deviation range, which was
    // not widened for their ends. The clip cuts them at the frame and must be off again before the
    // legend, which lies below it.
    p.setClipRect(frame);
    for (int a = 0; a < 3; ++a) {
        const AxisNoise& axis = sensor.axes[a];
        const QColor color = kAxisColors[a];
        QPainterPath curve;
        for (std::size_t i = 0; i < axis.taus.size(); ++i) {
            if (!(axis.deviations[i] > 0)) continue;
            const QPointF pt(x.map(axis.taus[i]), y.map(axis.deviations[i]));
            if (curve.elementCount() == 0)
                curve.moveTo(pt);
            else
                curve.lineTo(pt);
        }
        p.setPen(QPen(color, 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(curve);
        // The fitted lines across the whole plot: sigma = N / sqrt(tau), sigma = K sqrt(tau / 3).
        const NoiseTerms& t = axis.terms;
        // A power of tau is a straight line on log-log scales, so its two end points are enough.
        // With N = 0.01 the dashed line passes 0.01 at tau = 1 and 0.001 at tau = 100.
        const double lo = x.low(), hi = x.high();
        if (t.noiseDensity > 0) {
            p.setPen(QPen(color, 1.2, Qt::DashLine));
            p.drawLine(QPointF(x.map(lo), y.map(t.noiseDensity / std::sqrt(lo))),
                       QPointF(x.map(hi), y.map(t.noiseDensity / std::sqrt(hi))));
        }
        if (t.randomWalk > 0) {
            p.setPen(QPen(color, 1.2, Qt::DotLine));
            p.drawLine(QPointF(x.map(lo), y.map(t.randomWalk * std::sqrt(lo / 3))),
                       QPointF(x.map(hi), y.map(t.randomWalk * std::sqrt(hi / 3))));
        }
        if (t.noiseDensity > 0) marker(p, QPointF(x.map(1.0), y.map(t.noiseDensity)), 0, color);
        if (t.randomWalk > 0) marker(p, QPointF(x.map(3.0), y.map(t.randomWalk)), 1, color);
        // biasInstability is the curve's minimum divided by 0.664; multiplying undoes that and
        // puts the triangle on the curve itself.
        if (t.biasInstability > 0)
            marker(p, QPointF(x.map(t.biasInstabilityTau), y.map(t.biasInstability * 0.664)), 2, color);
    }
    p.setClipping(false);

    // Legend: one line per axis with its numbers and ranges, then what the marks mean.
    double ly = frame.bottom() + fm.height() * 2 + 24;
    for (int a = 0; a < 3; ++a) {
        const NoiseTerms& t = sensor.axes[a].terms;
        p.setPen(QPen(kAxisColors[a], 3));
        p.drawLine(QPointF(frame.left(), ly + fm.height() / 2), QPointF(frame.left() + 24, ly + fm.height() / 2));
        p.setPen(Qt::black);
        // An empty range, where the term nowhere makes up half of the fit, is shown as a dash.
        auto range = [](const TauRange& r) {
            return r.empty() ? QStringLiteral("\u2014") : QStringLiteral("%1\u2013%2 s").arg(number(r.from), number(r.to));
        };
        p.drawText(QPointF(frame.left() + 32, ly + fm.ascent()),
                   QStringLiteral("%1:  N %2 (\u03c4 %3)   K %4 (\u03c4 %5)   B %6 (\u03c4 %7 s)")
                       .arg(QLatin1String(kAxisNames[a]), number(t.noiseDensity), range(t.noiseDensityRange),
                            number(t.randomWalk), range(t.randomWalkRange), number(t.biasInstability),
                            number(t.biasInstabilityTau)));
        ly += fm.height() + 2;
    }
    // These three lines and the three axis lines are the six that below leaves room for; a further
    // line needs that count raised too.
    p.drawText(QPointF(frame.left(), ly + fm.ascent()), units);
    ly += fm.height() + 2;
    p.drawText(QPointF(frame.left(), ly + fm.ascent()), text.noiseLine);
    ly += fm.height() + 2;
    p.drawText(QPointF(frame.left(), ly + fm.ascent()), text.walkLine);
    p.restore();
}

void paintNoisePlot(QPainter& painter, const QRectF& area, const NoiseReport& report, const NoisePlotText& text) {
    const QRectF top(area.left(), area.top(), area.width(), area.height() / 2);
    const QRectF bottom(area.left(), area.top() + area.height() / 2, area.width(), area.height() / 2);
    paintSensorPlot(painter, top, report.gyro, text.gyroTitle, text.gyroAxis, text.gyroUnits, text);
    paintSensorPlot(painter, bottom, report.accel, text.accelTitle, text.accelAxis, text.accelUnits, text);
}

bool saveNoisePlot(const NoiseReport& report, const QString& path, QString& error) {
    // Lower-casing lets .PNG and .SVG through as well. Another suffix, or none, writes no file and
    // sets error.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const QRectF area(0, 0, kWidth, kHeight);
    if (suffix == QLatin1String("png")) {
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the image is saved.
            QPainter painter(&image);
            paintNoisePlot(painter, area, report);
        }
        if (!image.save(path, "PNG")) {
            error = path + QStringLiteral(": cannot be written");
            return false;
        }
        return true;
    }
    if (suffix == QLatin1String("svg")) {
        QSvgGenerator svg;
        svg.setFileName(path);
        svg.setSize(QSize(kWidth, kHeight));
        svg.setViewBox(area);
        svg.setTitle(QStringLiteral("Allan deviation"));
        QPainter painter;
        // begin fails when the generator can't open its file, for instance in a folder that
        // doesn't exist; this is where a bad path shows up for SVG, while PNG finds out on saving.
        if (!painter.begin(&svg)) {
            error = path + QStringLiteral(": cannot be written");
            return false;
        }
        paintNoisePlot(painter, area, report);
        // Ending the painter makes the generator finish the document, so the file is complete
        // before true is returned.
        painter.end();
        return true;
    }
    error = path + QStringLiteral(": the plot is written as .png or .svg");
    return false;
}

}  // namespace noise
