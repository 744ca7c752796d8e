#pragma once
// The numbers along the plot's axes: values at the horizontal grid lines, seconds
// back from the newest sample (or from the pause) at the vertical ones. Positions are
// scene coordinates; the text is drawn in pixels, however the view scales the scene.

#include <QFont>
#include <QGraphicsItem>
#include <QStaticText>
#include <QString>

#include <vector>

struct AxisLabel {
    double at;  // scene y of a value label, scene x of a time label
    QString text;
    bool operator==(const AxisLabel& o) const { return at == o.at && text == o.text; }
};

class PlotAxisLabels : public QGraphicsItem {
public:
    PlotAxisLabels();

    // Plot rectangle in scene coordinates, and the labels along each axis.
    void setLabels(const QRectF& plot, std::vector<AxisLabel> values, std::vector<AxisLabel> times);
    const std::vector<AxisLabel>& valueLabels() const { return values_; }
    const std::vector<AxisLabel>& timeLabels() const { return times_; }

    QRectF boundingRect() const override { return plot_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    void relayout(std::vector<AxisLabel>& labels, std::vector<QStaticText>& texts, std::vector<AxisLabel> next);

    // Laid out once per text: shaping the labels again for every frame of a moving
    // range cost more than drawing them.
    std::vector<QStaticText> valueTexts_;
    std::vector<QStaticText> timeTexts_;
    QFont font_;
    QRectF plot_;
    std::vector<AxisLabel> values_;
    std::vector<AxisLabel> times_;
};
