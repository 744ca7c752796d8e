/*
 * Reads the renderer's name from a throwaway context and derives frame caps by searching it,
 * ignoring case, for three software rasteriser names. An empty name matches none of them and so
 * gets the same cap of 60 as a GPU.
 */
#include "gl_renderer.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

bool isSoftwareRenderer(const QString& renderer) {
    for (const char* name : {"llvmpipe", "softpipe", "swrast"}) {
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

double frameCapFor(const QString& renderer) { return isSoftwareRenderer(renderer) ? 30.0 : 60.0; }

double plotFrameCapFor(const QString& renderer) { return isSoftwareRenderer(renderer) ? 40.0 : 60.0; }

QString probeGlRenderer() {
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface))
        return QString();
    // glGetString can return null, which becomes an empty name; the text is copied before the
    // context goes.
    const auto* text = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    QString renderer = text ? QString::fromLatin1(text) : QString();
    context.doneCurrent();
    return renderer;
}

void capSoftwareRendererThreads() {
    if (!qEnvironmentVariableIsSet("LP_NUM_THREADS"))
        qputenv("LP_NUM_THREADS", "0");
}
