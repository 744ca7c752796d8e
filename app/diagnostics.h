#pragma once
// The report Help → Save Diagnostics… writes for a bug report: versions, the
// system, the display and renderer, the connection, the remembered settings and
// the recent log. In English whatever the window's language: it is read by
// whoever answers the report.

#include <QString>
#include <QStringList>

struct DiagnosticsFacts {
    QString programVersion;
    QString renderer;  // GL_RENDERER, empty when unknown
    QString language;  // "en", "tr"
    QString port;      // empty when not connected
    int baudRate = 0;
    QString status;    // the status line as shown
};

QString diagnosticsReport(const DiagnosticsFacts& facts, const QStringList& settings, const QStringList& log);

// Writes the text; false with a reason when the file could not be written whole.
bool writeDiagnostics(const QString& path, const QString& text, QString* error);
