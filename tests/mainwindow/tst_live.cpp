// Live values from the simulated device in the window's labels, the data rate,
// and the status line after the settings dialog moved the line speed.
#include <QComboBox>
#include <QPushButton>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>

#include "window_fixture.h"

using namespace mwtest;

namespace {

constexpr std::uint16_t ALL_OUTPUTS = 0x007F;  // rates .. calibrated field, no sync

QString reference(const std::array<float, 3>& v) {
    QStringList parts;
    for (float f : v) parts << QString::number(double(f), 'g', 6);
    return parts.join(QStringLiteral(", "));
}

// The rate shown by the next few ticks, "Receiving N Hz" -> N.
QList<int> nextRates(MainWindow& w, int ticks) {
    QList<int> rates;
    QString last = text(w, "label_datarate");
    label(w, "label_datarate")->setText(QStringLiteral("-"));
    while (rates.size() < ticks) {
        if (!waitFor([&] { return text(w, "label_datarate") != QLatin1String("-"); }, 3000)) break;
        last = text(w, "label_datarate");
        label(w, "label_datarate")->setText(QStringLiteral("-"));
        const QStringList words = last.split(QLatin1Char(' '));
        rates << (words.size() == 3 ? words[1].toInt() : -1);
    }
    return rates;
}

int median(QList<int> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v[v.size() / 2];
}

}  // namespace

class LiveTest : public QObject {
    Q_OBJECT
private slots:
    void values_showDeviceMeasurements();
    void pressure_nan_isShown();
    void rate_countsFreshQuaternions_data();
    void rate_countsFreshQuaternions();
    void rate_withoutQuaternion_isZeroWhileOthersUpdate();
    void disconnect_keepsLastValues();
    void modalDialog_labelsKeepChanging();
    void settingsBaudChange_statusShowsNewRate();
};

void LiveTest::values_showDeviceMeasurements() {
    ConnectedWindow c(deviceAt(921600, 100, ALL_OUTPUTS));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    MainWindow& w = c.window;
    SimPort& port = c.port;
    const imusim::Pose pose{10.0, -20.0, 30.0};
    port->setPose(pose);
    port->setPressure(1013.25f);

    const QString field = reference(port->calibratedFieldFor(port->rawFieldFor(pose)));
    QVERIFY(waitFor([&] { return text(w, "label_magfield") == field; }, 3000));
    QCOMPARE(text(w, "label_euler"), QStringLiteral("10, -20, 30"));
    QCOMPARE(text(w, "label_angularRate"), QStringLiteral("0, 0, 0"));
    QCOMPARE(text(w, "label_covariance"), QStringLiteral("0.0001, 0.0001, 0.0004"));
    QCOMPARE(text(w, "label_pressure"), QStringLiteral("1013.25"));
    const QStringList accel = text(w, "label_linAcceleration").split(QStringLiteral(", "));
    QCOMPARE(accel.size(), 3);
    const QStringList quat = text(w, "label_quat").split(QStringLiteral(", "));
    QCOMPARE(quat.size(), 4);

    port->setQuaternionOverride(true, {{0.5f, -0.5f, 0.5f, 0.5f}});
    port->setPose({0.0, 0.0, 0.0});
    QVERIFY(waitFor([&] { return text(w, "label_quat") == QLatin1String("0.5, -0.5, 0.5, 0.5"); }, 3000));
    QVERIFY(waitFor([&] { return text(w, "label_linAcceleration") == QLatin1String("0, 0, 9.80665"); }, 3000));
    QCOMPARE(text(w, "label_euler"), QStringLiteral("0, 0, 0"));
}

void LiveTest::pressure_nan_isShown() {
    ConnectedWindow c(deviceAt(921600, 100, 0x000C));  // quaternion and pressure
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    MainWindow& w = c.window;
    SimPort& port = c.port;
    port->setPressure(std::numeric_limits<float>::quiet_NaN());
    QVERIFY(waitFor([&] { return text(w, "label_pressure") == QLatin1String("nan"); }, 3000));
    port->setPressure(1e6f);
    QVERIFY(waitFor([&] { return text(w, "label_pressure") == QLatin1String("1e+06"); }, 3000));
}

void LiveTest::rate_countsFreshQuaternions_data() {
    QTest::addColumn<int>("hz");
    QTest::addColumn<int>("outputs");
    QTest::newRow("50 Hz, quaternion only") << 50 << 0x0004;
    QTest::newRow("100 Hz, quaternion and Euler angles") << 100 << 0x0024;
    QTest::newRow("200 Hz, all outputs") << 200 << int(ALL_OUTPUTS);
    // Frames 1 ms apart often arrive in one read: every one still counts.
    QTest::newRow("1000 Hz, all outputs") << 1000 << int(ALL_OUTPUTS);
}

void LiveTest::rate_countsFreshQuaternions() {
    QFETCH(int, hz);
    QFETCH(int, outputs);
    ConnectedWindow c(deviceAt(921600, static_cast<std::uint16_t>(hz), static_cast<std::uint16_t>(outputs)));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    MainWindow& w = c.window;
    nextRates(w, 1);  // the window the connection began in
    const QList<int> rates = nextRates(w, 3);
    QCOMPARE(rates.size(), 3);
    // Each tick counts a window of at least a second; a loaded machine may stretch
    // one window a little, so the median is checked tightly and each tick loosely.
    const int m = median(rates);
    QVERIFY2(std::abs(m - hz) <= std::max(1, hz / 100), qPrintable(QString::number(m)));
    for (int r : rates)
        QVERIFY2(r >= hz * 9 / 10 && r <= hz * 11 / 10 + 1, qPrintable(QString::number(r)));
}

void LiveTest::rate_withoutQuaternion_isZeroWhileOthersUpdate() {
    ConnectedWindow c(deviceAt(921600, 100, 0x0024));  // quaternion and Euler angles
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    MainWindow& w = c.window;
    SimPort& port = c.port;

    port->setOutputs(0x0020);  // Euler angles only; the pose keeps moving
    nextRates(w, 1);
    QStringList euler;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const QString t = text(w, "label_euler");
        if (euler.isEmpty() || euler.last() != t) euler << t;
    });
    sampler.start(20);
    const QList<int> rates = nextRates(w, 2);
    sampler.stop();
    QCOMPARE(rates, (QList<int>{0, 0}));
    QVERIFY2(euler.size() > 10, qPrintable(euler.join(" | ")));
    QVERIFY(status(w).startsWith(QLatin1String("Connected to")));
}

void LiveTest::disconnect_keepsLastValues() {
    ConnectedWindow c(deviceAt(921600, 100, ALL_OUTPUTS));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    MainWindow& w = c.window;
    QVERIFY(waitFor([&] { return text(w, "label_pressure") != QLatin1String("None"); }, 3000));

    action(w, "actionDisconnect_4")->trigger();
    QTest::qWait(100);  // texts already queued may still land
    QStringList before;
    for (const char* name : kValueLabels) before << text(w, name);
    for (const QString& t : before) QVERIFY(t != QLatin1String("None"));
    nextRates(w, 1);
    QStringList after;
    for (const char* name : kValueLabels) after << text(w, name);
    QCOMPARE(after, before);
    QCOMPARE(status(w), QStringLiteral("Not connected"));
    for (const char* name : kDeviceActions) QVERIFY(!action(w, name)->isEnabled());
    QCOMPARE(nextRates(w, 1), QList<int>{0});
}

void LiveTest::modalDialog_labelsKeepChanging() {
    ConnectedWindow c(deviceAt(921600, 100, 0x0024));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    MainWindow& w = c.window;

    QStringList shown;
    QString rateWhileOpen;
    ModalDriver modal([&](QWidget* dialog) {
        auto* sampler = new QTimer(dialog);
        QObject::connect(sampler, &QTimer::timeout, [&] {
            const QString t = text(w, "label_quat");
            if (shown.isEmpty() || shown.last() != t) shown << t;
        });
        sampler->start(20);
        QTimer::singleShot(1500, dialog, [&, dialog] {
            rateWhileOpen = text(w, "label_datarate");
            dialog->close();
        });
    });
    action(w, "actionAboutDialog")->trigger();
    QCOMPARE(modal.seen(), QStringList{"AboutDialog"});
    QVERIFY2(shown.size() > 5, qPrintable(QString::number(shown.size())));
    QVERIFY2(rateWhileOpen.startsWith(QLatin1String("Receiving")) && rateWhileOpen != QLatin1String("Receiving 0 Hz"),
             qPrintable(rateWhileOpen));
}

void LiveTest::settingsBaudChange_statusShowsNewRate() {
    ConnectedWindow c(deviceAt(921600, 100, 0x0064));
    MainWindow& w = c.window;
    SimPort& port = c.port;
    QCOMPARE(status(w), QStringLiteral("Connected to %1 @ 921600 baud").arg(port.path()));

    QStringList boxes;
    ModalDriver modal([&](QWidget* widget) {
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            boxes << box->text();
            box->close();
            return;
        }
        auto* baud = widget->findChild<QComboBox*>(QStringLiteral("comboBox_baud"));
        auto* save = widget->findChild<QPushButton*>(QStringLiteral("push_save"));
        if (!baud || !save) {
            widget->close();
            return;
        }
        // Save is offered once the device's settings have been read (and shown).
        QTimer::singleShot(0, save, [save, baud] {
            if (!QTest::qWaitFor([save] { return save->isEnabled(); }, 10000)) return;
            baud->setCurrentIndex(baud->findText(QStringLiteral("460800")));
            QTest::mouseClick(save, Qt::LeftButton);
        });
    });
    action(w, "actionOpenSettings")->trigger();
    QVERIFY(waitFor([&] { return !modal.seen().isEmpty() && !QApplication::activeModalWidget(); }, 30000));
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(" | ")));
    QCOMPARE(modal.seen().value(0), QStringLiteral("SettingsDialog"));
    QCOMPARE(port->current().baudRate, 460800u);
    QVERIFY(waitFor([&] { return status(w) == QStringLiteral("Connected to %1 @ 460800 baud").arg(port.path()); },
                    3000));
}

QTEST_MAIN(LiveTest)
#include "tst_live.moc"
