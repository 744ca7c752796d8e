#pragma once
// A live value label is heard as its caption and the value it shows: the caption
// is its accessible name (fixed while the language is), the value its accessible
// description, renewed with every text. Setting both costs two string copies, so
// it goes with each label update. GUI thread only.

#include <QString>

class QLabel;

namespace spokenvalue {

void setCaption(QLabel* value, const QString& caption);
void show(QLabel* value, const QString& text);

}  // namespace spokenvalue
