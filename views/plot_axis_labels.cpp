#include "plot_axis_labels.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
const QColor kLabelColour(160, 160, 175);
constexpr int kPad = 4;
}  // namespace

PlotAxisLabels::PlotAxisLabels() { font_.setPointSize(8); }

void PlotAxisLabels::setLabels(const QRectF& plot, std::vector<AxisLabel> values,
                               std::vector<AxisLabel> times) {
    if (plot == plot_ && values == values_ && times == times_)
        return;
    if (plot != plot_)
        prepareGeometryChange();
    plot_ = plot;
    values_ = std::move(values);
    times_ = std::move(times);
    update();
}

void PlotAxisLabels::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    // Scene points mapped to pixels, then drawn unscaled.
    const QTransform toPixels = painter->worldTransform();
    const QRectF area = toPixels.mapRect(plot_);
    painter->save();
    painter->resetTransform();
    painter->setFont(font_);
    painter->setPen(kLabelColour);
    const QFontMetrics metrics(painter->font());

    // Degrees at the right edge, just above their line (below it at the top edge).
    for (const AxisLabel& label : values_) {
        const qreal y = toPixels.map(QPointF(plot_.left(), label.at)).y();
        const qreal baseline = y - kPad >= area.top() + metrics.ascent() ? y - kPad : y + kPad + metrics.ascent();
        const qreal x = area.right() - kPad - metrics.horizontalAdvance(label.text);
        painter->drawText(QPointF(x, baseline), label.text);
    }
    // Seconds along the bottom edge, right of their line.
    for (const AxisLabel& label : times_) {
        const qreal x = toPixels.map(QPointF(label.at, plot_.top())).x();
        painter->drawText(QPointF(x + kPad, area.bottom() - kPad - metrics.descent()), label.text);
    }
    painter->restore();
}
