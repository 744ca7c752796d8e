#pragma once
// What applying a profile would change on a device. Pure.

#include <QString>

#include <vector>

#include "profile.h"

namespace profile {

enum class Setting { DataRate, Outputs, BaudRate, ZeroThreshold, Correction };

// What the device reports. The zero threshold and the correction are not among
// its read parameters, so they are never known here.
struct DeviceValues {
    unsigned short dataRate = 0;
    unsigned short outputs = 0;
    unsigned int baudRate = 0;
};

struct Difference {
    Setting setting;
    // False for the settings the device does not report: they are written on
    // every apply, because nothing tells whether they already hold.
    bool deviceKnown = true;
    QString deviceValue;  // empty when not known
    QString profileValue;
};

// The readable settings that differ, in the order an apply writes them, then the
// write-only ones (zero threshold; correction when the profile has one).
std::vector<Difference> diff(const DeviceValues& device, const Profile& p);
// Only the differences the device's report shows.
int knownDifferences(const std::vector<Difference>& d);

QString settingKey(Setting s);  // the profile's key: "rate", "outputs", ...
// A setting's value as text; for the correction, its bias.
QString valueText(Setting s, const Profile& p);

}  // namespace profile
