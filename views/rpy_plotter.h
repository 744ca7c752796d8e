#pragma once
// Scrolling plot of one measurement on a QGraphicsView (roll, pitch and yaw in
// degrees by default; see Measurement), larger values higher, with a grid, axis
// numbers and a legend of the latest values. GUI thread only: quaternions and other
// samples reach it queued from the driver's and the window's threads.
//
// Every sample updates the histories and the range at once; the legend texts, the
// paths, the fit of the view and the repaint follow at most once per screen frame
// (the views' frame pacer), so a 1000 Hz stream does not cost a paint per sample.
// The view is fitted again whenever it is resized or shown, with or without samples.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

#include "views/frame_pacer.h"
#include "views/plot_axis_labels.h"

class QGraphicsItemGroup;
class QGraphicsPathItem;
class QGraphicsRectItem;
class QGraphicsScene;
class QGraphicsSimpleTextItem;
class QGraphicsView;

class RpyPlotter : public QObject {
    Q_OBJECT
public:
    enum Angle { Roll = 0, Pitch = 1, Yaw = 2 };
    // What the plot shows: three curves (one for pressure) in the measurement's unit.
    enum class Measurement { Angles, AngularRate, LinearAcceleration, MagneticField, RawMagneticField, Pressure };
    static constexpr Measurement kMeasurements[] = {Measurement::Angles, Measurement::AngularRate,
                                                    Measurement::LinearAcceleration, Measurement::MagneticField,
                                                    Measurement::RawMagneticField, Measurement::Pressure};
    // The output bit of the device that carries it (angles come from the quaternion).
    static int outputBit(Measurement m);
    static QString measurementName(Measurement m);

    explicit RpyPlotter(QObject* parent = nullptr);
    ~RpyPlotter() override;

    // Once, with the view to draw on, before the first sample.
    void attach(QGraphicsView* view);
    // Keeps max(n, 10) samples; empties the plot but keeps the vertical range.
    void setHistory(int n);
    // Empties the plot; keeps the history length and the vertical range.
    void clear();
    // Empties the plot when the measurement changes; the legend follows.
    void setMeasurement(Measurement m);
    Measurement measurement() const { return measurement_; }
    int curveCount() const { return measurement_ == Measurement::Pressure ? 1 : 3; }

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Read-only state, for tests and measurements.
    int historyLength() const { return historyLength_; }
    int sampleCount() const { return sampleCount_; }
    const std::vector<float>& history(Angle angle) const;
    float yMinimum() const {
        resolveRange();
        return yMin_;
    }
    float yMaximum() const {
        resolveRange();
        return yMax_;
    }
    QGraphicsScene* scene() const { return scene_; }
    const QGraphicsPathItem* curveItem(Angle angle) const;
    const QGraphicsPathItem* minorGridItem() const { return minorGrid_; }
    const QGraphicsPathItem* majorGridItem() const { return majorGrid_; }
    const QGraphicsRectItem* frameItem() const { return frame_; }
    QString legendName(Angle angle) const;
    QString legendValue(Angle angle) const;
    // Samples taken since construction, and how many of them the paths (what the
    // next paint shows) were built from; for latency measurements.
    quint64 samplesAdded() const { return samplesAdded_; }
    quint64 samplesInPaths() const { return samplesInPaths_; }
    // When the attached view last began to paint (steady clock); the clock's epoch
    // before the first paint.
    std::chrono::steady_clock::time_point lastPaintedAt() const { return lastPaintedAt_; }
    // True while samples wait for the next rebuild of the paths.
    bool redrawPending() const { return pacer_.pending() || fitTimer_.isActive(); }
    // Degrees at the major horizontal grid lines, seconds back from the newest
    // sample at the major vertical ones.
    const std::vector<AxisLabel>& valueAxisLabels() const;
    const std::vector<AxisLabel>& timeAxisLabels() const;
    // Never more frames a second than this (60 unless set).
    void setFrameCap(double hz) { pacer_.setCap(hz); }
    int frameIntervalMs() const { return pacer_.intervalMs(); }
    // Where sample arrival times come from, in seconds; the steady clock by default.
    void setClock(std::function<double()> secondsNow);

public slots:
    // x, y, z vector part, w scalar part, as quaternionUpdated emits them; used
    // while the plot shows angles.
    void addQuaternion(float x, float y, float z, float w);
    void addRPY(float roll_deg, float pitch_deg, float yaw_deg);
    // One sample of a measurement (an int of Measurement, as queued signals carry
    // it); ignored unless it is the one shown. Pressure uses the first value only.
    void addValues(int measurement, float a, float b, float c);

private:
    void ensureScene();
    void ensureLegend();
    void layoutLegend();
    void rebuildPaths();
    void updateYAxisAuto() const;
    // The range is found again once per frame (or when read), not per sample: at
    // 1000 Hz the scan of every history was most of what a sample cost.
    void resolveRange() const;
    void retranslateLegend();
    void fitLegendBackground();
    void scheduleRebuild();
    void fitView();
    void updateAxisLabels(const QRectF& plot);
    void applyLegendValues() const;
    QString curveName(int curve) const;
    QString valueText(float value) const;
    double valueStep() const;
    void addSample(const float (&raw)[3]);
    void showCurves();

    QPointer<QGraphicsView> view_;
    // Identities only, never dereferenced: the view still sends events while it is
    // being destroyed, when it can no longer be used as a QGraphicsView.
    const QObject* watchedView_ = nullptr;
    const QObject* watchedViewport_ = nullptr;
    QGraphicsScene* scene_ = nullptr;
    QGraphicsPathItem* rollCurve_ = nullptr;
    QGraphicsPathItem* pitchCurve_ = nullptr;
    QGraphicsPathItem* yawCurve_ = nullptr;
    QGraphicsPathItem* minorGrid_ = nullptr;
    QGraphicsPathItem* majorGrid_ = nullptr;
    QGraphicsRectItem* frame_ = nullptr;
    QGraphicsItemGroup* legendGroup_ = nullptr;
    QGraphicsRectItem* legendBackground_ = nullptr;
    QGraphicsSimpleTextItem* rollValue_ = nullptr;
    QGraphicsSimpleTextItem* pitchValue_ = nullptr;
    QGraphicsSimpleTextItem* yawValue_ = nullptr;
    QGraphicsSimpleTextItem* names_[3] = {nullptr, nullptr, nullptr};
    QGraphicsItem* swatches_[3] = {nullptr, nullptr, nullptr};
    Measurement measurement_ = Measurement::Angles;
    quint64 samplesAdded_ = 0;
    quint64 samplesInPaths_ = 0;
    PlotAxisLabels* axisLabels_ = nullptr;
    int historyLength_ = 600;
    std::vector<float> rollHistory_;
    std::vector<float> pitchHistory_;
    std::vector<float> yawHistory_;
    std::vector<double> timeHistory_;  // arrival of each sample, seconds
    std::function<double()> clock_;
    int sampleCount_ = 0;
    float legendValues_[3] = {0.0f, 0.0f, 0.0f};  // newest, not yet in the legend
    mutable bool legendStale_ = false;
    mutable float yMin_ = -10.0f;
    mutable float yMax_ = 10.0f;
    mutable bool rangeStale_ = false;
    std::chrono::steady_clock::time_point lastPaintedAt_{};
    QTimer fitTimer_;  // after a resize or show, once the viewport has its size
    FramePacer pacer_;
};
