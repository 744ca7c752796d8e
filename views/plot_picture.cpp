#include "plot_picture.h"

#include <cmath>
#include <limits>

double PlotPicture::levelRow(const Polylines& lines, const QRectF& plot, const QSizeF& pixels) {
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    if (lines.size() != 1 || lines.front().isEmpty() || !(plot.width() > 0.0) || !(plot.height() > 0.0))
        return none;
    const double pixelsPerUnit = pixels.height() / plot.height();
    const double edge = kRowTolerance * plot.width() / pixels.width();
    const QPolygonF& line = lines.front();
    // From the left edge (or before it) to the right one: a curve that begins
    // inside the plot still grows across it.
    if (line.front().x() > plot.left() + edge || line.back().x() < plot.right() - edge)
        return none;
    const double start = line.front().y();
    for (const QPointF& p : line) {
        if (!(std::fabs(p.y() - start) * pixelsPerUnit <= kRowTolerance))
            return none;
    }
    return (start - plot.top()) * pixelsPerUnit;
}

bool PlotPicture::looksLike(const PlotPicture& other) const {
    if (!live || !other.live || viewport != other.viewport || measurement != other.measurement || curves != other.curves || span != other.span || yMin != other.yMin ||
        yMax != other.yMax || texts != other.texts)
        return false;
    for (int c = 0; c < curves && c < 3; ++c) {
        // NaN compares false: a curve that is not level never looks alike.
        if (!(std::fabs(rows[c] - other.rows[c]) <= kRowTolerance))
            return false;
    }
    return true;
}
