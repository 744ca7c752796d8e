#pragma once
// Placeholder until the plotter lands; keeps the interface the window uses.
#include <QObject>
class QGraphicsView;

class RpyPlotter : public QObject {
    Q_OBJECT
public:
    explicit RpyPlotter(QObject* parent = nullptr) : QObject(parent) {}
    void attach(QGraphicsView*) {}
public slots:
    void addQuaternion(float, float, float, float) {}
    void addRPY(float, float, float) {}
};
