/*
 * Sets a label's accessible name and description; setCaption() also picks up the text the label
 * already shows.
 */
#include "spoken_value.h"

#include <QLabel>

namespace spokenvalue {

void setCaption(QLabel* value, const QString& caption) {
    value->setAccessibleName(caption);
    value->setAccessibleDescription(value->text());
}

void show(QLabel* value, const QString& text) {
    value->setText(text);
    value->setAccessibleDescription(text);
}

}  // namespace spokenvalue
