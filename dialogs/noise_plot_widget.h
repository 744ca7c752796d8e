#pragma once
// The noise plot of the analysis (the curves imu-noise --plot saves), painted
// in a widget, its texts in the window's language.

#include <QWidget>

#include <optional>

#include "noise/noise_analysis.h"

class NoisePlotWidget : public QWidget {
    Q_OBJECT
public:
    explicit NoisePlotWidget(QWidget* parent = nullptr);
    void setReport(const noise::NoiseReport* report);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<noise::NoiseReport> shown;
};
