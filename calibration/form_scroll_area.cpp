#include "form_scroll_area.h"

#include <QScrollBar>
#include <QStyle>

#include <algorithm>

FormScrollArea::FormScrollArea(QWidget* parent) : QScrollArea(parent) {}

// Room for the vertical bar is kept either way, so a form that starts to scroll
// is not cut at its side.
int FormScrollArea::barWidth() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this); }

QSize FormScrollArea::sizeHint() const {
    if (!widget()) return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    return widget()->sizeHint() + QSize(frame + barWidth(), frame);
}

QSize FormScrollArea::minimumSizeHint() const {
    if (!widget()) return QScrollArea::minimumSizeHint();
    const int frame = 2 * frameWidth();
    const QSize form = widget()->minimumSizeHint();
    const int lines = 4 * fontMetrics().height();
    return {form.width() + frame + barWidth(), std::min(form.height(), lines) + frame};
}
