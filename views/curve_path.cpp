#include "curve_path.h"

#include "views/plot_history.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The samples of one pixel column that the line through it needs.
struct Column {
    int first = -1, low = -1, high = -1, last = -1;
    void take(int i, float v, const PlotHistory& h, int curve) {
        if (first < 0) {
            first = low = high = last = i;
            return;
        }
        if (v < h.value(curve, low))
            low = i;
        if (v > h.value(curve, high))
            high = i;
        last = i;
    }
};

class PathBuilder {
public:
    PathBuilder(const PlotHistory& h, int curve, double origin) : h_(h), curve_(curve), origin_(origin) {}
    void point(int i) {
        if (i == previous_)
            return;
        previous_ = i;
        const QPointF p(h_.time(i) - origin_, double(h_.value(curve_, i)));
        if (drawing_)
            path_.lineTo(p);
        else
            path_.moveTo(p);
        drawing_ = true;
    }
    void column(const Column& c) {
        if (c.first < 0)
            return;
        int middle[2] = {std::min(c.low, c.high), std::max(c.low, c.high)};
        for (int i : {c.first, middle[0], middle[1], c.last})
            point(i);
    }
    void gap() { drawing_ = false; }
    QPainterPath take() { return std::move(path_); }
    void reserve(int n) { path_.reserve(n); }

private:
    const PlotHistory& h_;
    int curve_;
    double origin_;
    QPainterPath path_;
    bool drawing_ = false;
    int previous_ = -1;
};

}  // namespace

QPainterPath curvePath(const PlotHistory& history, int curve, int first, int last, double origin, double left,
                       double columnSeconds, CurveExtent* extent) {
    float lowest = std::numeric_limits<float>::infinity();
    float highest = -lowest;
    PathBuilder path(history, curve, origin);
    first = std::max(first, 0);
    last = std::min(last, history.size() - 1);
    const int count = last - first + 1;
    const double columns = columnSeconds > 0.0 ? (history.time(std::max(last, 0)) - left) / columnSeconds : 0.0;
    const bool thin = count > 0 && columnSeconds > 0.0 && double(count) > 4.0 * std::max(columns, 1.0);
    path.reserve(thin ? int(4.0 * columns) + 8 : std::max(count, 0));
    Column column;
    double columnIndex = std::numeric_limits<double>::quiet_NaN();
    for (int i = first; i <= last; ++i) {
        const float v = history.value(curve, i);
        if (!std::isfinite(v)) {
            path.column(column);
            column = Column();
            path.gap();
            continue;
        }
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
        if (!thin) {
            path.point(i);
            continue;
        }
        const double at = std::floor((history.time(i) - left) / columnSeconds);
        if (at != columnIndex) {
            path.column(column);
            column = Column();
            columnIndex = at;
        }
        column.take(i, v, history, curve);
    }
    path.column(column);
    if (extent)
        *extent = CurveExtent{lowest, highest};
    return path.take();
}
