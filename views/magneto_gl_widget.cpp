#include "magneto_gl_widget.h"
void MagnetoGLWidget::setSamples(const std::vector<QVector3D>&, const std::vector<QVector3D>&) {}
