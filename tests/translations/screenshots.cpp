// Renders the Help and About dialogs, in English and Turkish, to PNG files:
//   help_about_screenshots OUTDIR [POINTS]
// POINTS sets the system font's size and adds "_<POINTS>pt" to the names.
#include "dialogs/about_dialog.h"
#include "dialogs/help_dialog.h"
#include "views/gl_renderer.h"

#include <QApplication>
#include <QDir>
#include <QFont>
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
    QString size;
    if (argc > 2) {
        QFont font = QApplication::font();
        font.setPointSize(QString::fromLocal8Bit(argv[2]).toInt());
        QApplication::setFont(font);
        size = QStringLiteral("_%1pt").arg(font.pointSize());
    }
    const auto name = [&](const char* base, const char* language) {
        return out.filePath(QLatin1String(base) + size + QLatin1String(language) + QStringLiteral(".png"));
    };
    // As the window names it: the renderer of a context on this display.
    const QString renderer = probeGlRenderer();
    bool ok = true;
    {
        HelpDialog help(nullptr);
        ok &= save(help, name("help_dialog", ""));
        AboutDialog about(nullptr);
        about.setRenderer(renderer, isSoftwareRenderer(renderer), frameCapFor(renderer));
        ok &= save(about, name("about_dialog", ""));
    }
    QTranslator turkish;
    if (!turkish.load(QStringLiteral(IMU_LANGUAGES_DIR "/translate_tr.qm"))) {
        std::fprintf(stderr, "cannot load the Turkish catalog\n");
        return 1;
    }
    QCoreApplication::installTranslator(&turkish);
    {
        HelpDialog help(nullptr);
        ok &= save(help, name("help_dialog", "_tr"));
        AboutDialog about(nullptr);
        about.setRenderer(renderer, isSoftwareRenderer(renderer), frameCapFor(renderer));
        ok &= save(about, name("about_dialog", "_tr"));
    }
    return ok ? 0 : 1;
}
