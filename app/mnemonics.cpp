#include "mnemonics.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace mnemonics {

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

void assignMenu(QMenu* menu) {
    QString taken;
    const auto actions = menu->actions();
    // Marked texts first, so a letter a translator chose is never given away.
    for (const QAction* a : actions) {
        const QChar c = mnemonicOf(a->text());
        if (!c.isNull()) taken.append(c);
    }
    for (QAction* a : actions) {
        if (a->isSeparator() || a->text().isEmpty()) continue;
        a->setText(withMnemonic(a->text(), &taken));
    }
}

void assignMenuBar(QMenuBar* bar) {
    QString taken;
    const auto actions = bar->actions();
    for (const QAction* a : actions) {
        const QChar c = mnemonicOf(a->text());
        if (!c.isNull()) taken.append(c);
    }
    for (QAction* a : actions) {
        if (a->isSeparator() || a->text().isEmpty()) continue;
        a->setText(withMnemonic(a->text(), &taken));
    }
}

void assignButtons(QWidget* window) {
    QList<QAbstractButton*> buttons;
    const auto all = window->findChildren<QAbstractButton*>();
    for (QAbstractButton* b : all)
        if (b->window() == window && !b->text().isEmpty()) buttons.append(b);
    QString taken;
    for (const QAbstractButton* b : buttons) {
        const QChar c = mnemonicOf(b->text());
        if (!c.isNull()) taken.append(c);
    }
    for (QAbstractButton* b : buttons) b->setText(withMnemonic(b->text(), &taken));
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
    static void later(QWidget* window) {
        QPointer<QWidget> target(window);
        QTimer::singleShot(0, window, [target] {
            if (target) assign(target);
        });
    }
};

}  // namespace

void assign(QWidget* window) {
    if (auto* menu = qobject_cast<QMenu*>(window)) {
        assignMenu(menu);
        return;
    }
    if (auto* main = qobject_cast<QMenuBar*>(window->findChild<QMenuBar*>())) {
        assignMenuBar(main);
        const auto menus = main->findChildren<QMenu*>();
        for (QMenu* menu : menus) assignMenu(menu);
    }
    assignButtons(window);
}

void installForApplication() {
    static QPointer<Assigner> assigner;
    if (assigner || !qApp) return;
    assigner = new Assigner(qApp);
    qApp->installEventFilter(assigner);
}

}  // namespace mnemonics
