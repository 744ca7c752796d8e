#pragma once
// Scatter of magnetometer samples around a wire unit sphere: raw samples red,
// corrected samples blue, samples the fit rejected as light red crosses, drawn
// unscaled in world units. GUI thread only.

#include "views/orbit_gl_widget.h"

#include <QColor>
#include <QRect>
#include <QStringList>
#include <QVector3D>

#include <vector>

class QFontMetrics;

class MagnetoGLWidget : public OrbitGLWidget {
    Q_OBJECT
public:
    explicit MagnetoGLWidget(QWidget* parent = nullptr);

    // Replaces both sets with copies (the view's own vectors may be passed).
    void setSamples(const std::vector<QVector3D>& raw, const std::vector<QVector3D>& corrected);

    const std::vector<QVector3D>& rawSamples() const { return rawPoints_; }
    const std::vector<QVector3D>& correctedSamples() const { return correctedPoints_; }

    // Directions no sample has reached yet, drawn as orange marks on the sphere,
    // and the covered fraction (0..1) in the legend; a negative fraction hides both.
    void setCoverage(const std::vector<QVector3D>& missing, float fraction);
    const std::vector<QVector3D>& missingDirections() const { return missingPoints_; }

    // Corrected positions of the samples the fit rejected; drawn no further out
    // than 1.5 so that a spike stays in view.
    void setRejected(const std::vector<QVector3D>& rejected);
    const std::vector<QVector3D>& rejectedSamples() const { return rejectedPoints_; }

    // The legend of the corrected samples, and the rejected marks with their
    // legend; both readable (at least 4.5:1) on the dark view.
    static QColor correctedLegendColour();
    static QColor rejectedColour();
    float coverageFraction() const { return coverage_; }

    // Where the last frame put its legend and the part of the view its sphere
    // was fitted into, in widget coordinates.
    QRect legendRect() const { return legend_; }
    QRect sphereArea() const { return sphereArea_; }

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    static constexpr int LEGEND_INDENT = 10;
    static constexpr float FOV_NARROW_DEG = 40.0f;  // the pose view's, on the narrower side

    void drawUnitSphere(int lats, int longs);
    QStringList legendLines() const;
    void placeSphere(const QFontMetrics& metrics, int lineCount);

    std::vector<QVector3D> rawPoints_;
    std::vector<QVector3D> correctedPoints_;
    std::vector<QVector3D> missingPoints_;
    std::vector<QVector3D> rejectedPoints_;
    float coverage_ = -1.f;
    QRect legend_;
    QRect sphereArea_;
};
