#pragma once
// The path of one curve over a stretch of a history, in scene units (x seconds
// after `origin`, y the value). With more samples than pixel columns can show, each
// column keeps its first, lowest, highest and last sample, in time order: the line
// drawn through those covers the same pixels as the line through all of them, and a
// 60 s window at 1000 Hz costs what the columns cost. A value that is not finite
// leaves a gap.

#include <QPainterPath>

class PlotHistory;

struct CurveExtent {
    float lowest;   // +infinity when no finite value was seen
    float highest;  // -infinity then
};

// Samples first to last (indices into the history), columns `columnSeconds` wide
// counted from `left`.
QPainterPath curvePath(const PlotHistory& history, int curve, int first, int last, double origin, double left,
                       double columnSeconds, CurveExtent* extent);
