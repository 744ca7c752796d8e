/*
 * Turns samples of a plot history into polylines, thinned to a few points per time column.
 * curvePath() does it in one pass over an index range and keeps nothing. CurveColumns keeps its
 * columns between frames: update() folds in new samples and must run before paths(), which builds
 * the lines from the columns alone. Both break a line at values that are not finite and report the
 * lowest and highest value they met, and toPath() makes either result drawable.
 */
#include "curve_path.h"

#include "views/plot_history.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The samples of one pixel column that the line through it needs.
struct Column {
    // Indices into the history, all -1 while the column is empty and all set by its first sample.
    // Strict comparisons keep the earliest of equal extremes.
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
        // One sample can fill several roles in a column. Since column() passes indices in
        // ascending order, repeats are neighbours and this test drops them.
        if (i == previous_)
            return;
        previous_ = i;
        const QPointF p(h_.time(i) - origin_, double(h_.value(curve_, i)));
        if (drawing_)
            lines_.back() << p;
        else
            lines_.push_back(QPolygonF{p});
        drawing_ = true;
    }
    void column(const Column& c) {
        if (c.first < 0)
            return;
        // Sorting the two extremes by index puts them in time order. Samples 10 to 14 with values
        // 3, 1, 5, 2, 4 have their low at 11 and high at 12, so points 10, 11, 12 and 14 are
        // drawn.
        int middle[2] = {std::min(c.low, c.high), std::max(c.low, c.high)};
        for (int i : {c.first, middle[0], middle[1], c.last})
            point(i);
    }
    // Only the next point starts a new line, so a run of gaps leaves no empty polylines.
    void gap() { drawing_ = false; }
    Polylines take() { return std::move(lines_); }

private:
    const PlotHistory& h_;
    int curve_;
    double origin_;
    Polylines lines_;
    bool drawing_ = false;
    int previous_ = -1;
};

}  // namespace

QPainterPath toPath(const Polylines& lines) {
    QPainterPath path;
    for (const QPolygonF& line : lines)
        path.addPolygon(line);
    return path;
}

Polylines curvePath(const PlotHistory& history, int curve, int first, int last, double origin, double left,
                       double columnSeconds, CurveExtent* extent) {
    // Inverted bounds let the first finite value set both, and remain as the sign that there was
    // none.
    float lowest = std::numeric_limits<float>::infinity();
    float highest = -lowest;
    PathBuilder path(history, curve, origin);
    first = std::max(first, 0);
    last = std::min(last, history.size() - 1);
    const int count = last - first + 1;
    if (count <= 0) {
        if (extent)
            *extent = CurveExtent{lowest, highest};
        return {};
    }
    const double columns = columnSeconds > 0.0 ? (history.time(last) - left) / columnSeconds : 0.0;
    // A column yields up to four points, so thinning pays only above four samples per column. Over
    // 1000 columns, 60000 samples are thinned and 3000 are drawn as they are. The floor of one
    // column covers a last sample at or before `left`.
    const bool thin = count > 0 && columnSeconds > 0.0 && double(count) > 4.0 * std::max(columns, 1.0);
    Column column;
    // NaN differs from every number, so the first finite sample always opens a column.
    double columnIndex = std::numeric_limits<double>::quiet_NaN();
    for (int i = first; i <= last; ++i) {
        const float v = history.value(curve, i);
        if (!std::isfinite(v)) {
            // Flushes what came before the gap. Later samples of the same pixel column collect in
            // a new Column and start a new line.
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
    // The last column has no successor to flush it. Without thinning it is empty and adds nothing.
    path.column(column);
    if (extent)
        *extent = CurveExtent{lowest, highest};
    return path.take();
}

void CurveColumns::update(const PlotHistory& history, double columnSeconds, double origin, double from) {
    // A view that moved back forces a rebuild only if the history still holds samples older than
    // the columns cover; otherwise there would be nothing to gain.
    const bool fresh = &history != history_ || history.clears() != clears_ || columnSeconds != width_ ||
                       origin != origin_ || history.appended() < seen_ ||
                       (from < coveredFrom_ && !history.empty() && history.oldestTime() < coveredFrom_);
    int start = 0;
    if (fresh) {
        columns_.clear();
        front_ = 0;
        history_ = &history;
        clears_ = history.clears();
        // Width and origin must be set before indexOf() is used below, as it computes with both.
        width_ = columnSeconds;
        origin_ = origin;
        // From the start of the column before the view's, so that it is whole.
        coveredFrom_ = origin_ + double(indexOf(from) - 1) * width_;
        start = std::max(0, history.lowerBound(coveredFrom_));
    } else {
        // New samples sit at the end of the history: with 1050 appended, 1000 seen and 600 held,
        // folding starts at 550. If more arrived than it holds, all that remain are folded.
        const unsigned long long fresher = history.appended() - seen_;
        start = fresher >= (unsigned long long)history.size() ? 0 : history.size() - int(fresher);
    }
    seen_ = history.appended();
    for (int i = start; i < history.size(); ++i)
        fold(history, i);
    // Columns that left the view on the left go; the vector is compacted now and then.
    const long long keep = indexOf(from) - 1;
    while (front_ < columns_.size() && columns_[front_].index < keep)
        ++front_;
    // Waiting until over half the entries are dead means each erase moves fewer columns than it
    // removes.
    if (front_ > 4096 && front_ * 2 > columns_.size()) {
        columns_.erase(columns_.begin(), columns_.begin() + long(front_));
        front_ = 0;
    }
    // Dropped columns no longer count as covered, so a later view reaching back before this point
    // triggers the rebuild above.
    if (!columns_.empty() && front_ < columns_.size())
        coveredFrom_ = std::max(coveredFrom_, origin_ + double(columns_[front_].index) * width_);
}

void CurveColumns::fold(const PlotHistory& history, int i) {
    const double t = history.time(i);
    const long long index = indexOf(t);
    // Only the newest column is compared, so samples must come in time order for columns_ to stay
    // sorted. A stretch without samples gets no column.
    if (columns_.empty() || columns_.back().index != index)
        columns_.push_back(Column{index, {}});
    Column& column = columns_.back();
    for (int c = 0; c < 3; ++c) {
        const float v = history.value(c, i);
        Curve& k = column.curves[c];
        if (!std::isfinite(v)) {
            k.broken = true;
            continue;
        }
        if (!k.any) {
            // Keeps broken, because a value that is not finite may have come before the column's
            // first finite one.
            k = Curve{v, v, v, v, t, t, t, t, true, k.broken};
            continue;
        }
        if (v < k.low) {
            k.low = v;
            k.lowAt = t;
        }
        if (v > k.high) {
            k.high = v;
            k.highAt = t;
        }
        k.last = v;
        k.lastAt = t;
    }
}

void CurveColumns::paths(int curves, double from, double to, Polylines* out, CurveExtent* extent) const {
    float lowest = std::numeric_limits<float>::infinity();
    float highest = -lowest;
    // One extra column on each side lets the lines run past the edges of the view.
    const long long first = indexOf(from) - 1;
    const long long last = indexOf(to) + 1;
    // `curves` may be at most 3, the number a Column holds, and `out` needs room for that many.
    // The extent spans all of them together, margin columns included.
    for (int c = 0; c < curves; ++c) {
        Polylines lines;
        bool drawing = false;
        QPointF previous;
        const auto point = [&](double at, float v) {
            const QPointF p(at - origin_, double(v));
            if (drawing && p == previous)
                return;
            if (drawing) {
                lines.back() << p;
            } else {
                lines.push_back(QPolygonF{p});
                // Two points per column plus the first and last samples fit in this without
                // growing.
                lines.back().reserve(int(2 * (columns_.size() - front_)) + 4);
            }
            drawing = true;
            previous = p;
        };
        std::size_t begin = front_;
        while (begin < columns_.size() && columns_[begin].index < first)
            ++begin;
        std::size_t end = begin;
        while (end < columns_.size() && columns_[end].index <= last)
            ++end;
        for (std::size_t j = begin; j < end; ++j) {
            const Curve& k = columns_[j].curves[c];
            // The line starts at the first sample and ends at the newest.
            if (k.any && j == begin)
                point(k.firstAt, k.first);
            if (k.any) {
                // The lowest and the highest in time order: the line through them
                // and on to the next column covers the column's whole span.
                if (k.lowAt <= k.highAt) {
                    point(k.lowAt, k.low);
                    point(k.highAt, k.high);
                } else {
                    point(k.highAt, k.high);
                    point(k.lowAt, k.low);
                }
                lowest = std::min(lowest, k.low);
                highest = std::max(highest, k.high);
                if (j + 1 == end)
                    point(k.lastAt, k.last);
            }
            // Tested after the column's points are added: the column still joins the line before
            // it, and the break falls ahead of the next column.
            if (k.broken)
                drawing = false;
        }
        out[c] = std::move(lines);
    }
    if (extent)
        *extent = CurveExtent{lowest, highest};
}
