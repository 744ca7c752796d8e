// The selector above the plot against the simulated device: it offers what the
// device sends, and the plot then shows that measurement's values.
#include <QComboBox>
#include <QtTest>

#include <cmath>

#include "app/rpy_plotter.h"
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

class PlotChoiceTest : public QObject {
    Q_OBJECT
private slots:
    void offersWhatTheDeviceSends_data();
    void offersWhatTheDeviceSends();
    void outputTurnedOff_leavesTheList();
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
        // The choice stays while the device goes on sending.
        QTest::qWait(1200);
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

QTEST_MAIN(PlotChoiceTest)
#include "tst_plot_choice.moc"
