#pragma once
// Placeholder until the pose view lands; keeps the interface the window uses.
#include <QOpenGLWidget>

class PoseGLWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit PoseGLWidget(QWidget* parent = nullptr) : QOpenGLWidget(parent) {}
public slots:
    void setPose(float, float, float, float roll_deg, float pitch_deg, float yaw_deg);
    void setQuaternion(float x, float y, float z, float w);
};
