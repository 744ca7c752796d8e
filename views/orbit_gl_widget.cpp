/*
 * Owns the orbit camera, changes it in response to mouse, wheel and keys, and turns it into the
 * matrices the views draw with. The context, its window and the frame timing belong to the native
 * surface, to which frame requests and context calls are passed on. Input handlers change the
 * camera and ask for a frame; the surface later calls initializeGL, resizeGL and paintGL back with
 * its context current. beginFrame loads the camera as it stands then, so several moves between two
 * frames show as one.
 */
#include "orbit_gl_widget.h"

#include "views/orbit_surface.h"

#include <GL/gl.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLPaintDevice>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr float kDegToRad = 0.017453292f;
constexpr float kFovYDeg = 40.0f;
constexpr float kNear = 0.01f;
constexpr float kFar = 100.0f;
}  // namespace

OrbitGLWidget::OrbitGLWidget(QWidget* parent) : QWidget(parent), surface_(new OrbitSurface(this)) {
    // The keyboard stays with the widget, whose handlers own the camera; the native
    // surface only draws.
    setFocusPolicy(Qt::StrongFocus);
    surface_->setFlag(Qt::WindowDoesNotAcceptFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* container = QWidget::createWindowContainer(surface_, this);
    container->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(container);
}

// The container (a child) deletes the surface; until then it may still paint.
OrbitGLWidget::~OrbitGLWidget() {
    // Deleted while this object is still whole: the surface calls back through its owner pointer,
    // and QWidget's destructor would delete the children only after this class's members are gone.
    delete surface_;
    surface_ = nullptr;
}

void OrbitGLWidget::requestFrame() { surface_->requestFrame(); }

bool OrbitGLWidget::framePending() const { return surface_->framePending(); }

quint64 OrbitGLWidget::framesForChanges() const { return surface_->framesForChanges(); }

QString OrbitGLWidget::renderer() const { return surface_->renderer(); }

int OrbitGLWidget::frameIntervalMs() const { return surface_->frameIntervalMs(); }

QImage OrbitGLWidget::grabFramebuffer() { return surface_->grabFramebuffer(); }

bool OrbitGLWidget::makeCurrent() { return surface_->makeCurrent(); }

void OrbitGLWidget::doneCurrent() { surface_->doneCurrent(); }

QPaintDevice* OrbitGLWidget::overlayDevice() const { return surface_->paintDevice(); }

QSize OrbitGLWidget::minimumSizeHint() const { return {220, 180}; }

QSize OrbitGLWidget::sizeHint() const { return {360, 260}; }

// The usual OpenGL perspective matrix, indexed by column: d[11] is the bottom row of the third
// column and makes w equal to -z. f is the cotangent of half the field of view, about 2.75 for 40
// degrees. Depth runs from -1 at 0.01 in front of the eye to 1 at 100. The aspect is a divisor and
// must not be zero.
QMatrix4x4 OrbitGLWidget::projectionMatrix(float aspect) {
    const float f = float(1.0 / std::tan(double(kFovYDeg) * 0.5 * M_PI / 180.0));
    QMatrix4x4 m;
    m.fill(0.0f);
    float* d = m.data();
    d[0] = f / aspect;
    d[5] = f;
    d[10] = (kFar + kNear) / (kNear - kFar);
    d[11] = -1.0f;
    d[14] = 2.0f * kFar * kNear / (kNear - kFar);
    return m;
}

// Spherical coordinates around the target, which lies on the ground plane. The default camera
// (distance 3, azimuth 0, elevation 20) puts the eye at about (2.82, 0, 1.03).
QVector3D OrbitGLWidget::eyePosition(const OrbitCamera& c) {
    const float az = c.azimuth * kDegToRad;
    const float el = c.elevation * kDegToRad;
    return {c.target.x() + c.distance * std::cos(el) * std::cos(az),
            c.target.y() + c.distance * std::cos(el) * std::sin(az), c.distance * std::sin(el)};
}

QMatrix4x4 OrbitGLWidget::modelViewMatrix(const OrbitCamera& c) {
    const QVector3D eye = eyePosition(c);
    const QVector3D centre(c.target.x(), c.target.y(), 0.0f);
    const QVector3D up(0.0f, 0.0f, 1.0f);
    const QVector3D f = (centre - eye).normalized();
    // Relies on the elevation staying within 89 degrees: looking straight up or down, f would be
    // parallel to `up` and the cross product would vanish. u needs no normalising, being the
    // product of two perpendicular unit vectors.
    const QVector3D s = QVector3D::crossProduct(f, up).normalized();
    const QVector3D u = QVector3D::crossProduct(s, f);

    // Rows S, U, -F, followed by a translation by -eye.
    QMatrix4x4 m;
    m.fill(0.0f);
    float* d = m.data();
    d[0] = s.x();
    d[1] = u.x();
    d[2] = -f.x();
    d[4] = s.y();
    d[5] = u.y();
    d[6] = -f.y();
    d[8] = s.z();
    d[9] = u.z();
    d[10] = -f.z();
    // Positive, unlike the two above, because the third row is -f and the two minus signs cancel.
    d[12] = -QVector3D::dotProduct(s, eye);
    d[13] = -QVector3D::dotProduct(u, eye);
    d[14] = QVector3D::dotProduct(f, eye);
    d[15] = 1.0f;
    return m;
}

void OrbitGLWidget::initializeGL() {
    // Must come before the first inherited gl call, which needs the functions resolved for the
    // current context. An override therefore calls this base version before its own set-up.
    initializeOpenGLFunctions();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glClearColor(0.1f, 0.1f, 0.12f, 1.0f);
}

void OrbitGLWidget::resizeGL(int w, int h) {
    camera_.aspect = float(w) / float(std::max(h, 1));
    glViewport(0, 0, w, h);
}

// Without the depth test the depth buffer is not cleared either, so drawing order alone decides
// what ends up on top.
void OrbitGLWidget::beginFrame(bool depthTested) {
    if (depthTested)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glClear(depthTested ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT);
    applyCamera();
}

// Leaves the modelview matrix selected, so further transforms made by a view act on its model and
// not on the projection.
void OrbitGLWidget::applyCamera() {
    const QMatrix4x4 projection = projectionMatrix(camera_.aspect);
    const QMatrix4x4 modelView = modelViewMatrix(camera_);
    ::glMatrixMode(GL_PROJECTION);
    ::glLoadMatrixf(projection.constData());
    ::glMatrixMode(GL_MODELVIEW);
    ::glLoadMatrixf(modelView.constData());
}

void OrbitGLWidget::mousePressEvent(QMouseEvent* event) {
    // The first move of a drag is measured from here; without it the camera would jump by the
    // distance from the last known position.
    camera_.lastMousePos = event->position().toPoint();
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void OrbitGLWidget::orbitBy(float azimuthDeg, float elevationDeg) {
    camera_.azimuth += azimuthDeg;
    camera_.elevation += elevationDeg;
    // An elevation of 87 raised by 5 stops at 89. The lower test is negated so that a NaN also
    // ends at -89 instead of staying in the camera for good.
    if (camera_.elevation > 89.0f)
        camera_.elevation = 89.0f;
    else if (!(camera_.elevation > -89.0f))
        camera_.elevation = -89.0f;
    requestFrame();
}

// The arrow keys turn the camera as a drag does, a few degrees a press.
void OrbitGLWidget::keyPressEvent(QKeyEvent* event) {
    constexpr float step = 5.0f;
    switch (event->key()) {
    // Left adds azimuth just as dragging left does: a drag of -14 pixels gives -0.35 * -14 = 4.9
    // degrees, about one key press.
    case Qt::Key_Left: orbitBy(step, 0.0f); break;
    case Qt::Key_Right: orbitBy(-step, 0.0f); break;
    case Qt::Key_Up: orbitBy(0.0f, step); break;
    case Qt::Key_Down: orbitBy(0.0f, -step); break;
    // Returns without accepting, so QWidget's handler decides whether the key goes on to the
    // parent.
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void OrbitGLWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    const int dx = p.x() - camera_.lastMousePos.x();
    const int dy = p.y() - camera_.lastMousePos.y();
    // Stored whichever button is held, so a change of button in mid-drag starts from the current
    // position. With both buttons down, turning wins over panning.
    camera_.lastMousePos = p;

    if (event->buttons() & Qt::LeftButton) {
        orbitBy(-0.35f * float(dx), 0.35f * float(dy));
    } else if (event->buttons() & Qt::RightButton) {
        // Panning scales with distance so that it feels alike at any zoom: 0.0075 units a pixel at
        // distance 3, 0.075 at 30.
        const float k = 0.0025f * camera_.distance;
        camera_.target.setX(camera_.target.x() - k * float(dy));
        camera_.target.setY(camera_.target.y() - k * float(dx));
        requestFrame();
    } else {
        otherButtonMove(event);
    }
}

// One notch is 120 and multiplies the distance by 0.9, so 3 becomes 2.7; two half notches multiply
// to the same. Scrolling back divides by 0.9. The result is held within 0.5 and 30, and a NaN
// becomes 0.5.
void OrbitGLWidget::wheelEvent(QWheelEvent* event) {
    // Fractional notches (touchpads) zoom proportionally.
    camera_.distance *= std::pow(0.9f, float(event->angleDelta().y()) / 120.0f);
    if (camera_.distance > 30.0f)
        camera_.distance = 30.0f;
    else if (!(camera_.distance > 0.5f))
        camera_.distance = 0.5f;
    requestFrame();
    event->accept();
}

// Draws 2n + 1 lines each way: size 2 with n = 4 puts them 0.5 apart from -2 to 2. n must be at
// least 1, since it is a divisor.
void OrbitGLWidget::drawGrid(float size, int n) {
    glDisable(GL_CULL_FACE);
    glLineWidth(1.0f);
    ::glColor3f(0.25f, 0.25f, 0.28f);
    ::glBegin(GL_LINES);
    for (int i = -n; i <= n; ++i) {
        const float t = float(i) * size / float(n);
        ::glVertex3f(-size, t, 0.0f);
        ::glVertex3f(size, t, 0.0f);
        ::glVertex3f(t, -size, 0.0f);
        ::glVertex3f(t, size, 0.0f);
    }
    ::glEnd();
    glEnable(GL_CULL_FACE);
}

// Leaves the line width at 3 and the colour at blue; whatever draws lines next sets its own, as
// drawGrid does.
void OrbitGLWidget::drawAxes(float len) {
    glLineWidth(3.0f);
    ::glBegin(GL_LINES);
    ::glColor3f(1.0f, 0.0f, 0.0f);
    ::glVertex3f(0.0f, 0.0f, 0.0f);
    ::glVertex3f(len, 0.0f, 0.0f);
    ::glColor3f(0.0f, 1.0f, 0.0f);
    ::glVertex3f(0.0f, 0.0f, 0.0f);
    ::glVertex3f(0.0f, len, 0.0f);
    ::glColor3f(0.0f, 0.0f, 1.0f);
    ::glVertex3f(0.0f, 0.0f, 0.0f);
    ::glVertex3f(0.0f, 0.0f, len);
    ::glEnd();
}
