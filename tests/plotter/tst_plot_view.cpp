// The plot in its view: fitted below its legend at start-up and after every resize,
// numbers on both axes, and a repaint when the view scrolls.

#include "views/rpy_plotter.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

namespace {

// A view in a layout, sized by its window as in the main window: attached before
// the window is shown, so the view has no size of its own yet.
struct PlotWindow {
    QWidget window;
    QGraphicsView* view = new QGraphicsView;
    RpyPlotter plotter;
    double now = 100.0;
    PlotWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(view);
        plotter.setClock([this] { return now; });
        plotter.attach(view);
    }
    bool settle() {
        return QTest::qWaitFor([this] { return !plotter.redrawPending(); }, 3000);
    }
    // The plot rectangle in viewport pixels.
    QRectF shown() const { return view->mapFromScene(plotter.frameItem()->rect()).boundingRect(); }
    // The plot spans the viewport but for a margin of 4 pixels and the legend's
    // band above it (a row, or more in a narrow view).
    bool fitted() const {
        const QRectF s = shown();
        const QRect vp = view->viewport()->rect();
        return std::abs(s.left() - 4) <= 1 && s.top() >= 16 && s.top() <= 70 && std::abs(s.right() - (vp.width() - 4)) <= 1 &&
               std::abs(s.bottom() - (vp.height() - 4)) <= 1;
    }
    QString describe() const {
        const QRectF s = shown();
        return QString("plot at %1,%2 %3x%4 in a %5x%6 viewport")
            .arg(s.left()).arg(s.top()).arg(s.width()).arg(s.height())
            .arg(view->viewport()->width()).arg(view->viewport()->height());
    }
    void addSamples(int n, double interval) {
        for (int i = 0; i < n; ++i) {
            now += interval;
            plotter.addRPY(float(30 * std::sin(i / 50.0)), 5, -20);
        }
    }
};

QStringList texts(const std::vector<AxisLabel>& labels) {
    QStringList out;
    for (const AxisLabel& l : labels) out << l.text;
    return out;
}

}  // namespace

class TestPlotView : public QObject {
    Q_OBJECT
private slots:
    void startUp_fitsView_data();
    void startUp_fitsView();
    void resize_refits_data();
    void resize_refits();
    void valueAxis_labelsAtGridLines_data();
    void valueAxis_labelsAtGridLines();
    void timeAxis_secondsBackFromNewest_data();
    void timeAxis_secondsBackFromNewest();
    void labels_drawnInPixels();
    void scroll_repaints();
    void largerValues_higher_data();
    void largerValues_higher();
};

void TestPlotView::startUp_fitsView_data() {
    QTest::addColumn<int>("samples");
    QTest::newRow("empty") << 0;
    QTest::newRow("with data") << 250;
}

void TestPlotView::startUp_fitsView() {
    QFETCH(int, samples);
    PlotWindow p;
    // The samples go in before the window is shown, so the fit has to come out right although the
    // range was settled while the view had no final size.
    p.addSamples(samples, 0.01);
    p.window.resize(900, 400);
    p.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.window));
    // Makes sure the layout has really stretched the view; a fit to a small default size would
    // otherwise pass the next check.
    QVERIFY(p.view->viewport()->width() > 800);
    QTRY_VERIFY2(p.fitted(), qPrintable(p.describe()));
    if (samples == 0) {
        QCOMPARE(p.plotter.yMinimum(), -10.0f);
        QCOMPARE(p.plotter.yMaximum(), 10.0f);
    }
    // A scroll bar would take space from the viewport and show that the fitted plot is larger than
    // the view.
    QVERIFY(!p.view->horizontalScrollBar()->isVisible());
    QVERIFY(!p.view->verticalScrollBar()->isVisible());
}

void TestPlotView::resize_refits_data() {
    QTest::addColumn<int>("samples");
    QTest::newRow("empty") << 0;
    QTest::newRow("with data, then none flowing") << 120;
    QTest::newRow("full history") << 700;
}

void TestPlotView::resize_refits() {
    QFETCH(int, samples);
    PlotWindow p;
    p.window.resize(600, 300);
    p.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.window));
    p.addSamples(samples, 0.001);
    // No sample arrives after this point, so each refit below has to be caused by the resize
    // itself and not by a redraw for new data.
    QVERIFY(p.settle());
    for (const QSize size : {QSize(1000, 500), QSize(420, 260), QSize(700, 700), QSize(1200, 300)}) {
        p.window.resize(size);
        QTRY_VERIFY2(p.view->viewport()->size() != QSize() && p.fitted(),
                     qPrintable(QString("%1x%2: ").arg(size.width()).arg(size.height()) + p.describe()));
    }
    // Hidden and shown again at another size.
    p.window.hide();
    // Qt delivers the resize event of a hidden widget when it is shown again, so the refit has to
    // happen on that path too.
    p.window.resize(800, 350);
    p.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.window));
    QTRY_VERIFY2(p.fitted(), qPrintable(p.describe()));
}

void TestPlotView::valueAxis_labelsAtGridLines_data() {
    QTest::addColumn<float>("largest");
    QTest::addColumn<QStringList>("labels");
    const QString deg = QString(QChar(0x00B0));
    // About 270 pixels for the data: 40 of them are 3.3 degrees of +-11 (a step of 5),
    // 58 of +-198 (100), 16 of +-55 (20).
    QTest::newRow("no samples: -10..10") << 0.0f << QStringList{"-10" + deg, "-5" + deg, "0" + deg, "5" + deg, "10" + deg};
    QTest::newRow("range 198, step 100") << 180.0f << QStringList{"-100" + deg, "0" + deg, "100" + deg};
    QTest::newRow("range 55, step 20") << 50.0f << QStringList{"-40" + deg, "-20" + deg, "0" + deg, "20" + deg, "40" + deg};
}

// Each line has its number, the line's value, inside the range.
void TestPlotView::valueAxis_labelsAtGridLines() {
    QFETCH(float, largest);
    QFETCH(QStringList, labels);
    PlotWindow p;
    p.window.resize(600, 300 + (p.window.height() - p.view->viewport()->height()));
    p.view->setFixedHeight(300);
    p.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.window));
    if (largest != 0.0f) p.plotter.addRPY(largest, 0, 0);
    QVERIFY(p.settle());
    QTRY_VERIFY(p.fitted() && !p.plotter.redrawPending());
    QCOMPARE(texts(p.plotter.valueAxisLabels()), labels);
    for (const AxisLabel& l : p.plotter.valueAxisLabels()) {
        QCOMPARE(QString::number(l.at, 'f', 0) + QChar(0x00B0), l.text);
        QVERIFY(l.at >= p.plotter.yMinimum() && l.at <= p.plotter.yMaximum());
    }
}

void TestPlotView::timeAxis_secondsBackFromNewest_data() {
    QTest::addColumn<int>("samples");
    QTest::addColumn<double>("interval");
    QTest::addColumn<QStringList>("labels");
    const QStringList tenSeconds{"-10 s", "-8 s", "-6 s", "-4 s", "-2 s", "0 s"};
    QTest::newRow("no samples") << 0 << 0.01 << QStringList{};
    // The window from the first sample on, whatever has come.
    QTest::newRow("one sample") << 1 << 0.01 << tenSeconds;
    QTest::newRow("150 at 100 Hz") << 150 << 0.01 << tenSeconds;
    QTest::newRow("15 s at 1000 Hz") << 15000 << 0.001 << tenSeconds;
    QTest::newRow("20 s at 10 Hz") << 200 << 0.1 << tenSeconds;
}

void TestPlotView::timeAxis_secondsBackFromNewest() {
    QFETCH(int, samples);
    QFETCH(double, interval);
    QFETCH(QStringList, labels);
    PlotWindow p;
    p.window.resize(500, 300);
    p.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.window));
    QTRY_VERIFY(p.fitted());
    p.addSamples(samples, interval);
    QVERIFY(p.settle());
    QCOMPARE(texts(p.plotter.timeAxisLabels()), labels);
    // Two seconds apart, the last at the newest sample: the right edge.
    for (std::size_t i = 0; i < p.plotter.timeAxisLabels().size(); ++i)
        QVERIFY(std::fabs(p.plotter.secondsAt(p.plotter.timeAxisLabels()[i].at) - (p.now - 10.0 + 2.0 * double(i))) < 1e-6);
}

void TestPlotView::labels_drawnInPixels() {
    PlotWindow p;
    p.window.resize(900, 400);
    p.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.window));
    QTRY_VERIFY(p.fitted());
    const QImage empty = p.view->viewport()->grab().toImage();
    p.addSamples(600, 0.01);
    QVERIFY(p.settle());
    const QImage full = p.view->viewport()->grab().toImage();
    // Label grey (160, 160, 175 antialiased) along the bottom edge, where only the
    // time labels can be: none without samples, many with them.
    const auto labelPixels = [](const QImage& image) {
        int n = 0;
        for (int y = image.height() - 20; y < image.height(); ++y)
            for (int x = 120; x < image.width() * 4 / 5; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Accepts a bright grey with blue at least as strong as red: 160, 160, 175 passes,
                // while a pure red or green curve fails on the difference between those two
                // channels.
                n += (c.red() > 130 && std::abs(c.red() - c.green()) < 8 && c.blue() >= c.red()) ? 1 : 0;
            }
        return n;
    };
    QCOMPARE(labelPixels(empty), 0);
    QVERIFY2(labelPixels(full) > 40, qPrintable(QString::number(labelPixels(full))));
}

void TestPlotView::scroll_repaints() {
    PlotWindow p;
    p.window.resize(600, 300);
    p.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.window));
    QVERIFY(p.settle());
    QScrollBar* bar = p.view->horizontalScrollBar();
    // Give the view something to scroll: the scene grows past the viewport.
    p.view->setSceneRect(QRectF(0, -10, 5000, 20));
    // Drops the scaling of the fit, so one scene unit is one pixel and the 5000 wide scene exceeds
    // the 600 wide window.
    p.view->resetTransform();
    bar->setValue(0);
    // Lets the repaints caused by the changes above finish, so they are not taken for the effect
    // of the scroll.
    QTest::qWait(50);
    QTRY_VERIFY(bar->maximum() > 0);
    const auto before = p.plotter.lastPaintedAt();
    QTest::qWait(30);
    // Nothing may repaint while the view is at rest; only then does a later paint time prove that
    // scrolling caused it.
    QVERIFY(p.plotter.lastPaintedAt() == before);
    bar->setValue(bar->maximum() / 2);
    QTRY_VERIFY(p.plotter.lastPaintedAt() > before);
}

// The two rows swap the signs, so each curve colour is looked for once in the upper and once in
// the lower half.
void TestPlotView::largerValues_higher_data() {
    QTest::addColumn<float>("roll");
    QTest::addColumn<float>("pitch");
    QTest::newRow("roll up, pitch down") << 40.0f << -40.0f;
    QTest::newRow("roll down, pitch up") << -25.0f << 60.0f;
}

// The curve of a positive angle lies in the upper half of the plot, a negative one
// in the lower half, and the axis numbers grow upwards with them.
void TestPlotView::largerValues_higher() {
    QFETCH(float, roll);
    QFETCH(float, pitch);
    PlotWindow p;
    p.window.resize(700, 360);
    p.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.window));
    // Constant angles over 600 samples draw level lines across the plot, and zero falls on the
    // middle row because the range is symmetric.
    for (int i = 0; i < 600; ++i) {
        p.now += 0.01;
        p.plotter.addRPY(roll, pitch, 0);
    }
    QVERIFY(p.settle());
    QTRY_VERIFY(p.fitted());
    const QImage image = p.view->viewport()->grab().toImage();
    const int middle = image.height() / 2;
    int red[2] = {0, 0}, green[2] = {0, 0};  // upper, lower half
    // Right of the legend, which shows the curve colours too.
    for (int y = 0; y < image.height(); ++y)
        for (int x = image.width() / 3; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 100 && c.blue() < 100)
                ++red[y < middle ? 0 : 1];
            if (c.green() > 200 && c.red() < 100 && c.blue() < 100)
                ++green[y < middle ? 0 : 1];
        }
    // Roll is drawn red and pitch green, so the sign of roll decides which colour belongs above.
    // Both data rows give the two angles opposite signs, which this choice relies on.
    const int (&up)[2] = roll > 0 ? red : green;
    const int (&down)[2] = roll > 0 ? green : red;
    QVERIFY2(up[0] > 100 && up[1] == 0, qPrintable(QString("%1 above, %2 below").arg(up[0]).arg(up[1])));
    QVERIFY2(down[1] > 100 && down[0] == 0, qPrintable(QString("%1 above, %2 below").arg(down[0]).arg(down[1])));

    const std::vector<AxisLabel>& labels = p.plotter.valueAxisLabels();
    // With fewer than two labels the loop below would compare nothing and pass.
    QVERIFY(labels.size() >= 3);
    for (std::size_t i = 1; i < labels.size(); ++i) {
        const double y0 = p.view->mapFromScene(QPointF(0, labels[i - 1].at)).y();
        const double y1 = p.view->mapFromScene(QPointF(0, labels[i].at)).y();
        // Viewport y grows downwards, so the larger value must have the smaller y. Comparing the
        // two orders for equality works whether the labels are listed upwards or downwards.
        QVERIFY2((labels[i].at > labels[i - 1].at) == (y1 < y0), qPrintable(labels[i].text));
    }
}

int main(int argc, char* argv[]) {
    // QApplication reads the platform variable when it is constructed, so it has to be set before
    // that. A platform chosen by the caller is kept; offscreen is used only when neither variable
    // has a value.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestPlotView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_plot_view.moc"
