#pragma once
// The native OpenGL surface an OrbitGLWidget draws on. It lives in its own window,
// embedded with QWidget::createWindowContainer, so that the rest of the top-level
// window stays on the raster backing store: a QOpenGLWidget would make Qt compose
// the whole window through OpenGL on every repaint, which without a GPU costs
// tens of milliseconds of software rendering each time.
//
// It owns the context, calls the widget's initializeGL/resizeGL/paintGL, paces
// repaints to the display's rate and hands mouse and wheel input to the widget.
// GUI thread only.

#include <QImage>
#include <QWindow>

#include <memory>

#include "views/frame_pacer.h"

class OrbitGLWidget;
class QOpenGLContext;
class QOpenGLPaintDevice;

class OrbitSurface : public QWindow {
public:
    explicit OrbitSurface(OrbitGLWidget* owner);
    ~OrbitSurface() override;

    // One repaint, at the next display frame; several requests make one. A frame
    // the window system asks for (a resize) is not a change of the picture.
    void requestFrame(bool changed = true);
    // Frames drawn because the picture changed, not because the window system asked.
    quint64 framesForChanges() const { return framesForChanges_; }
    // GL_RENDERER of this surface's context; empty before the first frame.
    QString renderer() const { return renderer_; }
    int frameIntervalMs() const { return pacer_.intervalMs(); }
    bool framePending() const { return pacer_.pending(); }
    // Renders the picture now into an off-screen buffer of the surface's size.
    QImage grabFramebuffer();

    bool makeCurrent();
    void doneCurrent();
    // The target for QPainter overlays inside paintGL.
    QOpenGLPaintDevice* paintDevice() const { return paintDevice_.get(); }

protected:
    void exposeEvent(QExposeEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool ensureContext();
    void prepare(QSize pixels);
    void renderToWindow();
    bool forwardInput(QEvent* event);

    OrbitGLWidget* owner_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOpenGLPaintDevice> paintDevice_;
    bool initialized_ = false;
    QSize glSize_;
    FramePacer pacer_;
    bool changed_ = false;
    quint64 framesForChanges_ = 0;
    QString renderer_;
};
