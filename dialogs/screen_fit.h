#pragma once
// Keeps a window inside the screen it opens on, whatever the scale factor, the
// font or the language: a form too tall for the screen scrolls instead of
// pushing the buttons off it. GUI thread only.

#include <QtGlobal>

class QBoxLayout;
class QScrollArea;
class QWidget;

namespace screenfit {

// Moves the items [first, first + count) of layout into a frameless scroll area
// put in their place. The area asks for the whole form's size, so it scrolls only
// when the window has to be smaller than that; it may be shorter than the form,
// and narrower too when `narrower` is set.
QScrollArea* scrollItems(QBoxLayout* layout, int first, int count, bool narrower = false);

// Each time window is shown it is made no larger than the available geometry of
// its screen, frame included, and moved inside it.
void keepOnScreen(QWidget* window);

// The same, once, now.
void fit(QWidget* window);

}  // namespace screenfit
