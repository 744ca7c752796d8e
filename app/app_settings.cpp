/*
 * Reads and writes the remembered values through short-lived QSettings objects, which store()
 * builds on the same user-scope file for each call. The class itself holds no state, so a value
 * set by one call is found by the next through QSettings alone. Getters whose value must lie in a
 * range or a fixed set check what they read and fall back to a default, while setters store what
 * they are given unchecked.
 */
#include "app_settings.h"

#include <QLocale>
#include <QSettings>
#include <QSplitter>
#include <QWidget>


namespace {

const QString ORGANISATION = QStringLiteral("com.example");

const QString APPLICATION = QStringLiteral("VeyraImuConfig");

// QSettings cannot be copied, so this relies on the returned temporary being built directly in the
// caller's object.
QSettings store() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, ORGANISATION, APPLICATION);
}

const QString LANGUAGE = QStringLiteral("language");
const QString GEOMETRY = QStringLiteral("window/geometry");
// A splitter's object name follows the last slash, so renaming a splitter loses its remembered
// state.
const QString SPLITTERS = QStringLiteral("window/splitters/");
const QString LAST_PORT = QStringLiteral("connection/port");
const QString LAST_BAUD = QStringLiteral("connection/baud");
const QString RECORD_FOLDER = QStringLiteral("folders/record");
const QString CALIBRATION_FOLDER = QStringLiteral("folders/calibration");
const QString PLOT_WINDOW = QStringLiteral("plot/window");
const QString ROS2_PUBLISH = QStringLiteral("ros2/publish");

}  // namespace

QString AppSettings::language() {
    const QString stored = store().value(LANGUAGE).toString();
    // A missing or unknown code is ignored, and the system's languages decide instead.
    if (stored == QLatin1String("en") || stored == QLatin1String("tr")) return stored;
    return languageForLocale(QLocale::system().uiLanguages());
}

QString AppSettings::languageForLocale(const QStringList& uiLanguages) {
    // The empty test comes first because first() needs at least one entry. A list of "tr-TR",
    // "en-US" gives "tr"; the reverse order gives "en".
    const bool turkish = !uiLanguages.isEmpty() && QLocale(uiLanguages.first()).language() == QLocale::Turkish;
    return turkish ? QStringLiteral("tr") : QStringLiteral("en");
}

void AppSettings::setLanguage(const QString& code) {
    store().setValue(LANGUAGE, code);
}

void AppSettings::saveWindow(const QWidget& window) {
    QSettings s = store();
    s.setValue(GEOMETRY, window.saveGeometry());
    const auto splitters = window.findChildren<QSplitter*>();
    // Unnamed splitters are skipped: they would all share the bare prefix as their key and
    // overwrite each other.
    for (const QSplitter* splitter : splitters)
        if (!splitter->objectName().isEmpty()) s.setValue(SPLITTERS + splitter->objectName(), splitter->saveState());
}

void AppSettings::restoreWindow(QWidget& window) {
    const QSettings s = store();
    // With nothing stored the array is empty, and restoreGeometry() then refuses it and leaves the
    // window as it is.
    window.restoreGeometry(s.value(GEOMETRY).toByteArray());
    const auto splitters = window.findChildren<QSplitter*>();
    for (QSplitter* splitter : splitters) {
        const QByteArray state = s.value(SPLITTERS + splitter->objectName()).toByteArray();
        if (!splitter->objectName().isEmpty() && !state.isEmpty()) splitter->restoreState(state);
    }
}

QString AppSettings::lastPort() {
    return store().value(LAST_PORT).toString();
}

int AppSettings::rememberedBaud(const QString& port) {
    const QSettings s = store();
    // Ports are compared as plain text, so a link and the device node it points to count as two
    // different ports.
    if (port.isEmpty() || s.value(LAST_PORT).toString() != port) return 0;
    bool ok = false;
    const int baud = s.value(LAST_BAUD).toInt(&ok);
    return ok && baud > 0 ? baud : 0;
}

// Port and rate are written as a pair, because rememberedBaud() trusts the rate only for the port
// stored beside it.
void AppSettings::rememberConnection(const QString& port, int baud) {
    QSettings s = store();
    s.setValue(LAST_PORT, port);
    s.setValue(LAST_BAUD, baud);
}

QString AppSettings::recordFolder() {
    return store().value(RECORD_FOLDER).toString();
}

void AppSettings::setRecordFolder(const QString& folder) {
    store().setValue(RECORD_FOLDER, folder);
}

QString AppSettings::calibrationFolder() {
    return store().value(CALIBRATION_FOLDER).toString();
}

void AppSettings::setCalibrationFolder(const QString& folder) {
    store().setValue(CALIBRATION_FOLDER, folder);
}

double AppSettings::plotWindowSeconds() {
    bool ok = false;
    const double seconds = store().value(PLOT_WINDOW).toDouble(&ok);
    // A missing, unreadable, zero or negative value gives 10; so does NaN, for which the
    // comparison is false.
    return ok && seconds > 0.0 ? seconds : 10.0;
}

void AppSettings::setPlotWindowSeconds(double seconds) {
    store().setValue(PLOT_WINDOW, seconds);
}

bool AppSettings::ros2Publishing() {
    return store().value(ROS2_PUBLISH, false).toBool();
}

void AppSettings::setRos2Publishing(bool on) {
    store().setValue(ROS2_PUBLISH, on);
}

void AppSettings::reset() {
    QSettings s = store();
    s.clear();
    // Pushes the emptied settings to the file at once instead of leaving that to QSettings' own
    // timing.
    s.sync();
}

QStringList AppSettings::describe() {
    const QSettings s = store();
    QStringList lines{QStringLiteral("file = %1").arg(s.fileName())};
    const QStringList keys = s.allKeys();
    for (const QString& key : keys) {
        const QVariant value = s.value(key);
        // Saved geometry and splitter states are byte arrays, so they appear as a size and
        // everything else as text.
        if (value.typeId() == QMetaType::QByteArray)
            lines << QStringLiteral("%1 = (%2 bytes)").arg(key).arg(value.toByteArray().size());
        else
            lines << QStringLiteral("%1 = %2").arg(key, value.toString());
    }
    return lines;
}
