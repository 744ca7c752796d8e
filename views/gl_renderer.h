#pragma once
// Which OpenGL renderer the program draws with, and what follows from it: a
// software renderer (Mesa's llvmpipe, softpipe, swrast) draws every pixel on the
// processor, so the views draw fewer frames with it and its threads are capped.

#include <QString>

// True for the renderer strings of software rasterisers (GL_RENDERER).
bool isSoftwareRenderer(const QString& renderer);
// Most frames a second a 3D view draws with this renderer.
double frameCapFor(const QString& renderer);
// Most frames a second the plot draws: without a GPU the processor draws every
// pixel of the window, and the plot at 40 still scrolls smoothly.
double plotFrameCapFor(const QString& renderer);
// GL_RENDERER of a context made for the purpose; empty when none can be made.
// Needs a QGuiApplication.
QString probeGlRenderer();
// Before the first context: llvmpipe starts one thread per core unless told
// otherwise; the views' few lines are rasterised in the thread that draws them
// (0), since handing each frame to worker threads cost more than drawing it.
// Other drivers ignore the variable; a value the user set is kept.
void capSoftwareRendererThreads();
