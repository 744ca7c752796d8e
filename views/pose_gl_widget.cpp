#include "pose_gl_widget.h"

#include "views/euler_angles.h"

#include <GL/gl.h>

#include <QMouseEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

PoseGLWidget::PoseGLWidget(QWidget* parent) : OrbitGLWidget(parent) {}

// The first three values are ignored; only the angles reach the picture.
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
    // A quaternion of length zero describes no rotation, so the last pose stays on screen.
    if (x * x + y * y + z * z + w * w == 0.0f)
        return;
    const RpyDegrees a = rpyFromQuaternion(x, y, z, w);
    showAngles(a.roll, a.pitch, a.yaw);
}

QString PoseGLWidget::overlayString() const {
    // Rounding to one decimal also spares work: a roll going from 12.31 to 12.34 reads 12.3 both
    // times, and overlayText() keeps its image.
    return tr("Roll=%1°   Pitch=%2°   Yaw=%3°")
        .arg(double(rollDeg_), 0, 'f', 1)
        .arg(double(pitchDeg_), 0, 'f', 1)
        .arg(double(yawDeg_), 0, 'f', 1);
}

void PoseGLWidget::otherButtonMove(QMouseEvent* event) { event->ignore(); }

// Back to front: the ground, then the body over it. Lines alone need no depth test.
void PoseGLWidget::paintGL() {
    beginFrame(false);
    if (groundList_ == 0) {
        groundList_ = ::glGenLists(1);
        ::glNewList(groundList_, GL_COMPILE);
        drawGrid(2.0f, 20);
        drawAxes(1.0f);
        ::glEndList();
    }
    ::glCallList(groundList_);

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
    // An angle this close to zero would leave only a dot, so nothing is drawn.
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
    // 49 points make 48 equal steps from 0 to the angle: 90 degrees gives steps of 1.875. A
    // negative angle runs the other way round, and the dot drawn afterwards marks the end.
    for (int i = 0; i <= 48; ++i)
        vertex(float(i) * a / 48.0f);
    ::glEnd();

    ::glPointSize(6.0f);
    ::glBegin(GL_POINTS);
    vertex(a);
    ::glEnd();
}

// The text is laid out into an image only when it changes; every frame copies the
// image, which costs far less than a QPainter on the GL surface each time. The
// image is sized once for the widest angles, so a new text is only drawn.
void PoseGLWidget::overlayText() {
    const QString text = overlayString();
    const qreal dpr = devicePixelRatioF();
    if (text != overlayTextShown_ || overlayImage_.isNull() || dpr != overlayDpr_) {
        QFont font = this->font();
        if (font.pointSize() > 0)
            font.setPointSize(font.pointSize() + 1);
        else  // a font sized in pixels has no point size
            font.setPixelSize(font.pixelSize() + 1);
        const QFontMetrics metrics(font);
        // The template follows the language.
        const QString widest = tr("Roll=%1°   Pitch=%2°   Yaw=%3°")
                                   .arg(QStringLiteral("-888.8"), QStringLiteral("-888.8"), QStringLiteral("-888.8"));
        if (overlayImage_.isNull() || dpr != overlayDpr_ || widest != overlayWidest_ || font != overlayFont_) {
            overlayImage_ = QImage(QSize(metrics.horizontalAdvance(widest) + 8, metrics.height()) * dpr,
                                   QImage::Format_ARGB32_Premultiplied);
            overlayImage_.setDevicePixelRatio(dpr);
            overlayWidest_ = widest;
            overlayFont_ = font;
        }
        overlayImage_.fill(Qt::transparent);
        {
            QPainter painter(&overlayImage_);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QColor(230, 230, 235));
            painter.setFont(font);
            painter.drawText(QPointF(0, metrics.ascent()), text);
        }
        overlayAscent_ = metrics.ascent();
        overlayTextShown_ = text;
        overlayDpr_ = dpr;
    }

    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const double scale = viewport[3] / double(std::max(height(), 1));  // viewport pixels per widget pixel
    ::glMatrixMode(GL_PROJECTION);
    ::glPushMatrix();
    ::glLoadIdentity();
    ::glOrtho(0, viewport[2], 0, viewport[3], -1, 1);
    ::glMatrixMode(GL_MODELVIEW);
    ::glPushMatrix();
    ::glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // the image is premultiplied
    // The baseline 10 pixels above the bottom edge, the text 10 pixels in. The
    // image's rows run top down, GL's bottom up: drawn from its top edge downwards.
    const double zoom = scale / overlayDpr_;
    ::glRasterPos2d(10.0 * scale, std::min(double(viewport[3]) - 1.0,
                                           std::max(overlayImage_.height() * zoom,
                                                    viewport[3] - (height() - 10.0 - overlayAscent_) * scale)));
    ::glPixelZoom(float(zoom), float(-zoom));
    ::glDrawPixels(overlayImage_.width(), overlayImage_.height(), GL_BGRA, GL_UNSIGNED_BYTE,
                   overlayImage_.constBits());
    ::glPixelZoom(1.0f, 1.0f);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    ::glPopMatrix();
    ::glMatrixMode(GL_PROJECTION);
    ::glPopMatrix();
    ::glMatrixMode(GL_MODELVIEW);
}
