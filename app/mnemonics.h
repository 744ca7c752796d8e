#pragma once
// Keyboard mnemonics ("&File") for every menu, menu entry, button and field label, in every
// language: a catalog's wording changes the letters, so they are chosen when a
// window is shown and again after each language change, unique within one menu
// or one window, preferring the first letter of a word. Texts that already carry
// a mnemonic keep it. GUI thread only.

#include <QObject>
#include <QStringList>

class QWidget;

namespace mnemonics {

// The text with '&' before the first letter not in `taken` (word starts first),
// which is then added to `taken`; unchanged when it has one or no letter is free.
QString withMnemonic(const QString& text, QString* taken);

// The letter marked in a text ('\0' for none); "&&" is a literal ampersand.
QChar mnemonicOf(const QString& text);

// Gives the menu bar, every menu, every button and every label with a buddy of
// the window its mnemonics.
void assign(QWidget* window);

// Once per application: assigns on every window shown and language change.
void installForApplication();

}  // namespace mnemonics
