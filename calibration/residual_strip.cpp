/*
 * Sorts residuals into histogram bins and paints them as a strip. setResiduals recounts from
 * scratch through binOf and requests a repaint; paintEvent then works from the two count vectors
 * alone, which hold BINS entries from construction on, so painting before the first data shows an
 * empty plot. Painted labels are translated at each paint, whereas the tooltip is a stored string
 * that has to be set again when the language changes.
 */
#include "residual_strip.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Both at least 4.5:1 against the window background of the default palettes.
const QColor KEPT(40, 90, 200);
const QColor REJECTED(200, 40, 40);

}  // namespace

ResidualStrip::ResidualStrip(QWidget* parent) : QWidget(parent), kept_(BINS, 0), rejected_(BINS, 0) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    updateToolTip();
}

int ResidualStrip::binOf(float residual) {
    // Tested first because a NaN would pass through the clamp, and converting it to int is
    // undefined.
    if (std::isnan(residual)) return -1;
    const float t = (std::clamp(residual, -RANGE, RANGE) + RANGE) / (2.f * RANGE);
    // With 41 bins, residual 0 gives t = 0.5 and 20.5, so bin 20, the centre; +0.1 gives t = 1 and
    // 41, which the min brings back to bin 40. Infinities clamp into the end bins.
    return std::min(BINS - 1, static_cast<int>(t * BINS));
}

void ResidualStrip::setResiduals(const std::vector<float>& residual, const std::vector<bool>& rejected) {
    std::fill(kept_.begin(), kept_.end(), 0);
    std::fill(rejected_.begin(), rejected_.end(), 0);
    for (std::size_t i = 0; i < residual.size(); ++i) {
        const int bin = binOf(residual[i]);
        if (bin < 0) continue;
        // The length test must precede rejected[i], since rejected may be the shorter vector.
        ++(i < rejected.size() && rejected[i] ? rejected_ : kept_)[static_cast<std::size_t>(bin)];
    }
    updateToolTip();
    update();
}

void ResidualStrip::clear() { setResiduals({}, {}); }

QSize ResidualStrip::sizeHint() const { return QSize(300, fontMetrics().height() * 2 + 36); }
QSize ResidualStrip::minimumSizeHint() const { return QSize(120, fontMetrics().height() * 2 + 36); }

// Languages put the percent sign on either side of the number.
QString ResidualStrip::lowerEndLabel() {
    //: The strip's left end, a residual of minus %1 percent
    return tr("−%1 %").arg(rangePercent());
}

QString ResidualStrip::upperEndLabel() {
    //: The strip's right end, a residual of plus %1 percent
    return tr("+%1 %").arg(rangePercent());
}

int ResidualStrip::rangePercent() { return int(std::lround(RANGE * 100.f)); }

void ResidualStrip::updateToolTip() {
    setToolTip(tr("Residual of every sample: |corrected| − 1, from −%1 % to +%1 %; rejected samples in red")
                   .arg(rangePercent()));
}

void ResidualStrip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        updateToolTip();
        update();
    }
    QWidget::changeEvent(event);
}

void ResidualStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFontMetrics fm = fontMetrics();
    const int textHeight = fm.height();
    const QRect plot = rect().adjusted(2, 2, -2, -(textHeight + 4));
    p.fillRect(plot, palette().color(QPalette::Base));
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(plot.adjusted(0, 0, -1, -1));

    // Starts at 1 so that an empty histogram does not divide by zero below.
    int highest = 1;
    for (int i = 0; i < BINS; ++i) highest = std::max(highest, kept_[std::size_t(i)] + rejected_[std::size_t(i)]);
    // A square root scale, so that a few rejected samples stay visible beside a tall centre bin.
    const double unit = (plot.height() - 2) / std::sqrt(double(highest));
    const double width = double(plot.width()) / BINS;
    for (int i = 0; i < BINS; ++i) {
        const int k = kept_[std::size_t(i)];
        const int r = rejected_[std::size_t(i)];
        if (k + r == 0) continue;
        // Both edges are rounded from the bin index, not summed up, so neighbouring bars meet
        // without gaps or drift.
        const int x0 = plot.left() + int(std::lround(i * width));
        const int x1 = plot.left() + int(std::lround((i + 1) * width)) - 1;
        // With 44 usable pixels and a highest bin of 100, unit is 4.4 and a bin of 4 samples gets
        // 9 pixels; a linear scale would give it 2.
        const int total = std::max(1, int(std::lround(unit * std::sqrt(double(k + r)))));
        // The split inside a bar is linear: 3 kept and 1 rejected in 9 pixels give 7 and 2.
        const int keptHeight = k + r > 0 ? int(std::lround(total * double(k) / (k + r))) : 0;
        const int bottom = plot.bottom() - 1;
        p.fillRect(QRect(QPoint(x0, bottom - keptHeight + 1), QPoint(x1, bottom)), KEPT);
        if (r > 0) p.fillRect(QRect(QPoint(x0, bottom - total + 1), QPoint(x1, bottom - keptHeight)), REJECTED);
    }
    const int centre = plot.left() + plot.width() / 2;
    p.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DashLine));
    p.drawLine(centre, plot.top(), centre, plot.bottom());

    p.setPen(palette().color(QPalette::WindowText));
    const int baseline = plot.bottom() + 2 + fm.ascent();
    p.drawText(plot.left(), baseline, lowerEndLabel());
    const QString zero = tr("|corrected| − 1");
    p.drawText(centre - fm.horizontalAdvance(zero) / 2, baseline, zero);
    const QString plus = upperEndLabel();
    p.drawText(plot.right() - fm.horizontalAdvance(plus), baseline, plus);
}
