#include "stable_port_names.h"

#include <QDir>

QStringList stablePortNames(const QString& deviceDirectory) {
    const QString folder = QStringLiteral("serial/by-id/");
    // Links to character devices: QDir counts those as system entries, not files.
    const QStringList entries = QDir(deviceDirectory + folder)
                                    .entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QStringList names;
    for (const QString& entry : entries) names.append(folder + entry);
    return names;
}
