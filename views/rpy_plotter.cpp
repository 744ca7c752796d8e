#include "rpy_plotter.h"

#include "views/curve_raster.h"
#include "views/euler_angles.h"

#include <QEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QGraphicsItemGroup>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QPen>
#include <QScreen>
#include <QScrollBar>
#include <QStaticText>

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

// Horizontal grid spacing in degrees for the range [yMin, yMax]: about a dozen lines.
double horizontalStep(float yMin, float yMax) {
    const double q = (double(yMax) - double(yMin)) / 12.0;
    if (!(q > 10.0))
        return 10.0;
    return std::max(10.0, 10.0 * std::trunc(std::trunc(q) / 10.0));
}

// Larger values higher: the scene keeps values as y, the view turns it upside down.
// fitInView keeps the sign of the scale it finds, but this does not rely on it.
void fitUpright(QGraphicsView* view, const QRectF& rect) {
    view->fitInView(rect, Qt::IgnoreAspectRatio);
    const QTransform t = view->transform();
    view->setTransform(QTransform::fromScale(t.m11(), -std::fabs(t.m22())));
    view->centerOn(rect.center());
}

// A curve drawn by CurveRaster, two pixels wide and antialiased: the raster
// engine's stroker works out every join with trigonometry, which for 600-point
// curves cost about 5 ms a paint, and its antialiased one-pixel lines cost about
// 1.5 ms for the same look; the curve's own raster costs a fraction of either
// (bench_plotter). A lone sample shows as a dot.
//
// Its bounds come from the control points: the base class strokes the whole path to
// find them after every setPath, which cost more than drawing it. The margin keeps a
// flat curve (a rectangle of no height) from being culled.
class CurveItem : public QGraphicsPathItem {
public:
    using QGraphicsPathItem::QGraphicsPathItem;
    void setCurve(const QPainterPath& path, qreal yMargin) {
        prepareGeometryChange();
        bounds_ = path.controlPointRect().adjusted(-1.0, -yMargin, 1.0, yMargin);
        setPath(path);
    }
    QRectF boundingRect() const override { return bounds_; }
    QPainterPath shape() const override { return path(); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget* widget) override {
        const QTransform toPixels = painter->worldTransform();
        const QRect clip = widget ? widget->rect() : QRect(-100000, -100000, 200000, 200000);
        painter->save();
        painter->resetTransform();
        for (const QPolygonF& polyline : path().toSubpathPolygons()) {
            const QRect at = raster_.draw(toPixels.map(polyline), pen().widthF(), pen().color(), clip);
            if (!at.isEmpty())
                painter->drawImage(at.topLeft(), raster_.image(), QRect(QPoint(0, 0), at.size()));
        }
        painter->restore();
    }

private:
    QRectF bounds_;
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

// The legend's panel, filled on whole pixels: an antialiased fill of a translucent
// rectangle makes three spans a row, enough for the raster engine to hand the
// rectangle to its thread pool, which costs more than filling it here.
class PanelItem : public QGraphicsRectItem {
public:
    using QGraphicsRectItem::QGraphicsRectItem;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        const QRect r = painter->worldTransform().mapRect(rect()).toAlignedRect();
        painter->save();
        painter->resetTransform();
        painter->setRenderHint(QPainter::Antialiasing, false);
        fillInBands(painter, r.adjusted(1, 1, -1, -1), brush().color());
        const QColor edge = pen().color();
        painter->fillRect(QRect(r.left(), r.top(), r.width(), 1), edge);
        painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), edge);
        painter->fillRect(QRect(r.left(), r.top() + 1, 1, r.height() - 2), edge);
        painter->fillRect(QRect(r.right(), r.top() + 1, 1, r.height() - 2), edge);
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

RpyPlotter::RpyPlotter(QObject* parent)
    : QObject(parent),
      rollHistory_(historyLength_, 0.0f),
      pitchHistory_(historyLength_, 0.0f),
      yawHistory_(historyLength_, 0.0f),
      timeHistory_(historyLength_, 0.0),
      clock_([] {
          return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
      }),
      pacer_([this] { rebuildPaths(); }) {
    fitTimer_.setSingleShot(true);
    connect(&fitTimer_, &QTimer::timeout, this, &RpyPlotter::fitView);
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

void RpyPlotter::setHistory(int n) {
    resolveRange();  // the range outlives the samples
    historyLength_ = std::max(n, 10);
    for (std::vector<float>* h : {&rollHistory_, &pitchHistory_, &yawHistory_})
        h->assign(historyLength_, 0.0f);
    timeHistory_.assign(historyLength_, 0.0);
    sampleCount_ = 0;
    rebuildPaths();
}

void RpyPlotter::clear() {
    resolveRange();  // the range outlives the samples
    sampleCount_ = 0;
    for (std::vector<float>* h : {&rollHistory_, &pitchHistory_, &yawHistory_})
        std::fill(h->begin(), h->end(), 0.0f);
    rebuildPaths();
}

bool RpyPlotter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedView_) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
            layoutLegend();
            // The viewport takes its new size after the view has seen the event.
            fitTimer_.start(0);
            break;
        case QEvent::LanguageChange:  // the legend names follow the language
            retranslateLegend();
            break;
        default:
            break;
        }
    } else if (watched == watchedViewport_ && event->type() == QEvent::Paint) {
        lastPaintedAt_ = std::chrono::steady_clock::now();
    } else if (watched == watchedViewport_ && event->type() == QEvent::Resize) {
        fitTimer_.start(0);
    }
    return QObject::eventFilter(watched, event);
}

const std::vector<float>& RpyPlotter::history(Angle angle) const {
    switch (angle) {
    case Pitch:
        return pitchHistory_;
    case Yaw:
        return yawHistory_;
    case Roll:
    default:
        return rollHistory_;
    }
}

const QGraphicsPathItem* RpyPlotter::curveItem(Angle angle) const {
    switch (angle) {
    case Pitch:
        return pitchCurve_;
    case Yaw:
        return yawCurve_;
    case Roll:
    default:
        return rollCurve_;
    }
}

QString RpyPlotter::legendName(Angle angle) const {
    const QGraphicsSimpleTextItem* item = names_[int(angle) % 3];
    return item ? item->text() : QString();
}

QString RpyPlotter::legendValue(Angle angle) const {
    applyLegendValues();
    const QGraphicsSimpleTextItem* values[3] = {rollValue_, pitchValue_, yawValue_};
    const QGraphicsSimpleTextItem* item = values[int(angle) % 3];
    return item ? item->text() : QString();
}

void RpyPlotter::addQuaternion(float x, float y, float z, float w) {
    if (x == 0.0f && y == 0.0f && z == 0.0f && w == 0.0f)
        return;
    const RpyDegrees a = rpyFromQuaternion(x, y, z, w);
    addRPY(a.roll, a.pitch, a.yaw);
}

void RpyPlotter::addRPY(float roll_deg, float pitch_deg, float yaw_deg) {
    if (measurement_ != Measurement::Angles)
        return;
    const float raw[3] = {roll_deg, pitch_deg, yaw_deg};
    addSample(raw);
}

void RpyPlotter::addValues(int measurement, float a, float b, float c) {
    if (measurement != int(measurement_))
        return;
    const float raw[3] = {a, measurement_ == Measurement::Pressure ? 0.0f : b,
                          measurement_ == Measurement::Pressure ? 0.0f : c};
    addSample(raw);
}

void RpyPlotter::addSample(const float (&raw)[3]) {
    ++samplesAdded_;
    const int n = sampleCount_;
    const int last = n > 0 ? n - 1 : 0;  // n - 1 is also H - 1 once the history is full
    std::vector<float>* histories[3] = {&rollHistory_, &pitchHistory_, &yawHistory_};
    float values[3];
    for (int i = 0; i < 3; ++i) {
        // Only angles turn: other measurements are plotted as they come.
        values[i] = measurement_ == Measurement::Angles ? unwrapped(raw[i], n > 0 ? (*histories[i])[last] : 0.0f)
                                                        : raw[i];
    }
    for (int i = 0; i < 3; ++i) {
        std::vector<float>& h = *histories[i];
        if (n < historyLength_) {
            h[n] = values[i];
        } else {
            std::move(h.begin() + 1, h.end(), h.begin());
            h.back() = values[i];
        }
    }
    if (n < historyLength_) {
        timeHistory_[n] = clock_();
    } else {
        std::move(timeHistory_.begin() + 1, timeHistory_.end(), timeHistory_.begin());
        timeHistory_.back() = clock_();
    }
    if (n < historyLength_)
        ++sampleCount_;

    // Laying out the value texts for every sample cost more than the rest of a
    // sample; they are set when they are next read or drawn.
    for (int i = 0; i < 3; ++i)
        legendValues_[i] = values[i];
    legendStale_ = true;
    rangeStale_ = true;
    scheduleRebuild();
}

void RpyPlotter::applyLegendValues() const {
    if (!legendStale_)
        return;
    legendStale_ = false;
    QGraphicsSimpleTextItem* valueItems[3] = {rollValue_, pitchValue_, yawValue_};
    for (int i = 0; i < 3; ++i) {
        if (valueItems[i])
            valueItems[i]->setText(valueText(legendValues_[i]));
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
    // Every item changes geometry with every sample; an index would only cost.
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
    QGraphicsPathItem** curves[3] = {&rollCurve_, &pitchCurve_, &yawCurve_};
    for (int i = 0; i < 3; ++i) {
        *curves[i] = new CurveItem;
        (*curves[i])->setPen(linePen(kCurveColours[i], 2.0));
        scene_->addItem(*curves[i]);
    }
    axisLabels_ = new PlotAxisLabels;
    scene_->addItem(axisLabels_);
    ensureLegend();
}

void RpyPlotter::ensureLegend() {
    if (legendGroup_ || !scene_)
        return;
    legendGroup_ = new QGraphicsItemGroup;
    legendGroup_->setZValue(1000000);
    // The legend keeps its pixel size however the view scales the plot.
    legendGroup_->setFlag(QGraphicsItem::ItemIgnoresTransformations);
    scene_->addItem(legendGroup_);

    legendBackground_ = new PanelItem;
    legendBackground_->setBrush(QColor(30, 30, 40, 180));
    legendBackground_->setPen(cosmeticPen(QColor(120, 120, 140, 200), 1));
    legendBackground_->setFlag(QGraphicsItem::ItemIgnoresTransformations);
    legendGroup_->addToGroup(legendBackground_);

    QFont font;
    font.setPointSize(10);
    font.setWeight(QFont::Bold);
    QGraphicsSimpleTextItem** valueItems[3] = {&rollValue_, &pitchValue_, &yawValue_};
    for (int i = 0; i < 3; ++i) {
        const qreal y = 4 + 16 * i;
        auto* swatch = new QGraphicsLineItem(0, y + 9, 28, y + 9);
        swatch->setPen(linePen(kCurveColours[i], 3.0));

        auto* name = new StaticTextItem(curveName(i) + QLatin1Char(':'));
        name->setFont(font);
        name->setBrush(QColor(220, 220, 230));

        auto* value = new StaticTextItem(valueText(0.0f));
        value->setFont(font);
        value->setBrush(QColor(230, 230, 240));

        for (QGraphicsItem* item : {static_cast<QGraphicsItem*>(swatch),
                                    static_cast<QGraphicsItem*>(name),
                                    static_cast<QGraphicsItem*>(value)}) {
            item->setFlag(QGraphicsItem::ItemIgnoresTransformations);
            legendGroup_->addToGroup(item);
        }
        name->setPos(36, y);
        value->setPos(100, y);
        names_[i] = name;
        swatches_[i] = swatch;
        *valueItems[i] = value;
    }
    fitLegendBackground();
    layoutLegend();
}

void RpyPlotter::fitLegendBackground() {
    QGraphicsSimpleTextItem* values[3] = {rollValue_, pitchValue_, yawValue_};
    // The values start at x = 100 unless a (translated) name is too long for that.
    qreal valueX = 100;
    for (const QGraphicsSimpleTextItem* name : names_)
        valueX = std::max(valueX, name->pos().x() + name->boundingRect().width() + 8);
    for (QGraphicsSimpleTextItem* value : values)
        value->setX(valueX);
    // One row a curve.
    for (int i = 0; i < 3; ++i) {
        const bool shown = i < curveCount();
        for (QGraphicsItem* item : {static_cast<QGraphicsItem*>(names_[i]), swatches_[i],
                                    static_cast<QGraphicsItem*>(values[i])})
            item->setVisible(shown);
    }
    QRectF bounds;
    for (QGraphicsItem* item : legendGroup_->childItems()) {
        if (item != legendBackground_ && item->isVisible())
            bounds |= item->mapRectToParent(item->boundingRect());
    }
    // Room for the widest value the measurement usually has ("-179.9°" for angles),
    // so the panel keeps its size while the values change.
    static constexpr float kWidest[] = {-888.8f, -88.888f, -888.88f, -88888.8f, -88888.8f, 8888.88f};
    const QFontMetricsF metrics(rollValue_->font());
    bounds |= QRectF(rollValue_->pos(), QSizeF(metrics.horizontalAdvance(valueText(kWidest[int(measurement_)])),
                                               metrics.height()));
    legendBackground_->setRect(bounds.adjusted(-8, -6, 8, 6));
}

void RpyPlotter::retranslateLegend() {
    if (!legendGroup_)
        return;
    for (int i = 0; i < 3; ++i)
        names_[i]->setText(curveName(i) + QLatin1Char(':'));
    // Names of another length need another panel.
    fitLegendBackground();
    if (view_)
        view_->viewport()->update();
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

QString RpyPlotter::valueText(float value) const {
    switch (measurement_) {
    case Measurement::Angles:
        return degreesText(value);
    case Measurement::AngularRate:
        return tr("%1 rad/s").arg(double(value), 0, 'f', 3);
    case Measurement::LinearAcceleration:
        return tr("%1 m/s²").arg(double(value), 0, 'f', 2);
    case Measurement::Pressure:
        return tr("%1 hPa").arg(double(value), 0, 'f', 2);
    default:  // the fields have no unit
        return QString::number(double(value), 'f', 1);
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
    sampleCount_ = 0;
    for (std::vector<float>* h : {&rollHistory_, &pitchHistory_, &yawHistory_})
        std::fill(h->begin(), h->end(), 0.0f);
    std::fill(std::begin(legendValues_), std::end(legendValues_), 0.0f);
    legendStale_ = true;
    showCurves();
    retranslateLegend();
    updateYAxisAuto();
    rebuildPaths();
}

void RpyPlotter::showCurves() {
    QGraphicsPathItem* curves[3] = {rollCurve_, pitchCurve_, yawCurve_};
    for (int i = 0; i < 3; ++i) {
        if (curves[i])
            curves[i]->setVisible(i < curveCount());
    }
}

void RpyPlotter::layoutLegend() {
    if (!legendGroup_ || !scene_)
        return;
    const QRectF r = scene_->sceneRect();
    // The top left corner on the screen is the scene's largest value.
    legendGroup_->setPos(r.left(), r.bottom());
    if (view_) {
        const QPointF corner = view_->mapFromScene(legendGroup_->pos());
        legendGroup_->setPos(view_->mapToScene((corner + QPointF(10, 10)).toPoint()));
    }
}

void RpyPlotter::resolveRange() const {
    if (!rangeStale_)
        return;
    rangeStale_ = false;
    updateYAxisAuto();
}

void RpyPlotter::updateYAxisAuto() const {
    if (sampleCount_ == 0) {
        yMin_ = -10.0f;
        yMax_ = 10.0f;
        return;
    }
    const std::vector<float>* histories[3] = {&rollHistory_, &pitchHistory_, &yawHistory_};
    if (measurement_ == Measurement::Pressure) {
        // Far from zero: the range spans the values, not zero and the values.
        float lo = std::numeric_limits<float>::infinity();
        float hi = -lo;
        for (int i = 0; i < sampleCount_; ++i) {
            const float v = rollHistory_[i];
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
        if (!(lo <= hi)) {
            yMin_ = -10.0f;
            yMax_ = 10.0f;
            return;
        }
        const float pad = std::max(0.05f * (hi - lo), 0.5f);
        yMin_ = lo - pad;
        yMax_ = hi + pad;
        return;
    }
    // Degrees by tens; the smaller units of the other measurements by less.
    float m = measurement_ == Measurement::Angles ? 10.0f
              : measurement_ == Measurement::MagneticField || measurement_ == Measurement::RawMagneticField ? 10.0f
                                                                                                           : 1.0f;
    for (int c = 0; c < curveCount(); ++c) {
        const std::vector<float>& h = *histories[c];
        for (int i = 0; i < sampleCount_; ++i) {
            const float a = std::fabs(h[i]);
            // Neither NaN nor infinity may set the range.
            if (a > m && std::isfinite(a))
                m = a;
        }
    }
    yMin_ = -1.1f * m;
    yMax_ = 1.1f * m;
}

// Degrees keep their steps of ten; other units get steps of 1, 2 or 5 times ten.
double RpyPlotter::valueStep() const {
    if (measurement_ == Measurement::Angles)
        return horizontalStep(yMin_, yMax_);
    return niceStep((double(yMax_) - double(yMin_)) / 12.0);
}

void RpyPlotter::rebuildPaths() {
    resolveRange();
    pacer_.cancel();
    pacer_.frameDrawn();
    samplesInPaths_ = samplesAdded_;
    applyLegendValues();
    ensureScene();
    if (!scene_)
        return;
    const int h = historyLength_;
    const QRectF plot(0.0, yMin_, std::max(h - 1, 1), double(yMax_) - double(yMin_));

    QPainterPath minor;
    QPainterPath major;
    for (int x = 0; x < h; x += 10) {
        QPainterPath& path = x % 100 == 0 ? major : minor;
        path.moveTo(x, yMin_);
        path.lineTo(x, yMax_);
    }
    const double step = valueStep();
    if (std::isfinite(step) && std::isfinite(yMin_) && std::isfinite(yMax_)) {
        // y = step * k; the line is major when y is a multiple of 2 * step.
        for (double k = std::ceil(double(yMin_) / step); step * k <= double(yMax_); k += 1.0) {
            QPainterPath& path = std::fmod(k, 2.0) == 0.0 ? major : minor;
            path.moveTo(0.0, step * k);
            path.lineTo(h - 1, step * k);
        }
    }
    // The grid changes only with the range.
    if (minorGrid_->path() != minor)
        minorGrid_->setPath(minor);
    if (majorGrid_->path() != major)
        majorGrid_->setPath(major);

    QGraphicsPathItem* curves[3] = {rollCurve_, pitchCurve_, yawCurve_};
    const std::vector<float>* histories[3] = {&rollHistory_, &pitchHistory_, &yawHistory_};
    for (int c = 0; c < 3; ++c) {
        const std::vector<float>& values = *histories[c];
        QPainterPath path;
        path.reserve(sampleCount_);
        bool drawing = false;
        for (int i = 0; i < sampleCount_; ++i) {
            const float v = values[i];
            // A value that is not finite leaves a gap instead of a line to nowhere.
            if (!std::isfinite(v)) {
                drawing = false;
            } else if (drawing) {
                path.lineTo(i, v);
            } else {
                path.moveTo(i, v);
                drawing = true;
            }
        }
        static_cast<CurveItem*>(curves[c])->setCurve(path, 0.02 * (double(yMax_) - double(yMin_)));
    }

    scene_->setSceneRect(plot);
    frame_->setRect(plot);
    updateAxisLabels(plot);
    fitTimer_.stop();
    if (view_) {
        fitUpright(view_, plot);
        view_->viewport()->update();
    }
    layoutLegend();
}

// A fit that changes nothing paints nothing.
void RpyPlotter::fitView() {
    fitTimer_.stop();
    if (!scene_ || !view_)
        return;
    const QTransform before = view_->transform();
    fitUpright(view_, scene_->sceneRect());
    if (view_->transform() != before)
        view_->viewport()->update();
    layoutLegend();
}

void RpyPlotter::updateAxisLabels(const QRectF& plot) {
    std::vector<AxisLabel> values;
    const double step = valueStep();
    if (std::isfinite(step) && std::isfinite(yMin_) && std::isfinite(yMax_)) {
        const bool degrees = measurement_ == Measurement::Angles;
        // Enough decimals for the step between two labels.
        const int decimals = degrees ? 0 : std::max(0, int(-std::floor(std::log10(2.0 * step) + 1e-9)));
        for (double k = std::ceil(double(yMin_) / step); step * k <= double(yMax_); k += 1.0) {
            if (std::fmod(k, 2.0) == 0.0) {
                const double at = step * k;
                QString text = QString::number(std::fabs(at) < 0.5 * step ? 0.0 : at, 'f', decimals);
                if (degrees)
                    text += QChar(0x00B0);
                values.push_back({at, text});
            }
        }
    }
    std::vector<AxisLabel> times;
    const int n = sampleCount_;
    if (n > 0) {
        const double newest = timeHistory_[n - 1];
        const double span = newest - timeHistory_[0];
        const int decimals = span < 1.0 ? 2 : span < 10.0 ? 1 : 0;
        for (int x = 0; x < n; x += 100) {
            double back = timeHistory_[x] - newest;
            if (std::fabs(back) < 0.5 * std::pow(10.0, -decimals))
                back = 0.0;  // "0.0 s", never "-0.0 s"
            times.push_back({double(x), tr("%1 s").arg(back, 0, 'f', decimals)});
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
