#pragma once
// What the program remembers between runs, in the user's configuration folder
// (~/.config/com.example/VeyraImuConfig.conf, after the desktop entry's id).
// GUI thread only; each call reads or writes the file through QSettings.

#include <QByteArray>
#include <QString>
#include <QStringList>

class QWidget;

class AppSettings {
public:
    // The language code last chosen; on a first start "tr" for a Turkish system
    // locale, else "en".
    static QString language();
    // The first of the system's interface languages decides: "tr" or "en".
    static QString languageForLocale(const QStringList& uiLanguages);
    static void setLanguage(const QString& code);

    // The window's geometry and the state of every named splitter inside it.
    static void saveWindow(const QWidget& window);
    static void restoreWindow(QWidget& window);

    static QString lastPort();
    // The rate the last connection to this port ran at; 0 when none is known.
    static int rememberedBaud(const QString& port);
    static void rememberConnection(const QString& port, int baud);

    static QString recordFolder();
    static void setRecordFolder(const QString& folder);
    static QString calibrationFolder();
    static void setCalibrationFolder(const QString& folder);

    // Seconds the plot spans; 10 when none was chosen.
    static double plotWindowSeconds();
    static void setPlotWindowSeconds(double seconds);

    // Connection → Publish to ROS 2; off when never chosen.
    static bool ros2Publishing();
    static void setRos2Publishing(bool on);

    // Forgets everything above.
    static void reset();

    // The file and every remembered value as "key = value", for a bug report;
    // the window's binary layout only by its size.
    static QStringList describe();
};
