#pragma once
// Time plot of one measurement on a QGraphicsView (roll, pitch and yaw in degrees
// by default; see Measurement), larger values higher, with a grid, axis numbers in
// the measurement's unit and a legend of the values above the data. GUI thread only.
//
// Every measurement keeps its own time-stamped history (PlotHistory), whichever is
// shown, so switching the measurement shows its past at once. Live, the chosen
// window (10 s unless set) ends at the newest sample; paused, the view stays while
// samples keep coming, the wheel zooms its time, a drag pans it, a double-click
// goes back to live. The context menu copies or saves the picture and exports the
// samples in view as CSV.
//
// A sample only stores; the paths, the legend, the fit and the repaint follow at
// most once per frame (the views' frame pacer), and only when something in view
// changed: a sample of the shown measurement while live, a resize, the window, a
// zoom or a pan.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "views/curve_path.h"
#include "views/frame_pacer.h"
#include "views/plot_axis_labels.h"
#include "views/plot_history.h"
#include "views/plot_picture.h"
#include "views/plot_time_span.h"

class QAction;
class QGraphicsItem;
class QGraphicsItemGroup;
class QGraphicsPathItem;
class QGraphicsRectItem;
class QGraphicsScene;
class QGraphicsSimpleTextItem;
class QGraphicsView;
class QImage;
class QMouseEvent;
class QPainterPath;
class QWheelEvent;

class RpyPlotter : public QObject {
    Q_OBJECT
public:
    enum Angle { Roll = 0, Pitch = 1, Yaw = 2 };
    // What the plot shows: three curves (one for pressure) in the measurement's unit.
    enum class Measurement { Angles, AngularRate, LinearAcceleration, MagneticField, RawMagneticField, Pressure };
    static constexpr Measurement kMeasurements[] = {Measurement::Angles, Measurement::AngularRate,
                                                    Measurement::LinearAcceleration, Measurement::MagneticField,
                                                    Measurement::RawMagneticField, Measurement::Pressure};
    static constexpr int kMeasurementCount = 6;
    // The windows offered, in seconds.
    static constexpr double kWindows[] = {5.0, 10.0, 30.0, 60.0};
    static constexpr double kDefaultWindow = 10.0;
    // The output bit of the device that carries it (angles come from the quaternion).
    static int outputBit(Measurement m);
    static QString measurementName(Measurement m);
    // The steady clock in seconds, the time base of samples stamped on arrival.
    static double steadySeconds();

    explicit RpyPlotter(QObject* parent = nullptr);
    ~RpyPlotter() override;

    // Once, with the view to draw on, before the first sample.
    void attach(QGraphicsView* view);
    // Forgets every measurement's samples (a fresh connection) and goes back to
    // live; the vertical range stays until samples come.
    void clear();
    // Shows another measurement, with the samples it already has.
    void setMeasurement(Measurement m);
    Measurement measurement() const { return measurement_; }
    int curveCount() const { return measurement_ == Measurement::Pressure ? 1 : 3; }

    // Seconds the live view spans; not a positive number leaves it.
    void setWindowSeconds(double seconds);
    double windowSeconds() const { return span_.window(); }
    void setPaused(bool paused);
    bool paused() const { return span_.paused(); }

    // One sample: `seconds` on a clock shared by all samples (the steady clock's
    // seconds when stamped on arrival). Samples of one measurement come in time
    // order; pressure uses the first value only. Angles are in degrees.
    void addSample(Measurement m, double seconds, float x, float y, float z);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // What is in view, in the samples' seconds, and its samples as CSV.
    double shownFrom() const;
    double shownTo() const;
    std::string visibleCsv() const;
    bool exportVisibleCsv(const QString& path, QString* error = nullptr) const;
    // The plot as it is on the screen.
    QImage image() const;
    QAction* copyAction() const { return copyAction_; }
    QAction* saveImageAction() const { return saveImageAction_; }
    QAction* exportCsvAction() const { return exportCsvAction_; }
    // The value axis's unit, empty for angles (their numbers carry the degree sign).
    QString axisUnit() const;

    // Read-only state, for tests and measurements.
    int sampleCount() const { return int(history().size()); }
    int sampleCount(Measurement m) const { return histories_[int(m)].size(); }
    const PlotHistory& history(Measurement m) const { return histories_[int(m)]; }
    // The shown measurement's values of one curve and their times, oldest first.
    std::vector<float> values(Angle curve) const;
    std::vector<double> times() const;
    float yMinimum() const {
        resolveRange();
        return yMin_;
    }
    float yMaximum() const {
        resolveRange();
        return yMax_;
    }
    QGraphicsScene* scene() const { return scene_; }
    const QGraphicsItem* curveItem(Angle angle) const;
    // What the curve draws, as a path (built for each call).
    QPainterPath curvePath(Angle angle) const;
    const QGraphicsPathItem* minorGridItem() const { return minorGrid_; }
    const QGraphicsPathItem* majorGridItem() const { return majorGrid_; }
    const QGraphicsRectItem* frameItem() const { return frame_; }
    // The scene's x of a time, and the other way.
    double sceneX(double seconds) const { return seconds - origin_; }
    double secondsAt(double x) const { return x + origin_; }
    QString legendName(Angle angle) const;
    QString legendValue(Angle angle) const;
    // Samples of the shown measurement taken since construction, and how many of
    // them the paths (what the next paint shows) were built from; for latency
    // measurements.
    quint64 samplesAdded() const { return samplesAdded_; }
    quint64 samplesInPaths() const { return samplesInPaths_; }
    // Path rebuilds so far; each is followed by one repaint unless the picture
    // looks as the one on the screen does (level curves on the same rows).
    quint64 rebuilds() const { return rebuilds_; }
    // When the attached view last began to paint (steady clock); the clock's epoch
    // before the first paint.
    std::chrono::steady_clock::time_point lastPaintedAt() const { return lastPaintedAt_; }
    // True while a change waits for the next rebuild of the paths.
    bool redrawPending() const { return pacer_.pending() || fitTimer_.isActive(); }
    // Values at the horizontal grid lines, seconds back from the newest sample (or
    // from the pause) at the vertical ones.
    const std::vector<AxisLabel>& valueAxisLabels() const;
    const std::vector<AxisLabel>& timeAxisLabels() const;
    // Never more frames a second than this (60 unless set).
    void setFrameCap(double hz) { pacer_.setCap(hz); }
    int frameIntervalMs() const { return pacer_.intervalMs(); }
    // Where the arrival times of the slots' samples come from, in seconds; the
    // steady clock by default.
    void setClock(std::function<double()> secondsNow);

signals:
    void pausedChanged(bool paused);

public slots:
    // x, y, z vector part, w scalar part, as the device sends them: an angles
    // sample stamped on arrival.
    void addQuaternion(float x, float y, float z, float w);
    void addRPY(float roll_deg, float pitch_deg, float yaw_deg);
    // One sample of a measurement (an int of Measurement, as queued signals carry
    // it), stamped on arrival.
    void addValues(int measurement, float a, float b, float c);

private:
    const PlotHistory& history() const { return histories_[int(measurement_)]; }
    double newestShown() const;
    void ensureScene();
    void ensureLegend();
    void layoutLegend();
    void placeLegend();
    void rebuildPaths();
    void updateYAxisAuto() const;
    void shownIndices(int* first, int* last, bool withEdges) const;
    void setRangeFrom(float lowest, float highest) const;
    // The range is found again once per frame (or when read), not per sample.
    void resolveRange() const;
    void retranslate();
    void scheduleRebuild();
    void fitView();
    void updateAxisLabels(const QRectF& plot, double reference, double timeStep, double valueStep);
    void applyLegendValues() const;
    PlotPicture picture(const Polylines (&paths)[3], const QRectF& plot, const QRect& pixels) const;
    QString curveName(int curve) const;
    QString valueText(float value) const;
    QStringList csvColumns() const;
    QRect plotPixels() const;
    void wheel(QWheelEvent* event);
    bool mouse(QEvent* event);
    void showContextMenu(const QPoint& globalPos);
    void copyImage();
    void saveImage();
    void exportCsv();

    QPointer<QGraphicsView> view_;
    // Identities only, never dereferenced: the view still sends events while it is
    // being destroyed, when it can no longer be used as a QGraphicsView.
    const QObject* watchedView_ = nullptr;
    const QObject* watchedViewport_ = nullptr;
    QGraphicsScene* scene_ = nullptr;
    QGraphicsItem* curves_[3] = {nullptr, nullptr, nullptr};
    QGraphicsPathItem* minorGrid_ = nullptr;
    QGraphicsPathItem* majorGrid_ = nullptr;
    QGraphicsRectItem* frame_ = nullptr;
    QGraphicsItemGroup* legendGroup_ = nullptr;
    QGraphicsSimpleTextItem* values_[3] = {nullptr, nullptr, nullptr};
    QGraphicsSimpleTextItem* names_[3] = {nullptr, nullptr, nullptr};
    QGraphicsItem* swatches_[3] = {nullptr, nullptr, nullptr};
    QGraphicsSimpleTextItem* unitCaption_ = nullptr;
    QGraphicsSimpleTextItem* pausedCaption_ = nullptr;
    int legendHeight_ = 24;  // pixels above the data
    QStringList legendKey_;  // what the legend was last laid out from
    PlotAxisLabels* axisLabels_ = nullptr;
    QAction* copyAction_ = nullptr;
    QAction* saveImageAction_ = nullptr;
    QAction* exportCsvAction_ = nullptr;

    Measurement measurement_ = Measurement::Angles;
    PlotHistory histories_[kMeasurementCount];
    PlotTimeSpan span_;
    CurveColumns columns_;  // the thinned curves of a view with more samples than pixels
    double origin_ = 0.0;  // seconds at scene x = 0
    bool haveOrigin_ = false;
    std::function<double()> clock_;
    quint64 samplesAdded_ = 0;
    quint64 samplesInPaths_ = 0;
    quint64 rebuilds_ = 0;
    mutable bool legendStale_ = true;
    mutable float yMin_ = -10.0f;
    mutable float yMax_ = 10.0f;
    mutable bool rangeStale_ = false;
    QSize fittedSize_;
    // A drag: where the mouse was last, in viewport pixels.
    bool dragging_ = false;
    int dragX_ = 0;
    std::chrono::steady_clock::time_point lastPaintedAt_{};
    PlotPicture built_;  // what the scene shows
    bool builtPainted_ = false;
    QTimer fitTimer_;  // after a resize or show, once the viewport has its size
    FramePacer pacer_;
};
