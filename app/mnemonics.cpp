/*
 * Gives menu titles, menu entries, buttons and field labels a letter after '&'. An
 * application-wide event filter sees windows being shown or retranslated and calls assign(), which
 * gathers the texts of one menu, the menu bar or one window's controls as a set. Each set goes
 * through withMnemonics() with its own string of lowercase letters already taken, and the texts
 * that changed are written back to the action or widget at the same index.
 */
#include "mnemonics.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace mnemonics {

// The loop stops one short of the end, so a lone '&' in last place marks nothing. In "A && &B" the
// pair is skipped whole and the result is 'b', in lower case so that &B and &b count as the same
// key.
QChar mnemonicOf(const QString& text) {
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return QChar();
}

QString withMnemonic(const QString& text, QString* taken) {
    const QChar own = mnemonicOf(text);
    if (!own.isNull()) {
        if (!taken->contains(own)) taken->append(own);
        return text;
    }
    auto usable = [&](int i) {
        const QChar c = text[i];
        return c.isLetterOrNumber() && !taken->contains(c.toLower());
    };
    int pick = -1;
    // Word starts come first: with "s" taken, "Save As" becomes "Save &As". With "s" and "a" taken
    // no word start is left, and the second loop settles on the v: "Sa&ve As".
    for (int i = 0; i < text.size() && pick < 0; ++i)
        if ((i == 0 || !text[i - 1].isLetterOrNumber()) && usable(i)) pick = i;
    for (int i = 0; i < text.size() && pick < 0; ++i)
        if (usable(i)) pick = i;
    if (pick < 0) return text;
    taken->append(text[pick].toLower());
    QString out = text;
    out.insert(pick, QLatin1Char('&'));
    return out;
}

namespace {

int distinctLetters(const QString& text) {
    QString seen;
    for (const QChar c : text)
        if (c.isLetterOrNumber() && !seen.contains(c.toLower())) seen += c.toLower();
    return seen.size();
}

// Texts that share the keyboard. Letters marked already are kept; then the texts
// with the fewest letters choose first, so "Cancel" is not left without one after
// the long texts have taken its letters.
QStringList withMnemonics(const QStringList& texts) {
    QString taken;
    // Marked letters are collected from the whole list before the first pick, or an early unmarked
    // text could take a letter that a later one already carries.
    for (const QString& t : texts) {
        const QChar c = mnemonicOf(t);
        if (!c.isNull()) taken.append(c);
    }
    QList<int> order;
    for (int i = 0; i < texts.size(); ++i) order << i;
    // Equal counts keep their list order. "OK" counts 2 and "Cancel" 5, its second c not counted
    // again, so OK picks first.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return distinctLetters(texts[a]) < distinctLetters(texts[b]); });
    QStringList out = texts;
    for (int i : order)
        if (!texts[i].isEmpty()) out[i] = withMnemonic(texts[i], &taken);
    return out;
}

void assignActions(const QList<QAction*>& all) {
    QList<QAction*> actions;
    QStringList texts;
    for (QAction* a : all) {
        if (a->isSeparator() || a->text().isEmpty()) continue;
        actions << a;
        texts << a->text();
    }
    const QStringList marked = withMnemonics(texts);
    for (int i = 0; i < actions.size(); ++i)
        if (marked[i] != texts[i]) actions[i]->setText(marked[i]);
}

// Buttons and the labels that name a field (their buddy) share one window's letters.
void assignButtons(QWidget* window) {
    QList<QWidget*> owners;
    QStringList texts;
    const auto all = window->findChildren<QAbstractButton*>();
    for (QAbstractButton* b : all) {
        // findChildren() also goes into dialogs owned by this window; those have a set of their
        // own.
        if (b->window() != window || b->text().isEmpty()) continue;
        owners << b;
        texts << b->text();
    }
    const auto labels = window->findChildren<QLabel*>();
    for (QLabel* l : labels) {
        // Rich text is markup, where an added '&' could land inside a tag.
        if (l->window() != window || !l->buddy() || l->text().isEmpty() || l->textFormat() == Qt::RichText) continue;
        owners << l;
        texts << l->text();
    }
    const QStringList marked = withMnemonics(texts);
    for (int i = 0; i < owners.size(); ++i) {
        if (marked[i] == texts[i]) continue;
        if (auto* b = qobject_cast<QAbstractButton*>(owners[i]))
            b->setText(marked[i]);
        else
            static_cast<QLabel*>(owners[i])->setText(marked[i]);
    }
}

class Assigner : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow()) {
            // A button that appears later, or got its text late, joins its window's set.
            auto* button = qobject_cast<QAbstractButton*>(widget);
            if (event->type() == QEvent::Show && button && !button->text().isEmpty() &&
                mnemonicOf(button->text()).isNull())
                later(button->window());
            return false;
        }
        if (event->type() == QEvent::Show) {
            assign(widget);
        } else if (event->type() == QEvent::LanguageChange) {
            // The window retranslates after this filter has seen the event.
            later(widget);
        }
        return false;
    }

private:
    // The zero timer fires once the current event has been dealt with, so the new texts are in
    // place. With the window as context, the call is dropped if the window is destroyed first.
    static void later(QWidget* window) {
        QPointer<QWidget> target(window);
        QTimer::singleShot(0, window, [target] {
            if (target) assign(target);
        });
    }
};

}  // namespace

void assign(QWidget* window) {
    // A popup menu is a window too, so entries added late get their letters when it opens.
    if (auto* menu = qobject_cast<QMenu*>(window)) {
        assignActions(menu->actions());
        return;
    }
    if (auto* bar = window->findChild<QMenuBar*>()) {
        assignActions(bar->actions());
        const auto menus = bar->findChildren<QMenu*>();
        for (QMenu* menu : menus) assignActions(menu->actions());
    }
    assignButtons(window);
}

void installForApplication() {
    // Goes null when the application deletes its child, so a later application can get a filter of
    // its own.
    static QPointer<Assigner> assigner;
    if (assigner || !qApp) return;
    assigner = new Assigner(qApp);
    qApp->installEventFilter(assigner);
}

}  // namespace mnemonics
