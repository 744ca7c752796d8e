/*
 * Turns Qt Linguist XML into Message records and compares two lists of them, giving each mismatch
 * as one line of text. A caller runs parseTs once on the source texts and once on the catalog,
 * then passes both lists to catalogProblems. That pairs entries through keyOf and compares
 * placeholders and tags as sorted lists. The functions keep no state between calls apart from
 * constant regular expressions.
 */
#include "ts_catalog.h"

#include <QRegularExpression>

#include <algorithm>
#include <QXmlStreamReader>

namespace tscheck {

QString keyOf(const Message& m)
{
    // The separator keeps the parts apart: without it, context "ab" with source "c" would get the
    // same key as "a" with "bc".
    return m.context + QChar(0x1F) + m.source + QChar(0x1F) + m.comment;
}

QList<Message> parseTs(const QByteArray& xml, QString* error)
{
    QList<Message> out;
    QXmlStreamReader r(xml);
    // Outlives each message, because a context's name is read once and applies to the messages
    // after it.
    QString context;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        if (r.name() == QLatin1String("name")) {
            context = r.readElementText();
        } else if (r.name() == QLatin1String("message")) {
            Message m;
            m.context = context;
            m.numerus = r.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
            // The atEnd() test ends the loop on truncated XML, where the closing tag never comes.
            while (!(r.isEndElement() && r.name() == QLatin1String("message")) && !r.atEnd()) {
                r.readNext();
                if (!r.isStartElement())
                    continue;
                if (r.name() == QLatin1String("source")) {
                    m.source = r.readElementText();
                } else if (r.name() == QLatin1String("comment")) {
                    m.comment = r.readElementText();
                } else if (r.name() == QLatin1String("translation")) {
                    m.type = r.attributes().value(QLatin1String("type")).toString();
                    if (!m.numerus) {
                        m.translations << r.readElementText();
                        continue;
                    }
                    // Plural forms are child elements, on which a plain readElementText() would
                    // raise an error, so they are read one by one.
                    while (!(r.isEndElement() && r.name() == QLatin1String("translation"))
                           && !r.atEnd()) {
                        r.readNext();
                        if (r.isStartElement() && r.name() == QLatin1String("numerusform"))
                            m.translations << r.readElementText();
                    }
                }
            }
            out << m;
        }
    }
    // *error is left untouched on success, so the caller must pass in an empty string to tell the
    // cases apart.
    if (r.hasError() && error)
        *error = QStringLiteral("line %1: %2").arg(r.lineNumber()).arg(r.errorString());
    return out;
}

QStringList placeholders(const QString& text)
{
    // The optional second digit is taken greedily: "%10" is one placeholder, not "%1" followed by
    // a 0.
    static const QRegularExpression re(QStringLiteral("%L?(?:[1-9][0-9]?|n)"));
    QStringList found;
    for (auto it = re.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    return found;
}

QStringList tags(const QString& text)
{
    // A letter must follow "<" or "</", so "a < b" holds no tag.
    static const QRegularExpression re(QStringLiteral("</?[A-Za-z][^<>]*>"));
    QStringList found;
    for (auto it = re.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    return found;
}

static QString describe(const Message& m)
{
    QString s = m.source;
    // 57 characters plus the three dots make 60.
    if (s.size() > 60)
        s = s.left(57) + QStringLiteral("...");
    s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QStringLiteral("[%1] \"%2\"").arg(m.context, s);
}

static QStringList sorted(QStringList l)
{
    // Sorting ignores order but keeps repeats: "%2 %1" equals "%1 %2", while "%1 %1" does not.
    l.sort();
    return l;
}

QStringList catalogProblems(const QList<Message>& sources, const QList<Message>& catalog)
{
    QHash<QString, Message> byKey;
    // If a key occurs twice, the later entry replaces the earlier one.
    for (const Message& m : catalog)
        byKey.insert(keyOf(m), m);

    QStringList problems;
    for (const Message& src : sources) {
        const auto it = byKey.constFind(keyOf(src));
        if (it == byKey.constEnd()) {
            problems << describe(src) + QStringLiteral(": not in the catalog");
            continue;
        }
        const Message& m = *it;
        const bool empty = m.translations.isEmpty()
            || std::any_of(m.translations.begin(), m.translations.end(),
                           [](const QString& t) { return t.isEmpty(); });
        if (!m.type.isEmpty() || empty)
            problems << describe(src) + QStringLiteral(": translation unfinished");
    }

    for (const Message& m : catalog) {
        // Unfinished entries that the sources still use were reported by the loop above.
        if (!m.type.isEmpty())
            continue;
        const QStringList wantPlaceholders = sorted(placeholders(m.source));
        const QStringList wantTags = sorted(tags(m.source));
        for (const QString& t : m.translations) {
            if (t.isEmpty())
                continue;
            const QStringList got = sorted(placeholders(t));
            if (got != wantPlaceholders)
                problems << describe(m)
                        + QStringLiteral(": placeholders %1 in the source, %2 in \"%3\"")
                              .arg(wantPlaceholders.join(QLatin1Char(' ')),
                                   got.join(QLatin1Char(' ')), t.left(60));
            if (sorted(tags(t)) != wantTags)
                problems << describe(m) + QStringLiteral(": markup differs from the source");
        }
    }
    return problems;
}

}  // namespace tscheck
