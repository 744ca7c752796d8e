#pragma once
// The path of one curve over a stretch of a history, in scene units (x seconds
// after `origin`, y the value). With more samples than pixel columns can show, each
// column keeps its first, lowest, highest and last sample, in time order: the line
// drawn through those covers the same pixels as the line through all of them, and a
// 60 s window at 1000 Hz costs what the columns cost. A value that is not finite
// leaves a gap.

#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <vector>

class PlotHistory;

// The lines of a curve, one for each run of finite values.
using Polylines = std::vector<QPolygonF>;
QPainterPath toPath(const Polylines& lines);

struct CurveExtent {
    float lowest;   // +infinity when no finite value was seen
    float highest;  // -infinity then
};

// Samples first to last (indices into the history), columns `columnSeconds` wide
// counted from `left`.
Polylines curvePath(const PlotHistory& history, int curve, int first, int last, double origin, double left,
                       double columnSeconds, CurveExtent* extent);

// The thinned curves of a history kept from frame to frame: columns a fixed number
// of seconds wide, counted from `origin`, each with the first, lowest, highest and
// last value of every curve. A frame folds in only the samples that came since the
// last and drops the columns that left the view, so a live plot of a long window
// costs its columns, not its samples. Columns stand still in time while the view
// moves, so one may straddle two pixels: the line through it looks the same.
class CurveColumns {
public:
    // Brings the columns up to date for a view from `from` on; starts again when
    // the width, the origin or the history changed, or when the view moved before
    // what they hold.
    void update(const PlotHistory& history, double columnSeconds, double origin, double from);
    // The curves between two times in scene units (x seconds after the origin); a
    // column that held a value not finite ends its line.
    void paths(int curves, double from, double to, Polylines* out, CurveExtent* extent) const;
    int columnCount() const { return int(columns_.size() - front_); }

private:
    struct Curve {
        float first, low, high, last;
        double firstAt, lowAt, highAt, lastAt;
        bool any = false;
        bool broken = false;
    };
    struct Column {
        long long index;
        Curve curves[3];
    };
    long long indexOf(double seconds) const { return (long long)std::floor((seconds - origin_) / width_); }
    void fold(const PlotHistory& history, int i);

    std::vector<Column> columns_;  // by index, oldest first
    std::size_t front_ = 0;        // columns before it have left the view
    double width_ = 0.0;
    double origin_ = 0.0;
    double coveredFrom_ = 0.0;  // every sample held from here on is in a column
    const PlotHistory* history_ = nullptr;
    unsigned long long clears_ = 0;
    unsigned long long seen_ = 0;  // the history's appended() when last folded
};
