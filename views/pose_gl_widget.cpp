#include "pose_gl_widget.h"

#include "views/euler_angles.h"

#include <GL/gl.h>

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

PoseGLWidget::PoseGLWidget(QWidget* parent) : OrbitGLWidget(parent) {}

void PoseGLWidget::setPose(float, float, float, float roll_deg, float pitch_deg, float yaw_deg) {
    showAngles(roll_deg, pitch_deg, yaw_deg);
}

// The same angles draw the same picture: no repaint for them.
void PoseGLWidget::showAngles(float roll, float pitch, float yaw) {
    if (roll == rollDeg_ && pitch == pitchDeg_ && yaw == yawDeg_)
        return;
    rollDeg_ = roll;
    pitchDeg_ = pitch;
    yawDeg_ = yaw;
    requestFrame();
}

void PoseGLWidget::setQuaternion(float x, float y, float z, float w) {
    if (x * x + y * y + z * z + w * w == 0.0f)
        return;
    const RpyDegrees a = rpyFromQuaternion(x, y, z, w);
    showAngles(a.roll, a.pitch, a.yaw);
}

QString PoseGLWidget::overlayString() const {
    return tr("Roll=%1°   Pitch=%2°   Yaw=%3°")
        .arg(double(rollDeg_), 0, 'f', 1)
        .arg(double(pitchDeg_), 0, 'f', 1)
        .arg(double(yawDeg_), 0, 'f', 1);
}

void PoseGLWidget::otherButtonMove(QMouseEvent* event) { event->ignore(); }

void PoseGLWidget::paintGL() {
    beginFrame();
    drawGrid(2.0f, 20);
    drawAxes(1.0f);

    ::glPushMatrix();
    ::glRotatef(yawDeg_, 0.0f, 0.0f, 1.0f);
    ::glRotatef(pitchDeg_, 0.0f, 1.0f, 0.0f);
    ::glRotatef(rollDeg_, 1.0f, 0.0f, 0.0f);
    drawAxes(0.8f);
    drawHalfArc(0, rollDeg_, 0.9f, QColor(255, 0, 0));
    drawHalfArc(1, pitchDeg_, 0.9f, QColor(0, 255, 0));
    drawHalfArc(2, yawDeg_, 0.9f, QColor(0, 0, 255));
    ::glPopMatrix();

    overlayText();
    markPainted();
}

void PoseGLWidget::drawHalfArc(int axis, float angleDeg, float radius, const QColor& colour) {
    if (std::fabs(angleDeg) <= 0.00001f)
        return;
    const float a = angleDeg * 0.017453292f;
    const auto vertex = [axis, radius](float t) {
        switch (axis) {
        case 0:
            ::glVertex3f(0.0f, radius * std::cos(t), radius * std::sin(t));
            break;
        case 1:
            ::glVertex3f(radius * std::cos(t), 0.0f, radius * std::sin(t));
            break;
        case 2:
            ::glVertex3f(radius * std::cos(t), radius * std::sin(t), 0.0f);
            break;
        default:
            ::glVertex3f(0.0f, 0.0f, 0.0f);
            break;
        }
    };

    glLineWidth(2.0f);
    ::glColor3f(float(colour.redF()), float(colour.greenF()), float(colour.blueF()));
    ::glBegin(GL_LINE_STRIP);
    for (int i = 0; i <= 48; ++i)
        vertex(float(i) * a / 48.0f);
    ::glEnd();

    ::glPointSize(6.0f);
    ::glBegin(GL_POINTS);
    vertex(a);
    ::glEnd();
}

void PoseGLWidget::overlayText() {
    QPainter painter(overlayDevice());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(230, 230, 235));
    QFont font = painter.font();
    if (font.pointSize() > 0)
        font.setPointSize(font.pointSize() + 1);
    else  // a font sized in pixels has no point size
        font.setPixelSize(font.pixelSize() + 1);
    painter.setFont(font);
    painter.drawText(10, height() - 10, overlayString());
}
