// Renders the Help and About dialogs, in English and Turkish, to PNG files.
#include "dialogs/about_dialog.h"
#include "dialogs/help_dialog.h"

#include <QApplication>
#include <QDir>
#include <QTranslator>
#include <QtTest/QTest>
#include <cstdio>

static bool save(QDialog& dialog, const QString& path)
{
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return false;
    QTest::qWait(200);
    const bool ok = dialog.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    bool ok = true;
    {
        HelpDialog help(nullptr);
        ok &= save(help, out.filePath(QStringLiteral("help_dialog.png")));
        AboutDialog about(nullptr);
        ok &= save(about, out.filePath(QStringLiteral("about_dialog.png")));
    }
    QTranslator turkish;
    if (!turkish.load(QStringLiteral(IMU_LANGUAGES_DIR "/translate_tr.qm"))) {
        std::fprintf(stderr, "cannot load the Turkish catalog\n");
        return 1;
    }
    QCoreApplication::installTranslator(&turkish);
    {
        HelpDialog help(nullptr);
        ok &= save(help, out.filePath(QStringLiteral("help_dialog_tr.png")));
        AboutDialog about(nullptr);
        ok &= save(about, out.filePath(QStringLiteral("about_dialog_tr.png")));
    }
    return ok ? 0 : 1;
}
