#pragma once
// Finds texts that their widgets cut off: a label narrower than its text on one
// line, or lower than its wrapped text; a button or check box narrower than its
// contents. Only what is visible counts.

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

namespace mwtest {

inline QStringList clippedTexts(QWidget* window) {
    QStringList clipped;
    auto name = [](QWidget* w) {
        return (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    };
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(window) || l->text().isEmpty() || !l->pixmap().isNull()) continue;
        const QRect room = l->contentsRect();
        if (Qt::mightBeRichText(l->text()) && l->textFormat() != Qt::PlainText) {
            // A rich label wraps or not as it is set; its document says how tall it needs to be.
            if (!l->wordWrap()) {
                QTextDocument doc;
                doc.setDefaultFont(l->font());
                doc.setHtml(l->text());
                doc.setDocumentMargin(0);
                if (doc.idealWidth() > room.width() + 1)
                    clipped << QStringLiteral("%1: %2 > %3 px wide").arg(name(l)).arg(doc.idealWidth()).arg(room.width());
            }
            continue;
        }
        const QFontMetrics fm(l->font());
        // A label with a buddy draws its mnemonic as an underline, not as "&".
        QString shown = l->text();
        if (l->buddy()) shown.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
        if (l->wordWrap()) {
            const QRect needed = fm.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, shown);
            if (needed.height() > room.height() + 1)
                clipped << QStringLiteral("%1: \"%2\" needs %3 px high, has %4")
                               .arg(name(l), l->text()).arg(needed.height()).arg(room.height());
        } else {
            const int needed = fm.horizontalAdvance(shown.split(QLatin1Char('\n')).first());
            if (needed > room.width())
                clipped << QStringLiteral("%1: \"%2\" needs %3 px, has %4").arg(name(l), l->text()).arg(needed).arg(room.width());
        }
    }
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(window) || b->text().isEmpty()) continue;
        const QSize hint = b->sizeHint();
        if (hint.width() > b->width() || hint.height() > b->height())
            clipped << QStringLiteral("%1: \"%2\" needs %3x%4, has %5x%6")
                           .arg(name(b), b->text())
                           .arg(hint.width()).arg(hint.height()).arg(b->width()).arg(b->height());
    }
    for (QGroupBox* g : window->findChildren<QGroupBox*>()) {
        if (!g->isVisibleTo(window) || g->title().isEmpty()) continue;
        if (g->minimumSizeHint().width() > g->width())
            clipped << QStringLiteral("%1: title \"%2\" needs %3 px, has %4")
                           .arg(name(g), g->title()).arg(g->minimumSizeHint().width()).arg(g->width());
    }
    return clipped;
}

}  // namespace mwtest
