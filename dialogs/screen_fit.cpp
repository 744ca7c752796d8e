/*
 * Keeps windows within their screen in two independent ways. scrollItems moves part of a layout
 * into a scroll area, so that the window can become shorter than its form, and fit shrinks and
 * shifts a window into the available area. keepOnScreen ties fit to each show event through an
 * event filter.
 */
#include "screen_fit.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLayoutItem>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace {

// A scroll area whose hint is its form's: QScrollArea's own caps it at a few
// dozen lines, which would cut a form that fits the screen.
class FormScrollArea : public QScrollArea {
public:
    FormScrollArea(bool narrower, QWidget* parent) : QScrollArea(parent), narrower_(narrower) {}

    QSize sizeHint() const override {
        if (!widget()) return QScrollArea::sizeHint();
        const int frame = 2 * frameWidth();
        // Room for a vertical bar, so that a scrolled form is not cut at the side.
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        // A 400 by 900 form with no frame and a 16 pixel bar asks for 416 by 900.
        return widget()->sizeHint() + QSize(frame + bar, frame);
    }

    QSize minimumSizeHint() const override {
        if (!widget()) return QScrollArea::minimumSizeHint();
        const int frame = 2 * frameWidth();
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        // As narrow as the form allows, as short as a few lines.
        const QSize form = widget()->minimumSizeHint();
        // With a font height of 16, lines is 64, so a 300 by 500 form may shrink to 64 high, and
        // to 128 wide when narrower is set, plus frame and bar.
        const int lines = 4 * fontMetrics().height();
        const int width = narrower_ ? std::min(form.width(), 2 * lines) : form.width();
        return {width + frame + bar, std::min(form.height(), lines) + frame};
    }

private:
    bool narrower_;
};

class OnScreen : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            screenfit::fit(static_cast<QWidget*>(watched));
        // The event is only observed; returning true would keep the window from handling its own
        // show.
        return false;
    }
};

}  // namespace

namespace screenfit {

QScrollArea* scrollItems(QBoxLayout* layout, int first, int count, bool narrower) {
    QWidget* owner = layout->parentWidget();
    auto* area = new FormScrollArea(narrower, owner);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* form = new QWidget(area);
    form->setObjectName(QStringLiteral("scroll_form"));
    auto* inner = new QVBoxLayout(form);
    inner->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < count; ++i) {
        // The index stays at first because each removal moves the later items up. Running out of
        // items ends the loop early.
        QLayoutItem* item = layout->takeAt(first);
        if (!item) break;
        if (QWidget* w = item->widget()) {
            inner->addWidget(w, 0, item->alignment());
            // takeAt hands over the item, and addWidget makes a new one for the widget, so the old
            // wrapper is deleted. A nested layout or a spacer is itself the item and lives on in
            // the new form.
            delete item;
        } else if (QLayout* l = item->layout()) {
            inner->addLayout(l);
        } else {
            inner->addItem(item);
        }
    }
    area->setWidget(form);
    layout->insertWidget(first, area, 1);
    return area;
}

void fit(QWidget* window) {
    QScreen* screen = window->screen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    // The window manager's frame, when it has drawn one already.
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    const QSize room = available.size() - frame;
    // A 1000 by 900 window with a 30 pixel title bar on a 1280 by 720 area becomes 1000 by 690.
    // The lower bound keeps the size positive if the frame leaves no room.
    const QSize size = window->size().boundedTo(room).expandedTo(QSize(1, 1));
    if (size != window->size()) window->resize(size);
    QRect outer(window->frameGeometry().topLeft(), size + frame);
    // Right and bottom come first, so that left and top win when the window cannot fit, keeping
    // its title bar within reach.
    if (outer.right() > available.right()) outer.moveRight(available.right());
    if (outer.bottom() > available.bottom()) outer.moveBottom(available.bottom());
    if (outer.left() < available.left()) outer.moveLeft(available.left());
    if (outer.top() < available.top()) outer.moveTop(available.top());
    if (outer.topLeft() != window->frameGeometry().topLeft()) window->move(outer.topLeft());
}

void keepOnScreen(QWidget* window) {
    // The window owns the filter, which is therefore deleted with it.
    window->installEventFilter(new OnScreen(window));
}

}  // namespace screenfit
