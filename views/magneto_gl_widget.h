#pragma once
// Placeholder until the scatter view lands; keeps the interface the dialog uses.
#include <QOpenGLWidget>
#include <QVector3D>
#include <vector>

class MagnetoGLWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit MagnetoGLWidget(QWidget* parent = nullptr) : QOpenGLWidget(parent) {}
    void setSamples(const std::vector<QVector3D>& raw, const std::vector<QVector3D>& corrected);
};
