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
    relayout(values_, valueTexts_, std::move(values));
    relayout(times_, timeTexts_, std::move(times));
    update();
}

void PlotAxisLabels::relayout(std::vector<AxisLabel>& labels, std::vector<QStaticText>& texts,
                              std::vector<AxisLabel> next) {
    texts.resize(next.size());
    for (std::size_t i = 0; i < next.size(); ++i) {
        if (texts[i].text() != next[i].text) {
            texts[i].setText(next[i].text);
            texts[i].setTextFormat(Qt::PlainText);
            texts[i].prepare(QTransform(), font_);
        }
    }
    labels = std::move(next);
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

    // A static text is placed by its top left corner, not its baseline. Seconds
    // along the bottom edge, right of their line (left of it at the right edge),
    // from the right: one that would touch its right neighbour is left out.
    const qreal timeRow = times_.empty() ? 0.0 : metrics.height() + kPad;
    const qreal timeTop = area.bottom() - kPad - metrics.descent() - metrics.ascent();
    qreal free = area.right();
    for (std::size_t i = times_.size(); i-- > 0;) {
        const qreal x = toPixels.map(QPointF(times_[i].at, plot_.top())).x();
        const qreal width = timeTexts_[i].size().width();
        const qreal left = x + kPad + width <= area.right() ? x + kPad : x - kPad - width;
        if (left + width > free)
            continue;
        painter->drawStaticText(QPointF(left, timeTop), timeTexts_[i]);
        free = left - 2 * kPad;
    }
    // Values at the right edge, just above their line (below it at the top edge);
    // none where the seconds are.
    for (std::size_t i = 0; i < values_.size(); ++i) {
        const qreal y = toPixels.map(QPointF(plot_.left(), values_[i].at)).y();
        const qreal baseline = y - kPad >= area.top() + metrics.ascent() ? y - kPad : y + kPad + metrics.ascent();
        if (baseline > area.bottom() - timeRow)
            continue;
        const qreal x = area.right() - kPad - valueTexts_[i].size().width();
        painter->drawStaticText(QPointF(x, baseline - metrics.ascent()), valueTexts_[i]);
    }
    painter->restore();
}
