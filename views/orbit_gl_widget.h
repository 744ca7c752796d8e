#pragma once
// Perspective camera orbiting a target point in a Z-up world: left drag or the
// arrow keys turn it, right drag pans, the wheel zooms. Base of the pose view and the scatter view,
// which draw with the fixed-function pipeline in immediate mode. GUI thread only.
//
// The picture is drawn on a native surface of its own (OrbitSurface) that fills the
// widget; repaints are asked for with requestFrame() and come at most once per
// display frame.

#include <QImage>
#include <QMatrix4x4>
#include <QOpenGLFunctions>
#include <QPoint>
#include <QWidget>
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

class OrbitSurface;
class QPaintDevice;

class OrbitGLWidget : public QWidget, protected QOpenGLFunctions {
    Q_OBJECT
public:
    explicit OrbitGLWidget(QWidget* parent = nullptr);
    ~OrbitGLWidget() override;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    const OrbitCamera& camera() const { return camera_; }

    // When paintGL last finished (steady clock), for latency measurements;
    // the clock's epoch before the first paint.
    std::chrono::steady_clock::time_point lastPaintedAt() const { return lastPaintedAt_; }

    // Repaints at the next display frame; requests in between are merged.
    void requestFrame();
    bool framePending() const;
    // Frames drawn because the picture changed (angles, samples, camera), not those
    // the window system asked for (exposes, resizes).
    quint64 framesForChanges() const;
    // GL_RENDERER of the view's context (empty before its first frame), and the
    // most frames a second it draws: fewer with a software renderer.
    QString renderer() const;
    int frameIntervalMs() const;
    // Draws the picture now, off screen, at the view's size.
    QImage grabFramebuffer();
    bool makeCurrent();
    void doneCurrent();

signals:
    // After each frame drawn on the screen.
    void frameSwapped();
    // Once, when the view's context is made and its renderer is known.
    void rendererFound(const QString& renderer);

public:

    // The matrices applyCamera() loads, column-major as glLoadMatrixf takes them.
    static QMatrix4x4 projectionMatrix(float aspect);
    static QVector3D eyePosition(const OrbitCamera& camera);
    static QMatrix4x4 modelViewMatrix(const OrbitCamera& camera);

protected:
    // With the context current, as in QOpenGLWidget.
    virtual void initializeGL();
    virtual void resizeGL(int w, int h);
    virtual void paintGL() {}
    // Where paintGL's QPainter overlays draw.
    QPaintDevice* overlayDevice() const;

    // Restores the depth test and culling (a QPainter used for overlay text turns
    // the depth test off when it ends), clears, and loads the camera. A picture of
    // lines alone, drawn back to front, needs no depth buffer: without a GPU,
    // clearing it is a good part of each frame.
    void beginFrame(bool depthTested = true);
    void applyCamera();
    void markPainted() { lastPaintedAt_ = std::chrono::steady_clock::now(); }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A move with neither the left nor the right button held.
    virtual void otherButtonMove(QMouseEvent*) {}

    void drawGrid(float size, int n);
    void drawAxes(float len);

private:
    friend class OrbitSurface;
    void orbitBy(float azimuthDeg, float elevationDeg);

    OrbitSurface* surface_ = nullptr;  // owned by its window container, a child
    OrbitCamera camera_;
    std::chrono::steady_clock::time_point lastPaintedAt_{};
};
