#pragma once
// Draws an antialiased line of a given width along a polyline into an image of
// one colour: each pixel's alpha is the share of it the line covers, measured
// across the line's run (down a column for a shallow segment, along a row for a
// steep one). Where segments meet, a pixel keeps the larger coverage, so joins
// are neither doubled nor gapped.
//
// The plot draws its three 600-point curves this way: the raster engine's
// antialiased lines cost several times as much for the same look.

#include <QColor>
#include <QImage>
#include <QPolygonF>
#include <QRect>

class CurveRaster {
public:
    // Draws `line` (device pixels) with `width` in `colour` into an image covering
    // just the line, kept for the next call. Returns that image's place in device
    // pixels, clipped to `clip`; an empty rectangle when nothing is visible.
    QRect draw(const QPolygonF& line, qreal width, const QColor& colour, const QRect& clip);
    // The last image drawn (premultiplied ARGB), of the returned rectangle's size.
    const QImage& image() const { return image_; }

private:
    void segment(QPointF a, QPointF b, qreal half);
    void dot(QPointF at, qreal half);
    void cover(int x, int y, qreal share);

    QImage image_;
    QRect area_;  // device pixels the image covers
    QRgb colour_ = 0;
    QRgb shades_[256] = {};  // the colour premultiplied at each coverage
    // The image's pixels while drawing: QImage::scanLine checks for sharing on
    // every call, which for each pixel cost more than covering it.
    QRgb* bits_ = nullptr;
    qsizetype stride_ = 0;  // in pixels
};
