#pragma once
// The stable names udev gives USB serial adapters under serial/by-id/.

#include <QString>
#include <QStringList>

// "serial/by-id/<name>" for each entry of deviceDirectory + "serial/by-id/", by
// name; empty when that folder does not exist. deviceDirectory ends with '/'.
QStringList stablePortNames(const QString& deviceDirectory);
