/*
 * Compares what a device reported with a profile and lists the settings an apply would write, each
 * with both values as text. diff() builds the list and takes the profile's side from valueText().
 * knownDifferences() then counts the entries that rest on a value the device did report.
 */
#include "profile_diff.h"

namespace profile {

QString settingKey(Setting s) {
    switch (s) {
    case Setting::DataRate: return QStringLiteral("rate");
    case Setting::Outputs: return QStringLiteral("outputs");
    case Setting::BaudRate: return QStringLiteral("baud");
    case Setting::ZeroThreshold: return QStringLiteral("zero_threshold");
    case Setting::Correction: return QStringLiteral("magnetometer");
    }
    return QString();
}

QString valueText(Setting s, const Profile& p) {
    switch (s) {
    case Setting::DataRate: return QString::number(p.dataRate);
    case Setting::Outputs: return outputsText(p.outputs);
    case Setting::BaudRate: return QString::number(p.baudRate);
    case Setting::ZeroThreshold:
        // Six significant digits, the default of QString::number: 0.12345678 gives 0.123457, so
        // the text can differ from the stored value.
        return p.zeroThreshold ? QString::number(static_cast<double>(*p.zeroThreshold)) : QString();
    case Setting::Correction:
        if (!p.correction) return QString();
        return QStringLiteral("%1, %2, %3")
            .arg(static_cast<double>(p.correction->bias[0]))
            .arg(static_cast<double>(p.correction->bias[1]))
            .arg(static_cast<double>(p.correction->bias[2]));
    }
    return QString();
}

// Empty when the three reported values match and the profile has neither a zero threshold nor a
// correction.
std::vector<Difference> diff(const DeviceValues& device, const Profile& p) {
    std::vector<Difference> out;
    if (device.dataRate != p.dataRate)
        out.push_back({Setting::DataRate, true, QString::number(device.dataRate), valueText(Setting::DataRate, p)});
    if (device.outputs != p.outputs)
        out.push_back({Setting::Outputs, true, outputsText(device.outputs), valueText(Setting::Outputs, p)});
    if (device.baudRate != p.baudRate)
        out.push_back({Setting::BaudRate, true, QString::number(device.baudRate), valueText(Setting::BaudRate, p)});
    if (p.zeroThreshold) out.push_back({Setting::ZeroThreshold, false, QString(), valueText(Setting::ZeroThreshold, p)});
    if (p.correction) out.push_back({Setting::Correction, false, QString(), valueText(Setting::Correction, p)});
    return out;
}

// With another data rate and a correction in the profile, diff() gives two entries and this
// returns 1.
int knownDifferences(const std::vector<Difference>& d) {
    int n = 0;
    for (const Difference& x : d)
        if (x.deviceKnown) ++n;
    return n;
}

}  // namespace profile
