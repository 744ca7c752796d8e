/*
 * Builds a plain-text report from the facts, settings and log lines the caller hands in, adds what
 * Qt and the system say about themselves, and writes such a text to a file. diagnosticsReport()
 * only returns the text and writeDiagnostics() only saves it, so either works without the other.
 * The report needs a running QGuiApplication, which is asked for the platform and the screens.
 */
#include "diagnostics.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <QSysInfo>

namespace {

// Each section ends with a blank line, which separates it from the next; an empty list still
// leaves its title in the report.
QString section(const QString& title, const QStringList& lines) {
    QString text = QStringLiteral("== %1 ==\n").arg(title);
    for (const QString& line : lines) text += line + QLatin1Char('\n');
    return text + QLatin1Char('\n');
}

QStringList screens() {
    QStringList lines;
    const auto all = QGuiApplication::screens();
    // Sizes are in device-independent pixels: a 3840x2160 panel at ratio 2 is listed as 1920x1080.
    // The available size leaves out space the desktop reserves, such as panels.
    for (const QScreen* s : all)
        lines << QStringLiteral("%1: %2x%3 available %4x%5, device pixel ratio %6, %7 dpi")
                     .arg(s->name())
                     .arg(s->geometry().width())
                     .arg(s->geometry().height())
                     .arg(s->availableGeometry().width())
                     .arg(s->availableGeometry().height())
                     .arg(s->devicePixelRatio())
                     .arg(s->logicalDotsPerInch());
    return lines;
}

}  // namespace

QString diagnosticsReport(const DiagnosticsFacts& facts, const QStringList& settings, const QStringList& log) {
    QString text = QStringLiteral("imu-config diagnostics, %1\n\n")
                       .arg(QDateTime::currentDateTime().toString(Qt::ISODate));
    // qVersion() is the Qt library loaded at run time and QT_VERSION_STR the one compiled against,
    // so the two can differ.
    text += section(QStringLiteral("Versions"),
                    {QStringLiteral("imu-config %1").arg(facts.programVersion),
                     QStringLiteral("Qt %1 (built with %2)").arg(QLatin1String(qVersion()), QLatin1String(QT_VERSION_STR)),
                     QStringLiteral("%1, kernel %2 %3")
                         .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion())});
    QStringList display{QStringLiteral("platform %1").arg(QGuiApplication::platformName()),
                        QStringLiteral("OpenGL renderer %1").arg(facts.renderer.isEmpty() ? QStringLiteral("unknown")
                                                                                          : facts.renderer)};
    display << screens();
    text += section(QStringLiteral("Display"), display);
    // An empty port stands for no connection, and the baud rate is then left out.
    text += section(QStringLiteral("Connection"),
                    {QStringLiteral("language %1").arg(facts.language),
                     facts.port.isEmpty() ? QStringLiteral("not connected")
                                          : QStringLiteral("%1 at %2 baud").arg(facts.port).arg(facts.baudRate),
                     QStringLiteral("status line: %1").arg(facts.status)});
    text += section(QStringLiteral("Settings"), settings);
    // These rules decide which categories and levels are logged, so they help explain messages
    // absent from the list below.
    const QByteArray rules = qgetenv("QT_LOGGING_RULES");
    text += section(QStringLiteral("Recent log (QT_LOGGING_RULES=%1)").arg(QString::fromLocal8Bit(rules)), log);
    return text;
}

bool writeDiagnostics(const QString& path, const QString& text, QString* error) {
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failure leaves
    // an existing report untouched.
    QSaveFile file(path);
    // commit() is reached only after open and write succeeded. Its result counts too, since
    // buffered data may fail to reach the disk only then.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
