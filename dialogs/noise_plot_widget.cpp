/*
 * Paints its own copy of the last report it was given, or a short notice when there is none; the
 * curves themselves are drawn by noise::paintNoisePlot.
 */
#include "noise_plot_widget.h"

#include <QPainter>

#include "noise/noise_plot.h"

NoisePlotWidget::NoisePlotWidget(QWidget* parent) : QWidget(parent) {
    setMinimumSize(480, 520);
    setAccessibleName(tr("Allan deviation plot"));
}

// Null clears the plot. The copy lets the caller change or drop its report afterwards. update()
// only schedules a repaint, so several calls in a row can end in one.
void NoisePlotWidget::setReport(const noise::NoiseReport* report) {
    if (report)
        shown = *report;
    else
        shown.reset();
    update();
}

void NoisePlotWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!shown) {
        painter.setPen(Qt::gray);
        painter.drawText(rect(), Qt::AlignCenter, tr("No analysis yet"));
        return;
    }
    // The texts are built on each paint, so a language change shows at the next repaint with
    // nothing stored to refresh.
    noise::NoisePlotText text;
    text.tauAxis = tr("averaging time \u03c4 [s]");
    text.gyroTitle = tr("Gyroscope");
    text.accelTitle = tr("Accelerometer");
    text.gyroAxis = tr("Allan deviation [rad/s]");
    text.accelAxis = tr("Allan deviation [m/s\u00b2]");
    text.noiseLine = tr("dashed: white noise N, slope \u2212\u00bd, read at \u03c4 = 1 s (\u25cb)");
    text.walkLine = tr("dotted: random walk K, slope +\u00bd, read at \u03c4 = 3 s (\u25a1); \u25b3 minimum (B \u00d7 0.664)");
    text.gyroUnits = tr("N rad/s/\u221aHz, K rad/s\u00b2/\u221aHz, B rad/s");
    text.accelUnits = tr("N m/s\u00b2/\u221aHz, K m/s\u00b3/\u221aHz, B m/s\u00b2");
    painter.setRenderHint(QPainter::Antialiasing);
    noise::paintNoisePlot(painter, QRectF(rect()), *shown, text);
}
