#pragma once
// For the screenshot tools: shows the interface in the language `code` the way the
// Language menu does, from the catalogs the build made (IMU_LANGUAGES_DIR).

#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <QTranslator>

#include <cstdio>

// Returns false (and says why) when the catalog cannot be loaded; *suffix becomes
// "_<code>" for file names, empty for English.
inline bool useLanguage(const QString& code, QTranslator& translator, QString* suffix) {
    suffix->clear();
    if (code == QLatin1String("en")) return true;
    const QString catalog = QStringLiteral(IMU_LANGUAGES_DIR "/translate_") + code + QStringLiteral(".qm");
    if (!translator.load(catalog)) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(catalog));
        return false;
    }
    QLocale::setDefault(QLocale(code));
    QCoreApplication::installTranslator(&translator);
    *suffix = QLatin1Char('_') + code;
    return true;
}
