#pragma once
// The device's orientation as a small 3D scene: ground grid, world axes, body axes
// turned by roll, pitch and yaw, one arc per angle and a text line with the angles.
// GUI thread only; the window hands it each quaternion it drains from the live feed.

#include "views/orbit_gl_widget.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

class PoseGLWidget : public OrbitGLWidget {
    Q_OBJECT
public:
    explicit PoseGLWidget(QWidget* parent = nullptr);

    float rollDeg() const { return rollDeg_; }
    float pitchDeg() const { return pitchDeg_; }
    float yawDeg() const { return yawDeg_; }
    // The overlay line as it is drawn now.
    QString overlayString() const;

public slots:
    // Only the three angles (degrees) are used; nothing in the program connects to it.
    void setPose(float, float, float, float roll_deg, float pitch_deg, float yaw_deg);
    // x, y, z vector part, w scalar part; need not be normalised; all zero is ignored.
    void setQuaternion(float x, float y, float z, float w);

protected:
    void paintGL() override;
    void otherButtonMove(QMouseEvent* event) override;

private:
    void showAngles(float roll, float pitch, float yaw);
    void drawHalfArc(int axis, float angleDeg, float radius, const QColor& colour);
    void overlayText();

    float rollDeg_ = 0.0f;
    float pitchDeg_ = 0.0f;
    float yawDeg_ = 0.0f;
    QString overlayTextShown_;
    QImage overlayImage_;  // the overlay line, wide enough for any angles
    QString overlayWidest_;  // the text the image was sized for, in this font
    QFont overlayFont_;
    qreal overlayDpr_ = 0.0;
    int overlayAscent_ = 0;
    unsigned groundList_ = 0;  // ground grid and world axes, which never move
};
