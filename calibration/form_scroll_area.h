#pragma once
// A scroll area for a long form beside a view: it asks for the whole form when
// there is room, and scrolls it only when the window has to be shorter. Never
// narrower than the form, so the form scrolls up and down only. GUI thread only.

#include <QScrollArea>

class FormScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit FormScrollArea(QWidget* parent = nullptr);

    // QScrollArea's own hint stops at a few dozen lines, which would cut a form
    // that fits the screen.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int barWidth() const;
};
