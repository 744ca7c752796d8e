/*
 * Owns the window's OpenGL context and decides when the owning widget paints. Requests go through
 * the pacer, which calls renderToWindow; an expose paints at once, and a grab paints into an
 * off-screen framebuffer. Each of these makes the context current, lets prepare() initialise and
 * resize the owner, and only then calls paintGL. Mouse and wheel events go the other way, to the
 * widget, whose handlers change the camera and request the next frame.
 */
#include "orbit_surface.h"

#include "views/gl_renderer.h"
#include "views/orbit_gl_widget.h"

#include <QCoreApplication>
#include <QExposeEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>
#include <QScreen>
#include <QWheelEvent>

OrbitSurface::OrbitSurface(OrbitGLWidget* owner)
    : owner_(owner), pacer_([this] { renderToWindow(); }) {
    setSurfaceType(QWindow::OpenGLSurface);
}

OrbitSurface::~OrbitSurface() {
    // The paint engine's resources belong to the context: free them while it is current.
    if (context_ && handle() && context_->makeCurrent(this)) {
        paintDevice_.reset();
        context_->doneCurrent();
    }
    // Covers the case where the context could not be made current, and does nothing otherwise. The
    // paint device goes before the context it draws with.
    paintDevice_.reset();
    context_.reset();
}

bool OrbitSurface::ensureContext() {
    if (!handle())
        create();
    if (!context_) {
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(requestedFormat());
        if (!context->create())
            return false;
        // Stored only once created, so a failed attempt leaves no context behind and the next call
        // tries again.
        context_ = std::move(context);
        if (!context_->makeCurrent(this))
            return false;
        const auto* text = reinterpret_cast<const char*>(context_->functions()->glGetString(GL_RENDERER));
        renderer_ = text ? QString::fromLatin1(text) : QString();
        // The renderer is known only once a context is current. The cap is in force before the
        // first paint, and a directly connected slot of rendererFound runs before initializeGL.
        pacer_.setCap(frameCapFor(renderer_));
        emit owner_->rendererFound(renderer_);
        return true;
    }
    return context_->makeCurrent(this);
}

bool OrbitSurface::makeCurrent() { return ensureContext(); }

void OrbitSurface::doneCurrent() {
    if (context_)
        context_->doneCurrent();
}

// With the context current: first use, then any change of size, as QOpenGLWidget does.
void OrbitSurface::prepare(QSize pixels) {
    if (!initialized_) {
        initialized_ = true;
        owner_->initializeGL();
    }
    // Done here and not on the resize event because resizeGL makes OpenGL calls and needs the
    // current context.
    if (size() != glSize_) {
        glSize_ = size();
        owner_->resizeGL(glSize_.width(), glSize_.height());
    }
    // resizeGL has the size in logical pixels; the picture fills the device's, as
    // QOpenGLWidget sets the viewport before each paint (a scale factor of 1.5
    // would otherwise draw it into two thirds of the view).
    context_->functions()->glViewport(0, 0, pixels.width(), pixels.height());
    if (!paintDevice_)
        paintDevice_ = std::make_unique<QOpenGLPaintDevice>();
    // Size in device pixels plus the ratio lets a QPainter work in widget coordinates: at 1.5, a
    // view 300 wide has 450 pixels.
    paintDevice_->setSize(pixels);
    paintDevice_->setDevicePixelRatio(devicePixelRatio());
}

void OrbitSurface::renderToWindow() {
    // A hidden window draws nothing, and changed_ stays set, so the change is counted with the
    // next frame that is shown.
    if (!isExposed() || !ensureContext())
        return;
    prepare(size() * devicePixelRatio());
    // The window's framebuffer is not number 0 on every platform, so its id is asked for.
    context_->functions()->glBindFramebuffer(GL_FRAMEBUFFER, context_->defaultFramebufferObject());
    owner_->paintGL();
    context_->swapBuffers(this);
    // Requests merged by the pacer count as one frame here.
    if (changed_) {
        changed_ = false;
        ++framesForChanges_;
    }
    emit owner_->frameSwapped();
}

void OrbitSurface::requestFrame(bool changed) {
    // Once set, the flag lasts until a frame is drawn: a resize asking with false does not erase
    // an earlier camera change.
    changed_ = changed_ || changed;
    // Read on each request because the window may have moved to a screen with another rate.
    if (QScreen* s = screen())
        pacer_.setRefreshRate(s->refreshRate());
    pacer_.request();
}

QImage OrbitSurface::grabFramebuffer() {
    if (!ensureContext())
        return QImage();
    const QSize pixels = size() * devicePixelRatio();
    prepare(pixels);
    // The depth attachment is needed because beginFrame's default is to test depth. A grab neither
    // swaps buffers nor touches changed_, so it does not count as a frame on the screen.
    QOpenGLFramebufferObject fbo(pixels, QOpenGLFramebufferObject::CombinedDepthStencil);
    fbo.bind();
    owner_->paintGL();
    QImage image = fbo.toImage();
    fbo.release();
    image.setDevicePixelRatio(devicePixelRatio());
    return image;
}

void OrbitSurface::exposeEvent(QExposeEvent*) {
    if (!isExposed())
        return;
    renderToWindow();
    // Restarts the interval, so a later request is spaced from this frame too.
    pacer_.frameDrawn();
}

// Input goes to the widget, whose handlers own the camera. The surface fills the
// widget, so positions need no mapping.
bool OrbitSurface::forwardInput(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // The widget gets a copy, sent unaccepted, and its answer is written back to the original.
        // True is returned even when the widget ignored the event, so QWindow does not handle it
        // as well.
        QMouseEvent copy(e->type(), e->position(), e->scenePosition(), e->globalPosition(), e->button(),
                         e->buttons(), e->modifiers(), e->pointingDevice());
        copy.setAccepted(false);
        QCoreApplication::sendEvent(owner_, &copy);
        event->setAccepted(copy.isAccepted());
        return true;
    }
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        QWheelEvent copy(e->position(), e->globalPosition(), e->pixelDelta(), e->angleDelta(), e->buttons(),
                         e->modifiers(), e->phase(), e->inverted(), e->source(), e->pointingDevice());
        copy.setAccepted(false);
        QCoreApplication::sendEvent(owner_, &copy);
        event->setAccepted(copy.isAccepted());
        return true;
    }
    default:
        return false;
    }
}

bool OrbitSurface::event(QEvent* event) {
    if (forwardInput(event))
        return true;
    // Only asks for a frame, whose prepare() then notices the new size; the event still goes on to
    // QWindow.
    if (event->type() == QEvent::Resize)
        requestFrame(false);
    return QWindow::event(event);
}
