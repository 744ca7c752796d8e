// Live values from the simulated device in the window's labels, the data rate,
// every frame to each reader of the live feed at once, and the status line after
// the settings dialog moved the line speed.
#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

#include "app/recording_controller.h"
#include "record/recorder.h"
#include "session/live_feed.h"
#include "tests/record/record_support.h"
#include "views/euler_angles.h"
#include "views/rpy_plotter.h"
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

// Until nothing has reached the feed for half a second.
bool feedQuiet(const LiveFeed& feed) {
    std::uint64_t last = feed.sequence();
    QElapsedTimer still, total;
    still.start();
    total.start();
    while (still.elapsed() < 500) {
        if (total.elapsed() > 30000) return false;
        QTest::qWait(20);
        const std::uint64_t now = feed.sequence();
        if (now != last) {
            last = now;
            still.restart();
        }
    }
    return true;
}

float sentValue(const std::vector<std::uint8_t>& frame, int column) {
    const auto cells = rectest::expectedCells(frame);
    return cells.size() > std::size_t(column) && cells[std::size_t(column)] ? *cells[std::size_t(column)] : NAN;
}

}  // namespace

// The rate window ticks five times a second here, still twice the labels'
// interval: the counts add up the same, and a few ticks take no seconds. A
// notice is held two seconds, long enough to be read before it ends.
constexpr int RATE_WINDOW_MS = 200;
constexpr int NOTICE_MS = 2000;

class LiveTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { MainWindow::setTiming({RATE_WINDOW_MS, NOTICE_MS}); }
    void values_showDeviceMeasurements();
    void pressure_nan_isShown();
    void rate_countsFreshQuaternions_data();
    void rate_countsFreshQuaternions();
    void rate_withoutQuaternion_countsDataFrames();
    void everyFrame_reachesRecordingPlotAndLabelsAlike();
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
    QTest::newRow("1000 Hz, quaternion only") << 1000 << 0x0004;
    // 93-byte frames at 900 Hz fill 91 % of a 921600-baud line.
    QTest::newRow("900 Hz, all outputs") << 900 << int(ALL_OUTPUTS);
}

// The rate shown is checked against what the device really sent, not against the
// nominal rate: a loaded machine may starve the device. Counted between two pauses
// of the stream, so nothing is on the line at either end and the two must agree.
void LiveTest::rate_countsFreshQuaternions() {
    QFETCH(int, hz);
    QFETCH(int, outputs);
    ConnectedWindow c(deviceAt(921600, static_cast<std::uint16_t>(hz), static_cast<std::uint16_t>(outputs)));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    RateTicks ticks(c.window);
    const std::uint64_t sent = streamBetweenPauses(c.port.sim(), ticks, std::uint16_t(outputs), 1);
    QVERIFY(sent > 0);
    QCOMPARE(std::uint64_t(ticks.total()), sent);
    for (const QString& t : ticks.texts()) QVERIFY2(t.endsWith(QLatin1String(" Hz")), qPrintable(t));
}

void LiveTest::rate_withoutQuaternion_countsDataFrames() {
    ConnectedWindow c(deviceAt(921600, 100, 0x0024));  // quaternion and Euler angles
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    MainWindow& w = c.window;
    SimPort& port = c.port;

    // Counted where the window produces them, so a slow event loop cannot hide any.
    std::mutex lock;
    QStringList euler;
    const auto connection = QObject::connect(
        &w, &MainWindow::DataEulerWrite, &w,
        [&](const QString& t) {
            std::lock_guard<std::mutex> guard(lock);
            if (euler.isEmpty() || euler.last() != t) euler << t;
        },
        Qt::DirectConnection);
    RateTicks ticks(w);
    // Euler angles only, for about a second; the pose keeps moving.
    const std::uint64_t sent = streamBetweenPauses(port.sim(), ticks, 0x0020, 1000 / RATE_WINDOW_MS);
    QObject::disconnect(connection);
    // The data frames tell the rate, and the label says it counts frames.
    QVERIFY(sent > 0);
    QCOMPARE(std::uint64_t(ticks.total()), sent);
    for (const QString& t : ticks.texts())
        QVERIFY2(t.endsWith(QLatin1String(" frames/s")) || t == QLatin1String("Receiving 0 Hz"), qPrintable(t));
    std::lock_guard<std::mutex> guard(lock);
    QVERIFY2(euler.size() >= 5, qPrintable(euler.join(" | ")));
    QVERIFY(waitFor([&] { return text(w, "label_euler") == euler.last(); }, 3000));
    QVERIFY(status(w).startsWith(QLatin1String("Connected to")));
}

// The recording, the plot and the labels read the same feed, and none takes a
// sample from another: between a quiet start and a quiet end, the file has one
// row per frame the device sent, the plot one point per quaternion with its own
// angles, and the labels the last values.
void LiveTest::everyFrame_reachesRecordingPlotAndLabelsAlike() {
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("live.csv"));
    constexpr std::uint16_t OUTPUTS = 0x0024;  // quaternion and Euler angles
    ConnectedWindow c(deviceAt(921600, 500, OUTPUTS));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    MainWindow& w = c.window;
    imusim::DeviceSim& sim = c.port.sim();
    const LiveFeed& feed = w.findChild<DeviceSession*>()->feed();
    auto* plot = w.findChild<RpyPlotter*>();
    auto* recording = w.findChild<RecordingController*>();
    auto* recorder = w.findChild<Recorder*>();
    QVERIFY(plot && recording && recorder);

    sim.setOutputs(0);
    QVERIFY(feedQuiet(feed));
    QVERIFY(recording->start(csv, QString()));
    sim.keepSentFrames(true);
    const quint64 plottedBefore = plot->samplesAdded();
    sim.setOutputs(OUTPUTS);
    QVERIFY(waitFor([&] { return sim.sentDataFrames().size() >= 1000; }, 30000));
    sim.setOutputs(0);
    QVERIFY(feedQuiet(feed));
    const std::vector<std::vector<std::uint8_t>> frames = sim.sentDataFrames();

    QCOMPARE(recorder->framesTaken(), std::uint64_t(frames.size()));
    QCOMPARE(plot->samplesAdded() - plottedBefore, quint64(frames.size()));
    // The plot's newest points are the last quaternions sent, one for one (its
    // angles are unwrapped: compared a turn apart or not).
    const int points = std::min(plot->sampleCount(), int(frames.size()));
    const std::vector<float> roll = plot->values(RpyPlotter::Roll);
    for (int i = 0; i < points; ++i) {
        const auto& frame = frames[frames.size() - std::size_t(points - i)];
        const RpyDegrees sent = rpyFromQuaternion(sentValue(frame, 6), sentValue(frame, 7), sentValue(frame, 8),
                                                  sentValue(frame, 9));
        const float shown = roll[std::size_t(plot->sampleCount() - points + i)];
        QVERIFY2(std::abs(std::remainder(double(shown - sent.roll), 360.0)) < 1e-3,
                 qPrintable(QStringLiteral("point %1: %2, sent %3").arg(i).arg(double(shown)).arg(double(sent.roll))));
    }
    const std::vector<std::uint8_t>& last = frames.back();
    const QString euler = MainWindow::formatValues({sentValue(last, 14), sentValue(last, 15), sentValue(last, 16)});
    QVERIFY(waitFor([&] { return text(w, "label_euler") == euler; }, 3000));

    recording->stop();
    QVERIFY(waitFor([&] { return !recorder->isRecording() && !recorder->isFinishing(); }, 20000));
    const rectest::CsvFile file = rectest::readCsv(csv);
    QCOMPARE(std::size_t(file.rows.size()), frames.size());
    for (int i = 0; i < file.rows.size(); ++i) {
        const QString diff = rectest::compareRow(file.rows[i], rectest::expectedCells(frames[std::size_t(i)]));
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("line %1: %2").arg(i + 2).arg(diff)));
    }
}

void LiveTest::disconnect_keepsLastValues() {
    ConnectedWindow c(deviceAt(921600, 100, ALL_OUTPUTS));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    MainWindow& w = c.window;
    QVERIFY(waitFor([&] { return text(w, "label_pressure") != QLatin1String("None"); }, 3000));

    action(w, "actionDisconnect_4")->trigger();
    // Texts of a pass that began before the disconnect may still land; two ticks
    // later every such pass is over and its texts have been delivered in order.
    nextRates(w, 2);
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
        QObject::connect(sampler, &QTimer::timeout, [&, dialog] {
            const QString t = text(w, "label_quat");
            if (shown.isEmpty() || shown.last() != t) shown << t;
            rateWhileOpen = text(w, "label_datarate");
            const bool rateShown = rateWhileOpen.startsWith(QLatin1String("Receiving")) &&
                                   rateWhileOpen != QLatin1String("Receiving 0 Hz");
            if (shown.size() > 5 && rateShown) dialog->close();
        });
        sampler->start(20);
        QTimer::singleShot(15000, dialog, [dialog] { dialog->close(); });  // the checks below then fail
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
    // The window's status line says what was saved; no box is left to click away.
    QVERIFY(boxes.isEmpty());
    QCOMPARE(status(w), QStringLiteral("Wrote the baud rate. The settings were saved to the device's flash."));
    QCOMPARE(modal.seen().value(0), QStringLiteral("SettingsDialog"));
    QCOMPARE(port->current().baudRate, 460800u);
    // Then the connection again, at its new speed.
    QVERIFY(waitFor([&] { return status(w) == QStringLiteral("Connected to %1 @ 460800 baud").arg(port.path()); },
                    20000));
}

QTEST_MAIN(LiveTest)
#include "tst_live.moc"
