/*
 * Keeps four point sets and a coverage fraction, and draws them with a wire sphere and a text
 * legend. The setters replace their data and ask for a frame; paintGL later reads whatever is
 * stored by then. Each frame loads the camera, measures the legend, fits the sphere around it,
 * draws the points in world units and lays the text over them last, in the rectangle measured
 * earlier.
 */
#include "magneto_gl_widget.h"

#include <GL/gl.h>

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

MagnetoGLWidget::MagnetoGLWidget(QWidget* parent) : OrbitGLWidget(parent) {}

void MagnetoGLWidget::setSamples(const std::vector<QVector3D>& raw,
                                 const std::vector<QVector3D>& corrected) {
    // Copy both first: either argument may be the other member.
    std::vector<QVector3D> r(raw);
    // The old points leave with these locals after the swaps, so an argument that refers to a
    // member stays readable until both copies exist.
    std::vector<QVector3D> c(corrected);
    rawPoints_.swap(r);
    correctedPoints_.swap(c);
    requestFrame();
}

void MagnetoGLWidget::setCoverage(const std::vector<QVector3D>& missing, float fraction) {
    // Copied before the swap because missingDirections() hands out a reference to this member,
    // which a caller may pass back.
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
        // Shortens the vector but keeps its direction: (3, 0, 0) has length 3, is scaled by 0.5
        // and lands at (1.5, 0, 0). A non-finite length is left alone, since dividing by infinity
        // gives a scale of 0, and 0 times infinity is NaN.
        r.push_back(std::isfinite(length) && length > 1.5f ? p * (1.5f / length) : p);
    }
    rejectedPoints_.swap(r);
    requestFrame();
}

// 4.7:1 on the view's background; the points stay pure blue.
QColor MagnetoGLWidget::correctedLegendColour() { return QColor(116, 116, 255); }
QColor MagnetoGLWidget::rejectedColour() { return QColor(255, 90, 90); }

void MagnetoGLWidget::initializeGL() {
    OrbitGLWidget::initializeGL();
    ::glPointSize(8.0f);
}

// paintGL picks each line's colour by its index, so the order matters: corrected first, coverage
// second when shown, rejected last. A new line here needs a matching change there.
QStringList MagnetoGLWidget::legendLines() const {
    QStringList lines{tr("Corrected data")};
    if (coverage_ >= 0.f) lines << tr("Missing directions (coverage %1 %)").arg(qRound(coverage_ * 100.f));
    if (!rejectedPoints_.empty()) lines << tr("Rejected samples (%1)").arg(rejectedPoints_.size());
    return lines;
}

// The legend sits in the top left corner, measured in the view's font. The sphere
// keeps the whole view unless it would run under the legend; then it is drawn in
// the part below it. Either way the narrower side sets the field of view, so the
// sphere stays whole in a view taller than wide.
void MagnetoGLWidget::placeSphere(const QFontMetrics& metrics, int lineCount) {
    const int margin = metrics.height() / 2;
    int widest = 0;
    for (const QString& line : legendLines()) widest = std::max(widest, metrics.horizontalAdvance(line));
    legend_ = QRect(LEGEND_INDENT, margin, widest, lineCount * metrics.lineSpacing());

    const int w = std::max(width(), 1);
    const int h = std::max(height(), 1);
    // Radius in pixels of the unit sphere's outline when `side` spans the field of view. From
    // distance d the outline lies asin(1/d) off the axis, and its tangent is compared with that of
    // half the field. At d = 3 and a side of 400 this is 200 * 0.354 / 0.364, about 194.
    const auto radiusIn = [this](int side) {
        // The camera may come as close as 0.5, inside the sphere, where asin(1/d) has no value;
        // the floor keeps 1/d just below 1.
        const float d = std::max(camera().distance, 1.0001f);
        return 0.5f * float(side) * std::tan(std::asin(1.0f / d)) / std::tan(FOV_NARROW_DEG * 0.5f * 0.017453292f);
    };
    // The corner of the legend nearest the sphere's centre, against its radius.
    const QPointF centre(0.5 * w, 0.5 * h);
    // Clamping the centre to the rectangle gives the legend's nearest point; a centre inside the
    // legend gives a gap of zero, which counts as an overlap.
    const QPointF nearest(std::clamp(centre.x(), qreal(legend_.left()), qreal(legend_.right())),
                          std::clamp(centre.y(), qreal(legend_.top()), qreal(legend_.bottom())));
    const QPointF gap = centre - nearest;
    const float r = radiusIn(std::min(w, h));
    int top = 0;
    // With a radius of 194, a gap of (50, 140) gives 22100 against about 37700, so the sphere
    // moves below the legend. The limit of h - 1 leaves at least one row, since the height is a
    // divisor further down.
    if (gap.x() * gap.x() + gap.y() * gap.y() < double(r) * double(r))
        top = std::min(legend_.bottom() + margin, h - 1);
    sphereArea_ = QRect(0, top, w, h - top);

    // OpenGL counts rows from the bottom, so a shorter viewport starting at 0 leaves the strip at
    // the top to the legend. Sizes here are logical and the viewport wants device pixels: 200 rows
    // at a ratio of 1.5 become 300.
    const qreal ratio = devicePixelRatioF();
    ::glViewport(0, 0, int(std::lround(w * ratio)), int(std::lround(sphereArea_.height() * ratio)));
    const float aspect = float(sphereArea_.width()) / float(sphereArea_.height());
    QMatrix4x4 projection = projectionMatrix(aspect);
    // At an aspect of 0.5 the factors f / 0.5 across and f upright become f and f / 2, which keeps
    // the sphere round and fits it to the width.
    if (aspect < 1.0f) {
        // The same field of view across as projectionMatrix gives upright.
        projection(0, 0) *= aspect;
        projection(1, 1) *= aspect;
    }
    ::glMatrixMode(GL_PROJECTION);
    ::glLoadMatrixf(projection.constData());
    ::glMatrixMode(GL_MODELVIEW);
}

void MagnetoGLWidget::paintGL() {
    beginFrame();
    const QStringList legend = legendLines();
    const QFontMetrics metrics(font());
    // Must follow beginFrame, which loads a projection for the full view and would overwrite the
    // one set here.
    placeSphere(metrics, int(legend.size()));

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
            // Each offset gives one stroke from p - d to p + d. Two strokes lie in the XY plane
            // and two in the YZ plane, so the mark does not shrink to a single line when one plane
            // is seen edge on.
            for (const QVector3D& d : {QVector3D(a, a, 0), QVector3D(a, -a, 0), QVector3D(0, a, a), QVector3D(0, a, -a)}) {
                ::glVertex3f(p.x() - d.x(), p.y() - d.y(), p.z() - d.z());
                ::glVertex3f(p.x() + d.x(), p.y() + d.y(), p.z() + d.z());
            }
        }
        ::glEnd();
    }

    const bool showCoverage = coverage_ >= 0.f;
    // The point size goes back to 8 afterwards because initializeGL sets it only once, and the
    // next frame's samples rely on it.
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
    painter.setFont(font());
    const QColor inks[] = {correctedLegendColour(), QColor(255, 140, 0), rejectedColour()};
    int baseline = legend_.top() + metrics.ascent();
    for (int i = 0; i < legend.size(); ++i) {
        // The second line is the coverage one only when coverage is shown.
        const int ink = i == 0 ? 0 : (i == 1 && showCoverage ? 1 : 2);
        painter.setPen(inks[ink]);
        painter.drawText(legend_.left(), baseline, legend[i]);
        baseline += metrics.lineSpacing();
    }
    // Ended before markPainted so that the recorded time includes the text.
    painter.end();
    markPainted();
}

// Draws circles of latitude only, from pole to pole. With 18 and 36 they lie 10 degrees apart with
// a point every 10 degrees, and the first and last shrink to the poles. A `lats` of zero would
// divide by zero, hence the early return.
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
