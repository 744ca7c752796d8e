#pragma once
// The Allan deviation curves of a noise report, log-log, one panel per sensor:
// the three axes, the -1/2 and +1/2 lines fitted to each, and the points read off
// them (N at tau = 1 s, K at tau = 3 s, the minimum for B). Painted on any
// QPainter, so a window can show what the tool saves as PNG or SVG.

#include <QRectF>
#include <QString>

#include "noise/noise_analysis.h"

class QPainter;

namespace noise {

// Every text the plot shows, in English by default; a window passes its own
// translations.
struct NoisePlotText {
    QString tauAxis = QStringLiteral("averaging time \u03c4 [s]");
    QString gyroTitle = QStringLiteral("Gyroscope");
    QString accelTitle = QStringLiteral("Accelerometer");
    QString gyroAxis = QStringLiteral("Allan deviation [rad/s]");
    QString accelAxis = QStringLiteral("Allan deviation [m/s\u00b2]");
    QString noiseLine = QStringLiteral("dashed: white noise N, slope \u2212\u00bd, read at \u03c4 = 1 s (\u25cb)");
    QString walkLine = QStringLiteral("dotted: random walk K, slope +\u00bd, read at \u03c4 = 3 s (\u25a1); \u25b3 minimum (B \u00d7 0.664)");
    QString gyroUnits = QStringLiteral("N rad/s/\u221aHz, K rad/s\u00b2/\u221aHz, B rad/s");
    QString accelUnits = QStringLiteral("N m/s\u00b2/\u221aHz, K m/s\u00b3/\u221aHz, B m/s\u00b2");
};

void paintSensorPlot(QPainter& painter, const QRectF& area, const SensorNoise& sensor, const QString& title,
                     const QString& axisLabel, const QString& units, const NoisePlotText& text = {});
// Gyro above, accelerometer below.
void paintNoisePlot(QPainter& painter, const QRectF& area, const NoiseReport& report, const NoisePlotText& text = {});

// PNG or SVG by the file's suffix (.png, .svg); false with a message otherwise.
// Needs a QGuiApplication (fonts).
bool saveNoisePlot(const NoiseReport& report, const QString& path, QString& error);

}  // namespace noise
