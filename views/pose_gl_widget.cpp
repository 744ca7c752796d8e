#include "pose_gl_widget.h"
void PoseGLWidget::setPose(float, float, float, float, float, float) {}
void PoseGLWidget::setQuaternion(float, float, float, float) {}
