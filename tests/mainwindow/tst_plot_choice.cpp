// The controls above the plot against the simulated device: the selector offers
// what the device sends and the plot then shows that measurement's values, with
// its past; the window of time is chosen and remembered; pause freezes the plot
// while the device goes on sending.
#include <QComboBox>
#include <QGraphicsRectItem>
#include <QToolButton>
#include <QtTest>

#include <cmath>

#include <QGraphicsView>

#include "views/rpy_plotter.h"
#include "window_fixture.h"

using namespace mwtest;
using M = RpyPlotter::Measurement;

Q_DECLARE_METATYPE(QList<int>)

namespace {

QComboBox* plotCombo(MainWindow& w) {
    auto* c = w.findChild<QComboBox*>(QStringLiteral("comboBox_plot"));
    if (!c) qFatal("no plot selector");
    return c;
}

QComboBox* windowCombo(MainWindow& w) {
    auto* c = w.findChild<QComboBox*>(QStringLiteral("comboBox_plotWindow"));
    if (!c) qFatal("no window choice");
    return c;
}

QToolButton* pauseButton(MainWindow& w) {
    auto* b = w.findChild<QToolButton*>(QStringLiteral("toolButton_plotPause"));
    if (!b) qFatal("no pause button");
    return b;
}

QList<int> offered(QComboBox* combo) {
    QList<int> out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemData(i).toInt();
    return out;
}

// What the device sends for a held pose, curve by curve, as the legend writes it.
QStringList expectedLegend(SimPort& port, M m, const imusim::Pose& pose) {
    const double d = M_PI / 180.0;
    switch (m) {
    case M::Angles:
        return {"10.0°", "-20.0°", "30.0°"};
    case M::AngularRate:
        return {"0.000 rad/s", "0.000 rad/s", "0.000 rad/s"};  // a held pose does not turn
    case M::LinearAcceleration: {
        // The specific force at rest, R^T (0, 0, g), with R = Rz(yaw) Ry(pitch) Rx(roll).
        const double g = 9.80665, r = pose.roll * d, p = pose.pitch * d;
        const double a[3] = {-g * std::sin(p), g * std::cos(p) * std::sin(r), g * std::cos(p) * std::cos(r)};
        QStringList out;
        for (double v : a) out << QStringLiteral("%1 m/s²").arg(v, 0, 'f', 2);
        return out;
    }
    case M::MagneticField: {
        QStringList out;
        for (float v : port->calibratedFieldFor(port->rawFieldFor(pose))) out << QString::number(double(v), 'f', 1);
        return out;
    }
    case M::RawMagneticField: {
        QStringList out;
        for (double v : port->rawFieldFor(pose)) out << QString::number(double(float(v)), 'f', 1);
        return out;
    }
    case M::Pressure:
        return {"1013.25 hPa"};
    }
    return {};
}

QStringList legend(RpyPlotter& plotter) {
    QStringList out;
    const RpyPlotter::Angle curves[3] = {RpyPlotter::Roll, RpyPlotter::Pitch, RpyPlotter::Yaw};
    for (int i = 0; i < plotter.curveCount(); ++i) out << plotter.legendValue(curves[i]);
    return out;
}

}  // namespace

// The choices follow the outputs four times a second here: a change is offered
// sooner, and a choice is seen to stay over refreshes without waiting seconds.
constexpr int PLOT_OFFER_MS = 250;

class PlotChoiceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { MainWindow::setTiming({0, 0, PLOT_OFFER_MS}); }
    void offersWhatTheDeviceSends_data();
    void offersWhatTheDeviceSends();
    void outputTurnedOff_leavesTheList();
    void switching_showsThePastAtOnce();
    void window_chosenAndRemembered();
    void rightEdge_newestSampleAtAnyRate_data();
    void rightEdge_newestSampleAtAnyRate();
    void pause_spaceAndButton_whileTheDeviceSends();
};

void PlotChoiceTest::offersWhatTheDeviceSends_data() {
    QTest::addColumn<int>("outputs");
    QTest::addColumn<QList<int>>("choices");
    QTest::newRow("defaults: quaternion, Euler angles, field")
        << 0x0064 << QList<int>{int(M::Angles), int(M::MagneticField)};
    QTest::newRow("every output")
        << 0x017F << QList<int>{int(M::Angles), int(M::AngularRate), int(M::LinearAcceleration),
                                int(M::MagneticField), int(M::RawMagneticField), int(M::Pressure)};
    QTest::newRow("quaternion stopped: rates, acceleration, pressure")
        << 0x000B << QList<int>{int(M::AngularRate), int(M::LinearAcceleration), int(M::Pressure)};
    QTest::newRow("quaternion and raw field") << 0x0104 << QList<int>{int(M::Angles), int(M::RawMagneticField)};
}

void PlotChoiceTest::offersWhatTheDeviceSends() {
    QFETCH(int, outputs);
    QFETCH(QList<int>, choices);
    // The probe needs quaternions; a device without them stops sending them after.
    ConnectedWindow c(deviceAt(921600, 100, static_cast<std::uint16_t>(outputs | 0x0004)));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    c.port->setOutputs(static_cast<std::uint16_t>(outputs));
    const imusim::Pose pose{10.0, -20.0, 30.0};
    c.port->setPose(pose);
    c.port->setPressure(1013.25f);
    QComboBox* combo = plotCombo(c.window);
    auto* plotter = c.window.findChild<RpyPlotter*>();
    QVERIFY(plotter);
    QVERIFY2(waitFor([&] { return offered(combo) == choices; }, 5000),
             qPrintable(QString("offered %1").arg(offered(combo).size())));
    for (int i = 0; i < combo->count(); ++i) {
        combo->setCurrentIndex(i);
        const M m = M(combo->itemData(i).toInt());
        QCOMPARE(plotter->measurement(), m);
        const QStringList expected = expectedLegend(c.port, m, pose);
        QVERIFY2(waitFor([&] { return plotter->sampleCount() > 5 && legend(*plotter) == expected; }, 5000),
                 qPrintable(legend(*plotter).join(" ") + " / " + expected.join(" ")));
        // The choice stays while the device goes on sending, over two refreshes.
        QTest::qWait(2 * PLOT_OFFER_MS + 100);
        QCOMPARE(combo->currentIndex(), i);
        QCOMPARE(plotter->measurement(), m);
    }
}

// A measurement the device stops sending leaves the list, and a plot that showed
// it goes back to the first on offer.
void PlotChoiceTest::outputTurnedOff_leavesTheList() {
    ConnectedWindow c(deviceAt(921600, 100, 0x000C));  // quaternion and pressure
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    QComboBox* combo = plotCombo(c.window);
    auto* plotter = c.window.findChild<RpyPlotter*>();
    QVERIFY(waitFor([&] { return offered(combo) == QList<int>{int(M::Angles), int(M::Pressure)}; }, 5000));
    combo->setCurrentIndex(1);
    QCOMPARE(plotter->measurement(), M::Pressure);
    c.port->setOutputs(0x0004);
    QVERIFY(waitFor([&] { return offered(combo) == QList<int>{int(M::Angles)}; }, 5000));
    QCOMPARE(plotter->measurement(), M::Angles);
    QCOMPARE(combo->currentIndex(), 0);
}

// Every measurement is kept while connected: the selector shows the rates' last
// seconds the moment it is switched to them, not from then on.
void PlotChoiceTest::switching_showsThePastAtOnce() {
    ConnectedWindow c(deviceAt(921600, 100, 0x0007));  // rates, acceleration, quaternion
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    auto* plotter = c.window.findChild<RpyPlotter*>();
    QComboBox* combo = plotCombo(c.window);
    QVERIFY(waitFor([&] { return combo->findData(int(M::AngularRate)) >= 0; }, 5000));
    // Two seconds of the device's rates while the plot shows angles.
    QVERIFY(waitFor([&] { return plotter->sampleCount(M::AngularRate) >= 2 && [&] {
                           const PlotHistory& h = plotter->history(M::AngularRate);
                           return h.newestTime() - h.oldestTime() >= 2.0;
                       }(); }, 10000));
    QCOMPARE(plotter->measurement(), M::Angles);
    const int held = plotter->sampleCount(M::AngularRate);
    combo->setCurrentIndex(combo->findData(int(M::AngularRate)));
    QCOMPARE(plotter->measurement(), M::AngularRate);
    QVERIFY(plotter->sampleCount() >= held);
    QVERIFY(waitFor([&] { return !plotter->redrawPending(); }, 3000));
    const QPainterPath x = plotter->curvePath(RpyPlotter::Roll);
    QVERIFY(x.elementCount() > 1);
    const double drawn = x.elementAt(x.elementCount() - 1).x - x.elementAt(0).x;
    QVERIFY2(drawn >= 1.9, qPrintable(QString("%1 s drawn").arg(drawn)));
    // The device heard no more than it sent.
    QVERIFY(std::uint64_t(plotter->sampleCount(M::Angles)) <= c.port->dataFramesSent());
}

// The window's four lengths beside the selector, 10 s at first; the one chosen
// stays for the next start.
void PlotChoiceTest::window_chosenAndRemembered() {
    forgetSettings();
    {
        MainWindow w;
        QComboBox* combo = windowCombo(w);
        QCOMPARE(combo->count(), 4);
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
        QCOMPARE(texts, (QStringList{"5 s", "10 s", "30 s", "60 s"}));
        QCOMPARE(combo->currentText(), QString("10 s"));
        auto* plotter = w.findChild<RpyPlotter*>();
        QCOMPARE(plotter->windowSeconds(), 10.0);
        // As the user picks it.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(combo->currentText(), QString("60 s"));
        QCOMPARE(plotter->windowSeconds(), 60.0);
        QCOMPARE(AppSettings::plotWindowSeconds(), 60.0);
    }
    MainWindow again;
    QCOMPARE(windowCombo(again)->currentText(), QString("60 s"));
    QCOMPARE(again.findChild<RpyPlotter*>()->windowSeconds(), 60.0);
    forgetSettings();
}

void PlotChoiceTest::rightEdge_newestSampleAtAnyRate_data() {
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("samples");
    QTest::newRow("10 Hz") << 10 << 3;
    QTest::newRow("1000 Hz") << 1000 << 1500;
}

// From the first frames on, the plot spans its 10 s and ends at the newest sample,
// at the right edge, however fast the device sends.
void PlotChoiceTest::rightEdge_newestSampleAtAnyRate() {
    QFETCH(int, rate);
    QFETCH(int, samples);
    forgetSettings();
    ConnectedWindow c(deviceAt(921600, static_cast<std::uint16_t>(rate), 0x0004));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    auto* plotter = c.window.findChild<RpyPlotter*>();
    QVERIFY(waitFor([&] { return plotter->sampleCount() >= samples; }, 15000));
    QVERIFY(std::uint64_t(plotter->sampleCount()) <= c.port->dataFramesSent());
    // Stop the stream so that the picture can settle on a known newest sample.
    c.port->setOutputs(0);
    QVERIFY(waitFor([&] {
        const int n = plotter->sampleCount();
        QTest::qWait(300);
        return plotter->sampleCount() == n && !plotter->redrawPending();
    }, 10000));
    const double newest = plotter->times().back();
    const QRectF frame = plotter->frameItem()->rect();
    QCOMPARE(plotter->secondsAt(frame.right()), newest);
    QVERIFY(std::fabs(frame.width() - 10.0) < 1e-9);
    const QPainterPath roll = plotter->curvePath(RpyPlotter::Roll);
    QVERIFY(roll.elementCount() > 0);
    QCOMPARE(plotter->secondsAt(roll.elementAt(roll.elementCount() - 1).x), newest);
    QStringList labels;
    for (const AxisLabel& l : plotter->timeAxisLabels()) labels << l.text;
    QVERIFY2(!labels.isEmpty() && labels.first().startsWith("-10") && labels.last() == "0 s", qPrintable(labels.join(' ')));
}

// Space and the button pause the plot: it stays while the device goes on sending
// and the samples keep arriving; the button (or Space again) resumes it at the newest.
void PlotChoiceTest::pause_spaceAndButton_whileTheDeviceSends() {
    ConnectedWindow c(deviceAt(921600, 100, 0x0004));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    auto* plotter = c.window.findChild<RpyPlotter*>();
    QToolButton* button = pauseButton(c.window);
    QCOMPARE(bare(button->text()), QString("Pause"));
    QVERIFY(waitFor([&] { return plotter->sampleCount() > 20; }, 5000));
    pressKey(&c.window, Qt::Key_Space);
    QVERIFY(plotter->paused());
    QVERIFY(button->isChecked());
    QCOMPARE(bare(button->text()), QString("Resume"));
    const double to = plotter->shownTo();
    const int held = plotter->sampleCount();
    const std::uint64_t sent = c.port->dataFramesSent();
    QVERIFY(waitFor([&] { return c.port->dataFramesSent() >= sent + 50 && plotter->sampleCount() >= held + 50; }, 10000));
    QCOMPARE(plotter->shownTo(), to);
    QCOMPARE(plotter->secondsAt(plotter->frameItem()->rect().right()), to);
    button->click();
    QVERIFY(!plotter->paused());
    QCOMPARE(bare(button->text()), QString("Pause"));
    QVERIFY(waitFor([&] { return plotter->shownTo() > to && plotter->secondsAt(plotter->frameItem()->rect().right()) > to; }, 5000));
    pressKey(&c.window, Qt::Key_Space);
    QVERIFY(plotter->paused());
    // A double-click on the plot resumes; the button follows.
    QWidget* viewport = c.window.findChild<QGraphicsView*>(QStringLiteral("graphicsView_rpy"))->viewport();
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, viewport->rect().center());
    QVERIFY(!plotter->paused());
    QVERIFY(!button->isChecked());
}

QTEST_MAIN(PlotChoiceTest)
#include "tst_plot_choice.moc"
