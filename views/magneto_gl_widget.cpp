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
    std::vector<QVector3D> m(missing);
    missingPoints_.swap(m);
    coverage_ = fraction;
    requestFrame();
}

void MagnetoGLWidget::initializeGL() {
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
    painter.setPen(Qt::blue);
    painter.drawText(10, 60, tr("Corrected data"));
    if (showCoverage) {
        painter.setPen(QColor(255, 140, 0));
        painter.drawText(10, 80, tr("Missing directions (coverage %1 %)").arg(qRound(coverage_ * 100.f)));
    }
    painter.end();
    markPainted();
}

void MagnetoGLWidget::drawUnitSphere(int lats, int longs) {
    if (lats <= 0)
        return;
    const auto latitude = [lats](int k) {
        return float(M_PI * double(float(k) / float(lats) - 0.5f));
    };
    const auto ring = [longs](float phi) {
        ::glBegin(GL_LINE_LOOP);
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
