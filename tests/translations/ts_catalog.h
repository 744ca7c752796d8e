#pragma once
// Reading Qt Linguist .ts files and checking a catalog against the texts found in the sources.
#include <QHash>
#include <QString>
#include <QStringList>

namespace tscheck {

struct Message {
    QString context;
    QString source;
    QString comment;  // disambiguation
    bool numerus = false;
    QString type;               // "", "unfinished", "vanished" or "obsolete"
    QStringList translations;   // one entry, or one per numerus form
};

// Key that identifies a source text within its context.
QString keyOf(const Message& m);

// Parses a .ts document; sets *error (and returns what was read) when the XML is malformed.
QList<Message> parseTs(const QByteArray& xml, QString* error);

// Placeholders of a text in order of appearance: %1 ... %99, %n, with an optional L.
QStringList placeholders(const QString& text);

// Rich-text tags (with their attributes) in order of appearance; empty for plain text.
QStringList tags(const QString& text);

// Everything wrong with `catalog` as the translation of the texts in `sources`:
// a text without a finished translation, and finished translations whose placeholders
// or markup (tags with their attributes, in any order) differ from their source.
// One line per problem.
QStringList catalogProblems(const QList<Message>& sources, const QList<Message>& catalog);

}  // namespace tscheck
