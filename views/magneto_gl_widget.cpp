/*
 * Keeps four point sets and a coverage fraction, and draws them around a wire sphere with text on
 * top. The setters swap in a complete new vector and ask for a frame; nothing is drawn until the
 * base class's surface calls paintGL. That method starts with beginFrame(), draws the GL geometry,
 * then the QPainter legend, and ends with markPainted(), which records the time of the frame.
 */
#include "magneto_gl_widget.h"

#include <GL/gl.h>

#include <QPainter>

#include <cmath>

MagnetoGLWidget::MagnetoGLWidget(QWidget* parent) : OrbitGLWidget(parent) {}

void MagnetoGLWidget::setSamples(const std::vector<QVector3D>& raw,
                                 const std::vector<QVector3D>& corrected) {
    // Copy both first: either argument may be the other member.
    std::vector<QVector3D> r(raw);
    std::vector<QVector3D> c(corrected);
    rawPoints_.swap(r);
    correctedPoints_.swap(c);
    requestFrame();
}

void MagnetoGLWidget::setCoverage(const std::vector<QVector3D>& missing, float fraction) {
    // Copied before the swap, so this view's own missingDirections() may be passed.
    std::vector<QVector3D> m(missing);
    missingPoints_.swap(m);
    coverage_ = fraction;
    requestFrame();
}

void MagnetoGLWidget::setRejected(const std::vector<QVector3D>& rejected) {
    std::vector<QVector3D> r;
    r.reserve(rejected.size());
    for (const QVector3D& p : rejected) {
        const float length = p.length();
        // Scales along the same direction: a point at length 3 is multiplied by 0.5 and lands at
        // 1.5. A length that is not finite has no usable factor, so such a point is kept as it is.
        r.push_back(std::isfinite(length) && length > 1.5f ? p * (1.5f / length) : p);
    }
    rejectedPoints_.swap(r);
    requestFrame();
}

// 4.7:1 on the view's background; the points stay pure blue.
QColor MagnetoGLWidget::correctedLegendColour() { return QColor(116, 116, 255); }
QColor MagnetoGLWidget::rejectedColour() { return QColor(255, 90, 90); }

void MagnetoGLWidget::initializeGL() {
    // The base call comes first because it resolves the GL functions. The point size set after it
    // holds for the raw and corrected points of later frames, so paintGL must put 8 back after the
    // larger coverage marks.
    OrbitGLWidget::initializeGL();
    ::glPointSize(8.0f);
}

void MagnetoGLWidget::paintGL() {
    beginFrame();

    ::glColor3f(1.0f, 1.0f, 1.0f);
    drawUnitSphere(18, 36);

    ::glColor3f(1.0f, 0.0f, 0.0f);
    ::glBegin(GL_POINTS);
    for (const QVector3D& p : rawPoints_)
        ::glVertex3f(p.x(), p.y(), p.z());
    ::glEnd();

    ::glColor3f(0.0f, 0.0f, 1.0f);
    ::glBegin(GL_POINTS);
    for (const QVector3D& p : correctedPoints_)
        ::glVertex3f(p.x(), p.y(), p.z());
    ::glEnd();

    if (!rejectedPoints_.empty()) {
        const QColor rejected = rejectedColour();
        ::glColor3f(float(rejected.redF()), float(rejected.greenF()), float(rejected.blueF()));
        ::glBegin(GL_LINES);
        const float a = 0.04f;
        for (const QVector3D& p : rejectedPoints_) {
            // Each offset gives one line from p - d to p + d: two diagonals in the XY plane and
            // two in the YZ plane, so the mark does not shrink to a single line when seen edge on.
            for (const QVector3D& d : {QVector3D(a, a, 0), QVector3D(a, -a, 0), QVector3D(0, a, a), QVector3D(0, a, -a)}) {
                ::glVertex3f(p.x() - d.x(), p.y() - d.y(), p.z() - d.z());
                ::glVertex3f(p.x() + d.x(), p.y() + d.y(), p.z() + d.z());
            }
        }
        ::glEnd();
    }

    const bool showCoverage = coverage_ >= 0.f;
    if (showCoverage && !missingPoints_.empty()) {
        ::glPointSize(14.0f);
        ::glColor3f(1.0f, 0.55f, 0.0f);
        ::glBegin(GL_POINTS);
        for (const QVector3D& p : missingPoints_)
            ::glVertex3f(p.x(), p.y(), p.z());
        ::glEnd();
        ::glPointSize(8.0f);
    }

    QPainter painter(overlayDevice());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(correctedLegendColour());
    painter.drawText(10, 60, tr("Corrected data"));
    // The legend lines below the first move up when one is absent: the rejected count stands at 80
    // without coverage and at 100 with it.
    int line = 80;
    if (showCoverage) {
        painter.setPen(QColor(255, 140, 0));
        painter.drawText(10, line, tr("Missing directions (coverage %1 %)").arg(qRound(coverage_ * 100.f)));
        line += 20;
    }
    if (!rejectedPoints_.empty()) {
        painter.setPen(rejectedColour());
        painter.drawText(10, line, tr("Rejected samples (%1)").arg(rejectedPoints_.size()));
    }
    painter.end();
    markPainted();
}

void MagnetoGLWidget::drawUnitSphere(int lats, int longs) {
    // lats is the divisor in latitude(), so zero must not get past here.
    if (lats <= 0)
        return;
    const auto latitude = [lats](int k) {
        // Runs from -90 to 90 degrees: with 18 lats, k = 0 is the south pole, k = 9 the equator,
        // and each step is 10 degrees.
        return float(M_PI * double(float(k) / float(lats) - 0.5f));
    };
    const auto ring = [longs](float phi) {
        ::glBegin(GL_LINE_LOOP);
        // Stops before longs because GL_LINE_LOOP joins the last vertex to the first; j = longs
        // would repeat j = 0.
        for (int j = 0; j < longs; ++j) {
            const double theta = 2.0 * M_PI * double(j) / double(longs);
            ::glVertex3f(float(std::cos(theta) * std::cos(phi)),
                         float(std::sin(theta) * std::cos(phi)), float(std::sin(phi)));
        }
        ::glEnd();
    };
    for (int i = 1; i <= lats; ++i) {
        ring(latitude(i - 1));
        ring(latitude(i));
    }
}
