#pragma once
// What one frame of the plot shows, coarsely enough that two frames with equal
// pictures look alike on the screen: the view's size, the range, the legend's texts
// and, for each curve, the pixel row it runs along when it is level from edge to
// edge. A device lying still gives such curves, and the plot then draws nothing
// new frame after frame; a curve that is not level makes every picture differ.

#include <QRectF>
#include <QSize>
#include <QStringList>

#include "views/curve_path.h"

struct PlotPicture {
    // A curve's row counts as the same within this many pixels: less than a
    // pixel's antialiased shading shows.
    static constexpr double kRowTolerance = 0.25;

    bool live = false;
    QSize viewport;
    int measurement = 0;
    int curves = 0;
    double span = 0.0;  // seconds
    double yMin = 0.0;
    double yMax = 0.0;
    QStringList texts;    // the legend's
    double rows[3] = {};  // pixel rows of the level curves; NaN for one that is not

    // The row of a curve (in pixels from the range's bottom) when it is one line
    // over the whole of `plot` (scene units, `pixels` its size on the screen) that
    // stays within kRowTolerance of its start; NaN otherwise.
    static double levelRow(const Polylines& lines, const QRectF& plot, const QSizeF& pixels);

    // Equal pictures draw alike: live, of the same layout, and every curve level on
    // the same row.
    bool looksLike(const PlotPicture& other) const;
};
