#include "rpy_plotter.h"

#include "views/curve_path.h"
#include "views/curve_raster.h"
#include "views/euler_angles.h"
#include "views/plot_csv.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFileDialog>
#include <QFont>
#include <QFontMetricsF>
#include <QGraphicsItemGroup>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QStaticText>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QColor kBackground(16, 16, 20);
const QColor kCurveColours[3] = {QColor(255, 60, 60), QColor(60, 255, 60), QColor(60, 90, 255)};

QPen cosmeticPen(const QColor& colour, qreal width) {
    QPen pen(colour, width);
    pen.setCosmetic(true);
    return pen;
}

QPen linePen(const QColor& colour, qreal width) {
    QPen pen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    return pen;
}

QString degreesText(float value) {
    return QString::asprintf("%.1f", double(value)) + QChar(0x00B0);
}

// Unwraps one angle against the newest stored value so that an angle turning past
// +-180 continues instead of jumping by a turn. One turn of adjustment cannot follow
// a value that has already grown past +-540 (it would jump back by a turn), so whole
// turns are taken off first there. A reference that is not a number (a corrupt
// sample) says nothing about the turn: the value then stays.
float unwrapped(float value, float reference) {
    if (!std::isfinite(reference) || !std::isfinite(value))
        return value;
    if (std::fabs(value - reference) > 540.0f)
        value -= 360.0f * std::trunc((value - reference) / 360.0f);
    const float d = value - reference;
    const float c = std::fabs(d);
    const float a = std::fabs(d - 360.0f);
    const float b = std::fabs(d + 360.0f);
    if (b > c && a > c)
        return value;
    return a > b ? value + 360.0f : value - 360.0f;
}

// 1, 2 or 5 times a power of ten, at least q.
double niceStep(double q) {
    if (!(q > 0.0) || !std::isfinite(q))
        return 1.0;
    const double decade = std::pow(10.0, std::floor(std::log10(q)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * decade >= q)
            return m * decade;
    }
    return 10.0 * decade;
}

// A curve drawn by CurveRaster, two pixels wide and antialiased: the raster
// engine's stroker works out every join with trigonometry, which for 600-point
// curves cost about 5 ms a paint, and its antialiased one-pixel lines cost about
// 1.5 ms for the same look; the curve's own raster costs a fraction of either
// (bench_plotter). A lone sample shows as a dot.
//
// It keeps its lines as polygons: building a QPainterPath of them for every frame,
// and taking it apart again to draw it, cost more than drawing. Its bounds come
// from the values' extent, with a margin that keeps a flat curve (a rectangle of
// no height) from being culled.
class CurveItem : public QGraphicsItem {
public:
    void setPen(const QPen& pen) { pen_ = pen; }
    void setCurve(Polylines lines, const QRectF& bounds, qreal yMargin, const QRectF& plot) {
        prepareGeometryChange();
        lines_ = std::move(lines);
        bounds_ = bounds.adjusted(-1.0, -yMargin, 1.0, yMargin) & plot.adjusted(-1.0, -yMargin, 1.0, yMargin);
        plot_ = plot;
        update();
    }
    const Polylines& lines() const { return lines_; }
    QRectF boundingRect() const override { return bounds_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget* widget) override {
        const QTransform toPixels = painter->worldTransform();
        // The samples just outside the stretch shown carry the line to its edges, no further.
        QRect clip = toPixels.mapRect(plot_).toAlignedRect().adjusted(-1, -1, 1, 1);
        if (widget)
            clip &= widget->rect();
        painter->save();
        painter->resetTransform();
        for (const QPolygonF& polyline : lines_) {
            const QRect at = raster_.draw(toPixels.map(polyline), pen_.widthF(), pen_.color(), clip);
            if (!at.isEmpty())
                painter->drawImage(at.topLeft(), raster_.image(), QRect(QPoint(0, 0), at.size()));
        }
        painter->restore();
    }

private:
    QPen pen_;
    Polylines lines_;
    QRectF bounds_;
    QRectF plot_;
    CurveRaster raster_;
};

// Grid and frame lines are all level or upright: drawn without antialiasing on
// whole pixels they look sharper than antialiased ones, and cost a fill each.
// Their geometry follows the range, which moves with almost every frame while the
// device moves, so a cached pixmap of them would be drawn again every frame anyway.
QLine pixelLine(const QTransform& toPixels, const QPointF& a, const QPointF& b) {
    return QLine(toPixels.map(a).toPoint(), toPixels.map(b).toPoint());
}

// The raster engine hands a fill of more than about a hundred rows to its thread
// pool, whose wake-ups cost more than such a fill: in bands of fewer rows the fill
// stays on this thread.
void fillInBands(QPainter* painter, const QRect& r, const QColor& colour) {
    constexpr int kBand = 64;
    for (int y = r.top(); y <= r.bottom(); y += kBand)
        painter->fillRect(QRect(r.left(), y, r.width(), std::min(kBand, r.bottom() - y + 1)), colour);
}

// As one-pixel rectangles: a fill of a solid colour is the raster engine's fastest
// path, several times faster than its line drawing.
void paintAliased(QPainter* painter, const QPen& pen, const std::vector<QLine>& lines) {
    painter->save();
    painter->resetTransform();
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QColor colour = pen.color();
    for (const QLine& l : lines) {
        if (l.x1() == l.x2() || l.y1() == l.y2()) {
            fillInBands(painter, QRect(QPoint(std::min(l.x1(), l.x2()), std::min(l.y1(), l.y2())),
                                       QPoint(std::max(l.x1(), l.x2()), std::max(l.y1(), l.y2()))),
                        colour);
        } else {
            painter->setPen(QPen(colour, 0));
            painter->drawLine(l);
        }
    }
    painter->restore();
}

// The segments of a path of moveTo / lineTo pairs, as the grid builds it.
class GridItem : public QGraphicsPathItem {
public:
    using QGraphicsPathItem::QGraphicsPathItem;
    // The base class strokes the path to find its bounds, with every range change.
    QRectF boundingRect() const override {
        const QRectF r = path().controlPointRect();
        return r.adjusted(-1.0, -0.01 * r.height() - 1e-6, 1.0, 0.01 * r.height() + 1e-6);
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        const QTransform toPixels = painter->worldTransform();
        const QPainterPath& p = path();
        std::vector<QLine> lines;
        lines.reserve(std::size_t(p.elementCount() / 2));
        for (int i = 1; i < p.elementCount(); ++i) {
            const QPainterPath::Element& e = p.elementAt(i);
            if (e.isLineTo())
                lines.push_back(pixelLine(toPixels, p.elementAt(i - 1), e));
        }
        paintAliased(painter, pen(), lines);
    }
};

class FrameItem : public QGraphicsRectItem {
public:
    using QGraphicsRectItem::QGraphicsRectItem;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        const QTransform toPixels = painter->worldTransform();
        const QRectF r = rect();
        const std::vector<QLine> lines = {pixelLine(toPixels, r.topLeft(), r.topRight()),
                                          pixelLine(toPixels, r.topRight(), r.bottomRight()),
                                          pixelLine(toPixels, r.bottomRight(), r.bottomLeft()),
                                          pixelLine(toPixels, r.bottomLeft(), r.topLeft())};
        paintAliased(painter, pen(), lines);
    }
};

// The plot's background, under everything: the whole viewport, margins included,
// filled once a frame in bands (the view's own background brush and the viewport's
// autofill would fill it twice, each through the thread pool).
class BackdropItem : public QGraphicsItem {
public:
    BackdropItem() { setZValue(-1000000); }
    QRectF boundingRect() const override { return QRectF(-1e9, -1e9, 2e9, 2e9); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget* widget) override {
        if (!widget)
            return;
        painter->save();
        painter->resetTransform();
        fillInBands(painter, widget->rect(), kBackground);
        painter->restore();
    }
};

// A legend text drawn from a layout kept until its text changes: the base class
// lays the text out again for every paint.
class StaticTextItem : public QGraphicsSimpleTextItem {
public:
    using QGraphicsSimpleTextItem::QGraphicsSimpleTextItem;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        if (layout_.text() != text() || layoutFont_ != font()) {
            layout_.setText(text());
            layout_.setTextFormat(Qt::PlainText);
            layoutFont_ = font();
            layout_.prepare(QTransform(), layoutFont_);
        }
        painter->setFont(layoutFont_);
        painter->setPen(brush().color());
        painter->drawStaticText(QPointF(0, 0), layout_);
    }

private:
    QStaticText layout_;
    QFont layoutFont_;
};

}  // namespace

namespace {

constexpr int kMargin = 4;  // pixels between the data and the viewport's edges
// Grid lines stand at least this far apart; the time axis's numbers are wider.
constexpr int kValueGridPixels = 40;
constexpr int kTimeGridPixels = 56;

// Decimals enough to tell two labels a step apart.
int decimalsFor(double step) { return std::max(0, int(-std::floor(std::log10(step) + 1e-9))); }

}  // namespace

RpyPlotter::RpyPlotter(QObject* parent)
    : QObject(parent), clock_(&RpyPlotter::steadySeconds), pacer_([this] { rebuildPaths(); }) {
    span_.setWindow(kDefaultWindow);
    fitTimer_.setSingleShot(true);
    connect(&fitTimer_, &QTimer::timeout, this, &RpyPlotter::fitView);
    copyAction_ = new QAction(this);
    saveImageAction_ = new QAction(this);
    exportCsvAction_ = new QAction(this);
    connect(copyAction_, &QAction::triggered, this, &RpyPlotter::copyImage);
    connect(saveImageAction_, &QAction::triggered, this, &RpyPlotter::saveImage);
    connect(exportCsvAction_, &QAction::triggered, this, &RpyPlotter::exportCsv);
    retranslate();
}

double RpyPlotter::steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void RpyPlotter::setClock(std::function<double()> secondsNow) { clock_ = std::move(secondsNow); }

RpyPlotter::~RpyPlotter() { delete scene_; }

void RpyPlotter::attach(QGraphicsView* view) {
    view_ = view;
    ensureScene();
    if (view) {
        // The backdrop item paints every pixel of the viewport.
        view->setBackgroundBrush(Qt::NoBrush);
        view->viewport()->setAutoFillBackground(false);
        view->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
        view->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        // The whole viewport is repainted, but only when the paths are rebuilt:
        // scene changes between rebuilds (legend values) wait for it.
        view->setViewportUpdateMode(QGraphicsView::NoViewportUpdate);
        view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        watchedView_ = view;
        watchedViewport_ = view->viewport();
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        // Always fitted, so scroll bars would only take room from the plot.
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Updates are explicit here, so a scroll must ask for its own.
        for (QScrollBar* bar : {view->horizontalScrollBar(), view->verticalScrollBar()})
            connect(bar, &QScrollBar::valueChanged, view->viewport(), qOverload<>(&QWidget::update));
    }
    rebuildPaths();
}

void RpyPlotter::clear() {
    resolveRange();  // the range outlives the samples
    for (PlotHistory& h : histories_)
        h.clear();
    haveOrigin_ = false;
    origin_ = 0.0;
    if (span_.paused()) {
        span_.resume();
        emit pausedChanged(false);
    }
    legendStale_ = true;
    rebuildPaths();
}

void RpyPlotter::setWindowSeconds(double seconds) {
    if (!(seconds > 0.0) || !std::isfinite(seconds) || seconds == span_.window())
        return;
    span_.setWindow(std::min(seconds, PlotHistory::kKeepSeconds));
    legendStale_ = true;
    rangeStale_ = true;
    scheduleRebuild();
}

void RpyPlotter::setPaused(bool paused) {
    if (paused == span_.paused())
        return;
    if (paused)
        span_.pause(newestShown());
    else
        span_.resume();
    dragging_ = false;
    legendStale_ = true;
    rangeStale_ = true;
    layoutLegend();  // the caption that says so
    emit pausedChanged(paused);
    scheduleRebuild();
}

double RpyPlotter::newestShown() const {
    if (!history().empty())
        return history().newestTime();
    double newest = haveOrigin_ ? origin_ : 0.0;
    for (const PlotHistory& h : histories_)
        if (!h.empty())
            newest = std::max(newest, h.newestTime());
    return newest;
}

double RpyPlotter::shownTo() const { return span_.right(newestShown()); }
double RpyPlotter::shownFrom() const { return shownTo() - span_.span(); }

// The samples in view; with the edges, one more on either side, which carries the
// curve to the edges of the plot.
void RpyPlotter::shownIndices(int* first, int* last, bool withEdges) const {
    const PlotHistory& h = history();
    *first = h.lowerBound(shownFrom());
    *last = h.lastAtOrBefore(shownTo());
    if (withEdges) {
        *first = std::max(0, *first - 1);
        *last = std::min(h.size() - 1, *last + 1);
    }
}

bool RpyPlotter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedView_) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
            // The viewport takes its new size after the view has seen the event.
            fitTimer_.start(0);
            break;
        case QEvent::LanguageChange:  // the legend names follow the language
            retranslate();
            break;
        default:
            break;
        }
    } else if (watched == watchedViewport_) {
        switch (event->type()) {
        case QEvent::Paint:
            lastPaintedAt_ = std::chrono::steady_clock::now();
            builtPainted_ = true;
            break;
        case QEvent::Resize:
            fitTimer_.start(0);
            break;
        case QEvent::Wheel:
            wheel(static_cast<QWheelEvent*>(event));
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return mouse(event);
        case QEvent::ContextMenu:
            showContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Paused only: live, the window is what the user chose beside the selector.
void RpyPlotter::wheel(QWheelEvent* event) {
    const PlotHistory& h = history();
    if (!span_.paused() || h.empty() || !view_)
        return;
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    const double anchor = secondsAt(view_->mapToScene(event->position().toPoint()).x());
    // A notch up shows a fifth less time around the mouse.
    span_.zoom(std::pow(0.8, delta / 120.0), anchor, h.oldestTime(), h.newestTime());
    legendStale_ = true;
    rangeStale_ = true;
    scheduleRebuild();
}

bool RpyPlotter::mouse(QEvent* event) {
    auto* e = static_cast<QMouseEvent*>(event);
    const int x = int(e->position().x());
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        if (e->button() != Qt::LeftButton)
            return false;
        setPaused(false);
        return true;
    case QEvent::MouseButtonPress:
        if (e->button() != Qt::LeftButton || !span_.paused())
            return false;
        dragging_ = true;
        dragX_ = x;
        return true;
    case QEvent::MouseMove: {
        const PlotHistory& h = history();
        if (!dragging_ || h.empty())
            return false;
        const double secondsPerPixel = span_.span() / std::max(1, plotPixels().width());
        // The data follows the mouse: dragging right shows earlier samples.
        span_.pan(-(x - dragX_) * secondsPerPixel, h.oldestTime(), h.newestTime());
        dragX_ = x;
        legendStale_ = true;
        rangeStale_ = true;
        scheduleRebuild();
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!dragging_)
            return false;
        dragging_ = false;
        return true;
    default:
        return false;
    }
}

void RpyPlotter::showContextMenu(const QPoint& globalPos) {
    QMenu menu(view_);
    menu.addAction(copyAction_);
    menu.addAction(saveImageAction_);
    menu.addSeparator();
    menu.addAction(exportCsvAction_);
    exportCsvAction_->setEnabled(!history().empty());
    menu.exec(globalPos);
}

QImage RpyPlotter::image() const {
    if (!view_)
        return QImage();
    return view_->viewport()->grab().toImage();
}

void RpyPlotter::copyImage() {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setImage(image());
}

void RpyPlotter::saveImage() {
    QString path = QFileDialog::getSaveFileName(view_, tr("Save Image"), QString(), tr("PNG images (*.png)"));
    if (path.isEmpty())
        return;
    if (!path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        path += QLatin1String(".png");
    if (!image().save(path, "PNG"))
        QMessageBox::warning(view_, tr("Save Image"), tr("The image could not be saved to %1.").arg(path));
}

void RpyPlotter::exportCsv() {
    QString path =
        QFileDialog::getSaveFileName(view_, tr("Export Visible Data"), QString(), tr("CSV files (*.csv)"));
    if (path.isEmpty())
        return;
    if (!path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        path += QLatin1String(".csv");
    QString error;
    if (!exportVisibleCsv(path, &error))
        QMessageBox::warning(view_, tr("Export Visible Data"),
                             tr("The data could not be written to %1: %2").arg(path, error));
}

std::string RpyPlotter::visibleCsv() const {
    int first = 0, last = -1;
    shownIndices(&first, &last, false);
    return plotCsv(history(), first, last, csvColumns(), curveCount(), measurement_ == Measurement::Angles);
}

bool RpyPlotter::exportVisibleCsv(const QString& path, QString* error) const {
    QSaveFile file(path);
    const std::string text = visibleCsv();
    if (file.open(QIODevice::WriteOnly) && file.write(text.data(), qint64(text.size())) == qint64(text.size()) &&
        file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

// The recordings' column names, in every language.
QStringList RpyPlotter::csvColumns() const {
    switch (measurement_) {
    case Measurement::Angles:
        return {"roll [deg]", "pitch [deg]", "yaw [deg]"};
    case Measurement::AngularRate:
        return {"rate_x [rad/s]", "rate_y [rad/s]", "rate_z [rad/s]"};
    case Measurement::LinearAcceleration:
        return {"accel_x [m/s^2]", "accel_y [m/s^2]", "accel_z [m/s^2]"};
    case Measurement::MagneticField:
        return {"mag_x [1]", "mag_y [1]", "mag_z [1]"};
    case Measurement::RawMagneticField:
        return {"mag_raw_x [raw]", "mag_raw_y [raw]", "mag_raw_z [raw]"};
    case Measurement::Pressure:
    default:
        return {"pressure [hPa]"};
    }
}

std::vector<float> RpyPlotter::values(Angle curve) const {
    const PlotHistory& h = history();
    std::vector<float> out(std::size_t(h.size()));
    for (int i = 0; i < h.size(); ++i)
        out[std::size_t(i)] = h.value(int(curve) % 3, i);
    return out;
}

std::vector<double> RpyPlotter::times() const {
    const PlotHistory& h = history();
    std::vector<double> out(std::size_t(h.size()));
    for (int i = 0; i < h.size(); ++i)
        out[std::size_t(i)] = h.time(i);
    return out;
}

const QGraphicsItem* RpyPlotter::curveItem(Angle angle) const { return curves_[int(angle) % 3]; }

QPainterPath RpyPlotter::curvePath(Angle angle) const {
    const QGraphicsItem* item = curves_[int(angle) % 3];
    return item ? toPath(static_cast<const CurveItem*>(item)->lines()) : QPainterPath();
}

QString RpyPlotter::legendName(Angle angle) const {
    const QGraphicsSimpleTextItem* item = names_[int(angle) % 3];
    return item ? item->text() : QString();
}

QString RpyPlotter::legendValue(Angle angle) const {
    applyLegendValues();
    const QGraphicsSimpleTextItem* item = values_[int(angle) % 3];
    return item ? item->text() : QString();
}

void RpyPlotter::addQuaternion(float x, float y, float z, float w) {
    if (x == 0.0f && y == 0.0f && z == 0.0f && w == 0.0f)
        return;
    const RpyDegrees a = rpyFromQuaternion(x, y, z, w);
    addRPY(a.roll, a.pitch, a.yaw);
}

void RpyPlotter::addRPY(float roll_deg, float pitch_deg, float yaw_deg) {
    addSample(Measurement::Angles, clock_(), roll_deg, pitch_deg, yaw_deg);
}

void RpyPlotter::addValues(int measurement, float a, float b, float c) {
    if (measurement < 0 || measurement >= kMeasurementCount)
        return;
    addSample(Measurement(measurement), clock_(), a, b, c);
}

void RpyPlotter::addSample(Measurement m, double seconds, float x, float y, float z) {
    const int k = int(m);
    if (k < 0 || k >= kMeasurementCount || !std::isfinite(seconds))
        return;
    PlotHistory& h = histories_[k];
    float v[3] = {x, m == Measurement::Pressure ? 0.0f : y, m == Measurement::Pressure ? 0.0f : z};
    // Only angles turn: other measurements are plotted as they come.
    if (m == Measurement::Angles) {
        for (int c = 0; c < 3; ++c)
            v[c] = unwrapped(v[c], h.empty() ? 0.0f : h.value(c, h.size() - 1));
    }
    if (!haveOrigin_) {
        origin_ = seconds;
        haveOrigin_ = true;
    }
    h.append(seconds, v[0], v[1], v[2]);
    if (m != measurement_)
        return;
    ++samplesAdded_;
    if (span_.paused())
        return;  // the view stays as it was
    legendStale_ = true;
    rangeStale_ = true;
    scheduleRebuild();
}

// The newest sample in view: the newest of all while live. Laying out the value
// texts for every sample cost more than the rest of a sample; they are set when
// they are next read or drawn.
void RpyPlotter::applyLegendValues() const {
    if (!legendStale_)
        return;
    legendStale_ = false;
    const PlotHistory& h = history();
    const int at = span_.paused() ? h.lastAtOrBefore(shownTo()) : h.size() - 1;
    for (int i = 0; i < 3; ++i) {
        if (values_[i])
            values_[i]->setText(valueText(at >= 0 ? h.value(i, at) : 0.0f));
    }
}

void RpyPlotter::scheduleRebuild() {
    if (view_) {
        if (QScreen* screen = view_->screen())
            pacer_.setRefreshRate(screen->refreshRate());
    }
    pacer_.request();
}

void RpyPlotter::ensureScene() {
    if (scene_)
        return;
    scene_ = new QGraphicsScene;
    // Every item changes geometry with every frame; an index would only cost.
    scene_->setItemIndexMethod(QGraphicsScene::NoIndex);
    if (view_)
        view_->setScene(scene_);

    scene_->addItem(new BackdropItem);
    minorGrid_ = new GridItem;
    minorGrid_->setPen(cosmeticPen(QColor(60, 60, 70), 1));
    majorGrid_ = new GridItem;
    majorGrid_->setPen(cosmeticPen(QColor(95, 95, 110), 1));
    frame_ = new FrameItem;
    frame_->setPen(cosmeticPen(QColor(110, 110, 125), 1));
    for (QGraphicsItem* item : {static_cast<QGraphicsItem*>(minorGrid_), static_cast<QGraphicsItem*>(majorGrid_),
                                static_cast<QGraphicsItem*>(frame_)})
        scene_->addItem(item);
    for (int i = 0; i < 3; ++i) {
        auto* curve = new CurveItem;
        curve->setPen(linePen(kCurveColours[i], 2.0));
        curves_[i] = curve;
        scene_->addItem(curve);
    }
    axisLabels_ = new PlotAxisLabels;
    scene_->addItem(axisLabels_);
    ensureLegend();
}

// A row above the data: a swatch, the name and the value of each curve, and at the
// right the value axis's unit and whether the plot is paused.
void RpyPlotter::ensureLegend() {
    if (legendGroup_ || !scene_)
        return;
    legendGroup_ = new QGraphicsItemGroup;
    legendGroup_->setZValue(1000000);
    // The legend keeps its pixel size however the view scales the plot.
    legendGroup_->setFlag(QGraphicsItem::ItemIgnoresTransformations);
    scene_->addItem(legendGroup_);

    QFont font;
    font.setPointSize(10);
    font.setWeight(QFont::Bold);
    const auto join = [this](QGraphicsItem* item) {
        item->setFlag(QGraphicsItem::ItemIgnoresTransformations);
        legendGroup_->addToGroup(item);
    };
    for (int i = 0; i < 3; ++i) {
        auto* swatch = new QGraphicsLineItem;
        swatch->setPen(linePen(kCurveColours[i], 3.0));
        auto* name = new StaticTextItem(curveName(i) + QLatin1Char(':'));
        name->setFont(font);
        name->setBrush(QColor(220, 220, 230));
        auto* value = new StaticTextItem(valueText(0.0f));
        value->setFont(font);
        value->setBrush(QColor(230, 230, 240));
        join(swatch);
        join(name);
        join(value);
        names_[i] = name;
        swatches_[i] = swatch;
        values_[i] = value;
    }
    QFont small;
    small.setPointSize(9);
    unitCaption_ = new StaticTextItem(axisUnit());
    unitCaption_->setFont(small);
    unitCaption_->setBrush(QColor(160, 160, 175));
    join(unitCaption_);
    small.setWeight(QFont::Bold);
    pausedCaption_ = new StaticTextItem;
    pausedCaption_->setFont(small);
    pausedCaption_->setBrush(QColor(255, 200, 80));
    join(pausedCaption_);
    retranslate();
}

// Entries side by side, on further rows when the view is too narrow for them.
void RpyPlotter::layoutLegend() {
    if (!legendGroup_)
        return;
    const qreal width = (view_ ? view_->viewport()->width() : 800) - 2 * kMargin;
    // Laid out again only when what it is laid out from changed: measuring the
    // texts for every frame cost more than drawing them.
    // Room for the widest value the measurement usually has, so that the entries
    // keep their places while the values change.
    static constexpr float kWidest[] = {-888.8f, -88.888f, -888.88f, -88888.8f, -88888.8f, 8888.88f};
    const QString widest = valueText(kWidest[int(measurement_)]);
    QStringList key{QString::number(width), QString::number(int(measurement_)), QString::number(span_.paused()),
                    axisUnit(), pausedCaption_->text(), widest};
    for (int i = 0; i < 3; ++i)
        key << names_[i]->text();
    if (key == legendKey_) {
        placeLegend();
        return;
    }
    legendKey_ = key;
    const QFontMetricsF metrics(values_[0]->font());
    const qreal valueWidth = metrics.horizontalAdvance(widest);
    const qreal row = std::ceil(metrics.height()) + 4;

    unitCaption_->setText(axisUnit());
    pausedCaption_->setVisible(span_.paused());
    qreal captions = 0;
    for (QGraphicsSimpleTextItem* caption : {unitCaption_, pausedCaption_}) {
        if (!caption->isVisible() || caption->text().isEmpty())
            continue;
        const qreal w = caption->boundingRect().width();
        caption->setPos(width - captions - w, (row - caption->boundingRect().height()) / 2);
        captions += w + 16;
    }
    qreal x = 0, y = 0;
    for (int i = 0; i < 3; ++i) {
        const bool shown = i < curveCount();
        for (QGraphicsItem* item : {static_cast<QGraphicsItem*>(names_[i]), swatches_[i],
                                    static_cast<QGraphicsItem*>(values_[i])})
            item->setVisible(shown);
        if (!shown)
            continue;
        const qreal nameWidth = names_[i]->boundingRect().width();
        const qreal entry = 26 + nameWidth + 6 + valueWidth;
        if (x > 0 && x + entry > width - (y == 0 ? captions : 0)) {
            x = 0;
            y += row;
        }
        static_cast<QGraphicsLineItem*>(swatches_[i])->setLine(x, y + row / 2, x + 20, y + row / 2);
        names_[i]->setPos(x + 26, y + 2);
        values_[i]->setPos(x + 26 + nameWidth + 6, y + 2);
        x += entry + 18;
    }
    legendHeight_ = int(y + row) + 2;
    placeLegend();
}

// The top left corner of the viewport, wherever the scene lies under it.
void RpyPlotter::placeLegend() {
    if (legendGroup_ && view_)
        legendGroup_->setPos(view_->mapToScene(QPoint(kMargin, 1)));
}

void RpyPlotter::retranslate() {
    copyAction_->setText(tr("Copy"));
    saveImageAction_->setText(tr("Save Image…"));
    exportCsvAction_->setText(tr("Export visible data as CSV…"));
    if (!legendGroup_)
        return;
    for (int i = 0; i < 3; ++i)
        names_[i]->setText(curveName(i) + QLatin1Char(':'));
    pausedCaption_->setText(tr("Paused: double-click for live"));
    legendStale_ = true;
    // Names of another length need other places.
    layoutLegend();
    if (view_)
        scheduleRebuild();
}

QString RpyPlotter::curveName(int curve) const {
    switch (measurement_) {
    case Measurement::Angles:
        return curve == Pitch ? tr("Pitch") : curve == Yaw ? tr("Yaw") : tr("Roll");
    case Measurement::Pressure:
        return tr("Pressure");
    default:
        return curve == 1 ? tr("Y") : curve == 2 ? tr("Z") : tr("X");
    }
}

// Angles as the device reports them, within +-180, however far the curve has turned.
QString RpyPlotter::valueText(float value) const {
    switch (measurement_) {
    case Measurement::Angles:
        return degreesText(wrappedDegrees(value));
    case Measurement::AngularRate:
        return tr("%1 rad/s").arg(double(value), 0, 'f', 3);
    case Measurement::LinearAcceleration:
        return tr("%1 m/s²").arg(double(value), 0, 'f', 2);
    case Measurement::Pressure:
        return tr("%1 hPa").arg(double(value), 0, 'f', 2);
    default:  // the fields in the device's units, named by the axis
        return QString::number(double(value), 'f', 1);
    }
}

QString RpyPlotter::axisUnit() const {
    switch (measurement_) {
    case Measurement::Angles:
        return QString();
    case Measurement::AngularRate:
        return tr("rad/s");
    case Measurement::LinearAcceleration:
        return tr("m/s²");
    case Measurement::Pressure:
        return tr("hPa");
    default:
        return tr("device units");
    }
}

int RpyPlotter::outputBit(Measurement m) {
    switch (m) {
    case Measurement::AngularRate:
        return 0;
    case Measurement::LinearAcceleration:
        return 1;
    case Measurement::Pressure:
        return 3;
    case Measurement::MagneticField:
        return 6;
    case Measurement::RawMagneticField:
        return 8;
    case Measurement::Angles:
    default:
        return 2;  // the quaternion
    }
}

QString RpyPlotter::measurementName(Measurement m) {
    switch (m) {
    case Measurement::AngularRate:
        return tr("Angular rate");
    case Measurement::LinearAcceleration:
        return tr("Linear acceleration");
    case Measurement::MagneticField:
        return tr("Magnetic field");
    case Measurement::RawMagneticField:
        return tr("Raw magnetic field");
    case Measurement::Pressure:
        return tr("Pressure");
    case Measurement::Angles:
    default:
        return tr("Roll, pitch and yaw");
    }
}

void RpyPlotter::setMeasurement(Measurement m) {
    if (m == measurement_)
        return;
    measurement_ = m;
    for (int i = 0; i < 3; ++i) {
        if (curves_[i])
            curves_[i]->setVisible(i < curveCount());
    }
    legendStale_ = true;
    rangeStale_ = true;
    retranslate();
    scheduleRebuild();
}

void RpyPlotter::resolveRange() const {
    if (!rangeStale_)
        return;
    rangeStale_ = false;
    updateYAxisAuto();
}

void RpyPlotter::updateYAxisAuto() const {
    int first = 0, last = -1;
    shownIndices(&first, &last, true);
    float lowest = std::numeric_limits<float>::infinity();
    float highest = -lowest;
    const PlotHistory& h = history();
    for (int c = 0; c < curveCount(); ++c) {
        for (int i = first; i <= last; ++i) {
            const float v = h.value(c, i);
            // Neither NaN nor infinity may set the range.
            if (std::isfinite(v)) {
                lowest = std::min(lowest, v);
                highest = std::max(highest, v);
            }
        }
    }
    setRangeFrom(lowest, highest);
}

// Without a finite value in view the range stays as it was.
void RpyPlotter::setRangeFrom(float lowest, float highest) const {
    if (!(lowest <= highest))
        return;
    if (measurement_ == Measurement::Pressure) {
        // Far from zero: the range spans the values, not zero and the values.
        const float pad = std::max(0.05f * (highest - lowest), 0.5f);
        yMin_ = lowest - pad;
        yMax_ = highest + pad;
        return;
    }
    // Degrees by tens; the smaller units of the other measurements by less.
    const float floor = measurement_ == Measurement::Angles || measurement_ == Measurement::MagneticField ||
                                measurement_ == Measurement::RawMagneticField
                            ? 10.0f
                            : 1.0f;
    const float m = std::max({floor, std::fabs(lowest), std::fabs(highest)});
    yMin_ = -1.1f * m;
    yMax_ = 1.1f * m;
}

QRect RpyPlotter::plotPixels() const {
    const QSize size = view_ ? view_->viewport()->size() : QSize(800, 300);
    return QRect(kMargin, legendHeight_, std::max(1, size.width() - 2 * kMargin),
                 std::max(1, size.height() - legendHeight_ - kMargin));
}

void RpyPlotter::rebuildPaths() {
    pacer_.cancel();
    pacer_.frameDrawn();
    ++rebuilds_;
    samplesInPaths_ = samplesAdded_;
    ensureScene();
    if (!scene_)
        return;
    layoutLegend();
    const QRect pixels = plotPixels();
    const double span = span_.span();
    const double right = shownTo();
    const double left = right - span;
    int first = 0, last = -1;
    shownIndices(&first, &last, true);

    Polylines paths[3];
    float lowest = std::numeric_limits<float>::infinity();
    float highest = -lowest;
    const double columnSeconds = span / pixels.width();
    if (last - first + 1 > 4 * pixels.width()) {
        // More samples than the columns can show: kept thinned from frame to frame.
        columns_.update(history(), columnSeconds, origin_, left);
        CurveExtent extent{};
        columns_.paths(curveCount(), left, right, paths, &extent);
        lowest = extent.lowest;
        highest = extent.highest;
    } else {
        for (int c = 0; c < curveCount(); ++c) {
            CurveExtent extent{};
            paths[c] = ::curvePath(history(), c, first, last, origin_, left, columnSeconds, &extent);
            lowest = std::min(lowest, extent.lowest);
            highest = std::max(highest, extent.highest);
        }
    }
    rangeStale_ = false;
    setRangeFrom(lowest, highest);
    const QRectF plot(sceneX(left), yMin_, span, double(yMax_) - double(yMin_));
    const QRectF extent(plot.left(), std::isfinite(lowest) ? double(lowest) : plot.top(), plot.width(),
                        std::isfinite(lowest) ? double(highest) - double(lowest) : 0.0);
    applyLegendValues();
    // A still device sends the same picture frame after frame: the scene and the
    // view then stay as they were painted (moving the view alone repaints it).
    const PlotPicture next = picture(paths, plot, pixels);
    if (view_ && builtPainted_ && next.looksLike(built_)) {
        fitTimer_.stop();
        return;
    }
    built_ = next;
    builtPainted_ = false;
    for (int c = 0; c < 3; ++c)
        static_cast<CurveItem*>(curves_[c])->setCurve(std::move(paths[c]), extent, 0.02 * plot.height(), plot);

    // Steps of 1, 2 or 5 times a power of ten, far enough apart to read.
    const double valueStep = niceStep(plot.height() * kValueGridPixels / pixels.height());
    const double timeStep = niceStep(span * kTimeGridPixels / pixels.width());
    const double reference = span_.reference(newestShown());
    QPainterPath minor;
    QPainterPath major;
    for (double k = std::ceil((left - reference) / timeStep - 1e-9); reference + k * timeStep <= right + 1e-9;
         k += 1.0) {
        const double x = sceneX(reference + k * timeStep);
        QPainterPath& path = std::fmod(k, 2.0) == 0.0 ? major : minor;
        path.moveTo(x, plot.top());
        path.lineTo(x, plot.bottom());
    }
    if (std::isfinite(valueStep) && std::isfinite(yMin_) && std::isfinite(yMax_)) {
        // y = step * k; the line is major when y is a multiple of 2 * step.
        for (double k = std::ceil(double(yMin_) / valueStep); valueStep * k <= double(yMax_); k += 1.0) {
            QPainterPath& path = std::fmod(k, 2.0) == 0.0 ? major : minor;
            path.moveTo(plot.left(), valueStep * k);
            path.lineTo(plot.right(), valueStep * k);
        }
    }
    minorGrid_->setPath(minor);
    majorGrid_->setPath(major);
    frame_->setRect(plot);
    updateAxisLabels(plot, reference, timeStep, valueStep);
    applyLegendValues();

    fitTimer_.stop();
    // The data in its rectangle below the legend, larger values higher. The scene
    // rectangle is a pixel short of the viewport each way, so the view's alignment
    // puts its corner on the viewport's, without scrolling.
    const double sx = pixels.width() / plot.width();
    const double sy = pixels.height() / plot.height();
    const QSize viewport = view_ ? view_->viewport()->size() : QSize(800, 300);
    const double x0 = plot.left() - pixels.left() / sx;
    const double top = plot.bottom() + pixels.top() / sy;
    const QRectF covering(x0, top - (viewport.height() - 1) / sy, (viewport.width() - 1) / sx,
                          (viewport.height() - 1) / sy);
    scene_->setSceneRect(covering);
    if (view_) {
        view_->setTransform(QTransform::fromScale(sx, -sy));
        fittedSize_ = viewport;
        placeLegend();
        view_->viewport()->update();
    }
}

// The layout, the legend's texts and the level curves' rows; the axis numbers
// follow from the range, the span and the size while live.
PlotPicture RpyPlotter::picture(const Polylines (&paths)[3], const QRectF& plot, const QRect& pixels) const {
    PlotPicture p;
    p.live = !span_.paused();
    p.viewport = view_ ? view_->viewport()->size() : QSize();
    p.span = span_.span();
    for (const QGraphicsSimpleTextItem* text : {values_[0], values_[1], values_[2], names_[0], names_[1], names_[2]})
        p.texts << text->text();
    p.measurement = int(measurement_);
    p.curves = curveCount();
    p.yMin = yMin_;
    p.yMax = yMax_;
    for (int c = 0; c < p.curves; ++c)
        p.rows[c] = PlotPicture::levelRow(paths[c], plot, QSizeF(pixels.size()));
    return p;
}

// A resize or a show: the grid and the legend follow the new size.
void RpyPlotter::fitView() {
    fitTimer_.stop();
    if (!scene_ || !view_ || view_->viewport()->size() == fittedSize_)
        return;
    rebuildPaths();
}

void RpyPlotter::updateAxisLabels(const QRectF& plot, double reference, double timeStep, double valueStep) {
    std::vector<AxisLabel> values;
    if (std::isfinite(valueStep) && std::isfinite(yMin_) && std::isfinite(yMax_)) {
        const bool degrees = measurement_ == Measurement::Angles;
        const int decimals = decimalsFor(valueStep);
        for (double k = std::ceil(double(yMin_) / valueStep); valueStep * k <= double(yMax_); k += 1.0) {
            const double at = valueStep * k;
            QString text = QString::number(k == 0.0 ? 0.0 : at, 'f', decimals);
            if (degrees)
                text += QChar(0x00B0);
            values.push_back({at, text});
        }
    }
    std::vector<AxisLabel> times;
    if (!history().empty()) {
        const int decimals = decimalsFor(timeStep);
        const double left = secondsAt(plot.left());
        const double right = secondsAt(plot.right());
        for (double k = std::ceil((left - reference) / timeStep - 1e-9); reference + k * timeStep <= right + 1e-9;
             k += 1.0) {
            const double back = k == 0.0 ? 0.0 : k * timeStep;  // "0 s", never "-0 s"
            times.push_back({sceneX(reference + k * timeStep), tr("%1 s").arg(back, 0, 'f', decimals)});
        }
    }
    axisLabels_->setLabels(plot, std::move(values), std::move(times));
}

const std::vector<AxisLabel>& RpyPlotter::valueAxisLabels() const {
    static const std::vector<AxisLabel> none;
    return axisLabels_ ? axisLabels_->valueLabels() : none;
}

const std::vector<AxisLabel>& RpyPlotter::timeAxisLabels() const {
    static const std::vector<AxisLabel> none;
    return axisLabels_ ? axisLabels_->timeLabels() : none;
}
