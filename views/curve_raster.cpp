#include "curve_raster.h"

#include <algorithm>
#include <cmath>

namespace {

// Share of the pixel row [j, j + 1] inside [lo, hi].
qreal overlap(qreal lo, qreal hi, int j) { return std::max<qreal>(0.0, std::min<qreal>(hi, j + 1) - std::max<qreal>(lo, j)); }

}  // namespace

QRect CurveRaster::draw(const QPolygonF& line, qreal width, const QColor& colour, const QRect& clip) {
    const qreal half = width / 2.0;
    const QRect bounds = line.boundingRect().adjusted(-half - 1, -half - 1, half + 1, half + 1).toAlignedRect();
    area_ = bounds & clip;
    if (area_.isEmpty() || line.isEmpty())
        return QRect();
    // Kept from call to call: a new image each paint cost page faults.
    if (image_.width() < area_.width() || image_.height() < area_.height())
        image_ = QImage(std::max(area_.width(), image_.width()), std::max(area_.height(), image_.height()),
                        QImage::Format_ARGB32_Premultiplied);
    bits_ = reinterpret_cast<QRgb*>(image_.bits());
    stride_ = image_.bytesPerLine() / qsizetype(sizeof(QRgb));
    for (int y = 0; y < area_.height(); ++y)
        std::fill_n(bits_ + y * stride_, area_.width(), QRgb(0));
    if (colour.rgba() != colour_ || shades_[255] == 0) {
        colour_ = colour.rgba();
        for (int alpha = 0; alpha < 256; ++alpha)
            shades_[alpha] = qPremultiply(
                qRgba(qRed(colour_), qGreen(colour_), qBlue(colour_), alpha * qAlpha(colour_) / 255));
    }
    if (line.size() == 1) {
        dot(line.front(), half);
    } else {
        for (int i = 0; i + 1 < line.size(); ++i)
            segment(line[i], line[i + 1], half);
    }
    return area_;
}

void CurveRaster::cover(int x, int y, qreal share) {
    x -= area_.left();
    y -= area_.top();
    if (x < 0 || y < 0 || x >= area_.width() || y >= area_.height() || !(share > 0))
        return;
    const int alpha = std::min(255, int(share * 255.0 + 0.5));
    QRgb& pixel = bits_[y * stride_ + x];
    if (alpha > qAlpha(pixel))
        pixel = shades_[alpha];
}

// Pixel centres lie at half-integers. A segment covers every column its run
// touches, so the column of a join is covered by both segments that meet there.
void CurveRaster::segment(QPointF a, QPointF b, qreal half) {
    const qreal dx = b.x() - a.x();
    const qreal dy = b.y() - a.y();
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return;
    if (dx == 0 && dy == 0) {
        dot(a, half);
        return;
    }
    const bool steep = std::fabs(dy) > std::fabs(dx);
    if (steep) {  // walk the rows: swap the roles of x and y
        a = QPointF(a.y(), a.x());
        b = QPointF(b.y(), b.x());
    }
    if (a.x() > b.x())
        std::swap(a, b);
    const qreal slope = (b.y() - a.y()) / (b.x() - a.x());
    // The band of the line's width, measured down a column (along a row when steep).
    const qreal across = half * std::sqrt(1.0 + slope * slope);
    const int first = int(std::floor(a.x()));
    const int last = int(std::floor(b.x()));
    for (int i = first; i <= last; ++i) {
        // At the column's centre, even where that lies a little past an end point:
        // both segments of a straight join then agree on the column.
        const qreal mid = a.y() + slope * (i + 0.5 - a.x());
        const qreal lo = mid - across;
        const qreal hi = mid + across;
        for (int j = int(std::floor(lo)); j <= int(std::floor(hi)); ++j) {
            const qreal share = overlap(lo, hi, j);
            if (steep)
                cover(j, i, share);
            else
                cover(i, j, share);
        }
    }
}

void CurveRaster::dot(QPointF at, qreal half) {
    for (int j = int(std::floor(at.y() - half)); j <= int(std::floor(at.y() + half)); ++j)
        for (int i = int(std::floor(at.x() - half)); i <= int(std::floor(at.x() + half)); ++i)
            cover(i, j, overlap(at.x() - half, at.x() + half, i) * overlap(at.y() - half, at.y() + half, j));
}
