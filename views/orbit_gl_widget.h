#pragma once
// Perspective camera orbiting a target point in a Z-up world: left drag turns it,
// right drag pans, the wheel zooms. Base of the pose view and the scatter view,
// which draw with the fixed-function pipeline in immediate mode. GUI thread only.

#include <QMatrix4x4>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPoint>
#include <QVector2D>
#include <QVector3D>

#include <chrono>

struct OrbitCamera {
    float distance = 3.0f;    // target to eye, world units, within [0.5, 30]
    float azimuth = 0.0f;     // degrees about +Z from +X towards +Y, never wrapped
    float elevation = 20.0f;  // degrees above the XY plane, within [-89, 89]
    QVector2D target;         // x, y of the point looked at; its z is always 0
    QPoint lastMousePos;      // pixels, last press or move
    float aspect = 1.0f;      // viewport width / height
};

class OrbitGLWidget : public QOpenGLWidget, protected QOpenGLFunctions {
    Q_OBJECT
public:
    explicit OrbitGLWidget(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    const OrbitCamera& camera() const { return camera_; }

    // When paintGL last finished (steady clock), for latency measurements;
    // the clock's epoch before the first paint.
    std::chrono::steady_clock::time_point lastPaintedAt() const { return lastPaintedAt_; }

    // The matrices applyCamera() loads, column-major as glLoadMatrixf takes them.
    static QMatrix4x4 projectionMatrix(float aspect);
    static QVector3D eyePosition(const OrbitCamera& camera);
    static QMatrix4x4 modelViewMatrix(const OrbitCamera& camera);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;

    // Restores the depth test and culling (a QPainter used for overlay text turns
    // the depth test off when it ends), clears, and loads the camera.
    void beginFrame();
    void applyCamera();
    void markPainted() { lastPaintedAt_ = std::chrono::steady_clock::now(); }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // A move with neither the left nor the right button held.
    virtual void otherButtonMove(QMouseEvent*) {}

    void drawGrid(float size, int n);
    void drawAxes(float len);

private:
    OrbitCamera camera_;
    std::chrono::steady_clock::time_point lastPaintedAt_{};
};
