#pragma once
// What the windows say about the device's work, in the user's language.

#include <QCoreApplication>
#include <QString>

#include "device_task.h"

class DeviceTaskText {
    Q_DECLARE_TR_FUNCTIONS(DeviceTaskText)
public:
    // "Reading the device's settings… 3 s"
    static QString busy(DeviceTask task, int seconds);
    // Why a step ended without its result, or empty when it succeeded.
    static QString outcome(const SessionReply& reply);
};
