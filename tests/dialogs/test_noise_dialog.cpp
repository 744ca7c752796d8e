// The noise dialog: a collection from the live feed (complete, refused as too
// short, restarted when the device moves, cancelled), a recording analysed on
// the worker thread, its YAML export, and a cancelled analysis. The simulated
// device, held still with noise, feeds a collection through the session; the
// longer cases push still samples made up in the test into a feed of their own.

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <cmath>

#include "dialog_test_support.h"
#include "dialogs/noise_dialog.h"
#include "noise/noise_export.h"
#include "session/live_feed.h"
#include "testsupport/synthetic_still.h"

namespace {
// Pushes samples [from, to) of `s` into the feed, with its times as the feed's.
void pushSeries(LiveFeed& feed, const noise::ImuSeries& s, std::size_t from, std::size_t to, double turnAt = -1) {
    // The range is clipped at the end of the series, so a caller may step through it in fixed
    // chunks. With 28000 samples, a last chunk from 27600 to 29600 stops at 28000.
    for (std::size_t i = from; i < to && i < s.size(); ++i) {
        LiveSample x;
        // Rounded to the nearest nanosecond rather than truncated, since a double cannot hold many
        // of these fractions exactly. At 200 Hz neighbouring samples lie 5000000 ns apart.
        x.timeNs = std::llround(s.time[i] * 1e9);
        x.stampNs = x.timeNs;
        // Bits 0 and 1 mark the two items written below as present in the frame: item 0 holds the
        // turn rate, item 1 the acceleration.
        x.frame.items = (1u << 0) | (1u << 1);
        for (int k = 0; k < 3; ++k) {
            x.frame.values[DecodedFrame::offsetOf(0) + k] = float(s.gyro[k][i]);
            x.frame.values[DecodedFrame::offsetOf(1) + k] = float(s.accel[k][i]);
        }
        // A turn of 0.5 rad/s about z for a second.
        if (turnAt >= 0 && s.time[i] >= turnAt && s.time[i] < turnAt + 1.0) x.frame.values[DecodedFrame::offsetOf(0) + 2] += 0.5f;
        feed.pushSample(x);
    }
}
}  // namespace

// Each test builds its own feed or simulated link and its own dialog; the temporary directory is
// what they share. The tests that wait for an outcome attach a spy to analysisEnded before
// starting the work, then let a QTRY macro run the event loop until the signal comes. Its first
// argument tells whether a result was produced.
class TestNoiseDialog : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Returns the path of a 200 Hz recording, or an empty string if it cannot be written. The seed
    // also names the file, so two calls with one seed would share a path; the callers use 6, 7 and
    // 8.
    QString stillCsv(double seconds, std::uint32_t seed) {
        const QString path = dir.filePath(QStringLiteral("still_%1.csv").arg(seed));
        const noise::ImuSeries s = synthetic::still(synthetic::typicalTruth(), 200.0, seconds, seed);
        if (!synthetic::writeCsv(path.toStdString(), s)) return {};
        return path;
    }

private slots:
    void withoutDevice_recordIsOffAndSaysWhy() {
        LiveFeed feed;
        NoiseDialog d(&feed);
        QPushButton* record = nullptr;
        // Found by its visible text, with the mnemonic ampersand taken out first.
        // QPushButton::text() returns a copy, so remove() leaves the button as it is.
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text().remove('&') == QStringLiteral("Record Still Device")) record = b;
        QVERIFY(record);
        QVERIFY(!record->isEnabled());
        QVERIFY(!record->toolTip().isEmpty());
        QVERIFY(d.statusText().contains(QStringLiteral("No device is connected")));
        // Called past the disabled button: the dialog itself has to refuse to start without a
        // device.
        d.startCollecting();
        QVERIFY(!d.isBusy());
        d.setDeviceConnected(true);
        QVERIFY(record->isEnabled());
        QVERIFY(!d.statusText().contains(QStringLiteral("No device is connected")));
    }

    void collection_fromTheStillSimulatedDevice() {
        // Mask 0x3 makes the device send the same two items that pushSeries fills in.
        imusim::SimConfig config = simConfig(921600, 200, 0x3);
        config.gyroNoise = {1e-4, 1e-5};
        config.accelNoise = {1e-3, 1e-4};
        SimLink link(config);
        link.sim.setPose({});
        QVERIFY(link.open());
        NoiseDialog d(&link.session()->feed());
        d.setDeviceConnected(true);
        d.setCollectSeconds(2);
        QSignalSpy ended(&d, &NoiseDialog::analysisEnded);
        // Read just before the start, so that frames sent since the link was opened do not count.
        // The check below asks for 200 more, half of the 400 that two seconds at 200 Hz give,
        // which leaves slack for timing.
        const std::uint64_t before = link.sim.dataFramesSent();
        d.startCollecting();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 60000);
        // Two seconds of the device's frames were collected, then refused as too short.
        QVERIFY(link.sim.dataFramesSent() - before >= 2 * 200 / 2);
        QCOMPARE(ended.at(0).at(0).toBool(), false);
        QVERIFY2(d.statusText().startsWith(QStringLiteral("Not analysed:")), qPrintable(d.statusText()));
        QVERIFY2(d.statusText().contains(QStringLiteral("100")), qPrintable(d.statusText()));
        // The noise configured above must not be taken for movement.
        QCOMPARE(d.movementRestarts(), 0);
    }

    void collection_tooShort_isRefusedWithTheReason() {
        LiveFeed feed;
        NoiseDialog d(&feed);
        d.setDeviceConnected(true);
        d.setCollectSeconds(3);
        QSignalSpy ended(&d, &NoiseDialog::analysisEnded);
        d.startCollecting();
        QVERIFY(d.isBusy());
        const noise::ImuSeries s = synthetic::still(synthetic::typicalTruth(), 200.0, 5.0, 3);
        // Five seconds, about 1000 samples, go in at once, more than the 600 a three-second
        // collection needs.
        pushSeries(feed, s, 0, s.size());
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 30000);
        QCOMPARE(ended.at(0).at(0).toBool(), false);
        QVERIFY2(d.statusText().startsWith(QStringLiteral("Not analysed:")), qPrintable(d.statusText()));
        QVERIFY2(d.statusText().contains(QStringLiteral("100")), qPrintable(d.statusText()));
        QVERIFY(!d.hasResult());
    }

    void collection_movedDevice_startsAgainThenAnalyses() {
        LiveFeed feed;
        NoiseDialog d(&feed);
        d.setDeviceConnected(true);
        // Long enough to be analysed, where the 2 and 3 seconds of the tests above are refused.
        d.setCollectSeconds(110);
        QSignalSpy ended(&d, &NoiseDialog::analysisEnded);
        d.startCollecting();
        const noise::ImuSeries s = synthetic::still(synthetic::typicalTruth(), 200.0, 140.0, 4);
        // Turned at 5 s: the collection starts again from the samples after it.
        pushSeries(feed, s, 0, 1600, 5.0);
        // The first 1600 samples are 8 s, with the turn in about samples 1000 to 1199. The rest is
        // held back until the restart has been counted; the 132 s left then cover a full
        // collection of 110 s.
        QTRY_COMPARE_WITH_TIMEOUT(d.movementRestarts(), 1, 30000);
        QVERIFY(d.statusText().contains(QStringLiteral("moved")));
        // Ten seconds of samples at a time, with pending events handled in between, so that the
        // dialog can work while the feed fills.
        for (std::size_t at = 1600; at < s.size(); at += 2000) {
            pushSeries(feed, s, at, at + 2000);
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 60000);
        QVERIFY2(ended.at(0).at(0).toBool(), qPrintable(d.statusText()));
        QVERIFY(d.report()->durationSeconds >= 109.0);
        QVERIFY(std::abs(d.report()->rateHz - 200.0) < 2.0);
    }

    void collection_cancel_stopsReading() {
        LiveFeed feed;
        NoiseDialog d(&feed);
        d.setDeviceConnected(true);
        // Two seconds of samples cannot fill 600, so the collection is still running when cancel()
        // is called.
        d.setCollectSeconds(600);
        d.startCollecting();
        const noise::ImuSeries s = synthetic::still(synthetic::typicalTruth(), 200.0, 2.0, 5);
        pushSeries(feed, s, 0, s.size());
        QTRY_VERIFY_WITH_TIMEOUT(d.statusText().contains(QStringLiteral("s left")), 30000);
        d.cancel();
        QVERIFY(!d.isBusy());
        QCOMPARE(d.statusText(), QStringLiteral("Cancelled."));
        // Losing the device after the cancel must not make the dialog busy again.
        d.setDeviceConnected(false);
        QVERIFY(!d.isBusy());
    }

    void recording_analysedAndExportedAsKalibrYaml() {
        LiveFeed feed;
        NoiseDialog d(&feed);
        const QString csv = stillCsv(150.0, 6);
        QVERIFY(!csv.isEmpty());
        QSignalSpy ended(&d, &NoiseDialog::analysisEnded);
        d.openRecording(csv);
        // The call returns while the analysis is still going on, so the report may be read only
        // after the wait below.
        QVERIFY(d.isBusy());
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 60000);
        QVERIFY2(ended.at(0).at(0).toBool(), qPrintable(d.statusText()));
        // N within a fifth of the truth on the first gyro axis (150 s is short).
        const double n = d.report()->gyro.axes[0].terms.noiseDensity;
        QVERIFY2(std::abs(n / synthetic::typicalTruth().gyro[0].white - 1.0) < 0.2, qPrintable(QString::number(n)));
        const QString yaml = dir.filePath(QStringLiteral("imu.yaml"));
        QString error;
        QVERIFY2(d.exportKalibr(yaml, error), qPrintable(error));
        QFile f(yaml);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray got = f.readAll();
        // The file must match, byte for byte, what kalibrYaml makes of the same report. The two
        // key checks after it do not depend on kalibrYaml being right.
        QCOMPARE(got, QByteArray::fromStdString(noise::kalibrYaml(*d.report())));
        QVERIFY(got.contains("gyroscope_noise_density: "));
        QVERIFY(got.contains("accelerometer_random_walk: "));
        // A missing directory is not created: the export returns false and gives the reason in
        // error.
        QVERIFY(!d.exportKalibr(dir.filePath(QStringLiteral("no/such/dir/imu.yaml")), error));
        QVERIFY(error.contains(QStringLiteral("Could not write")));
        if (!qEnvironmentVariableIsEmpty("NOISE_DIALOG_SHOTS")) {
            const QString out = qEnvironmentVariable("NOISE_DIALOG_SHOTS");
            d.resize(820, 1000);
            d.show();
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            d.grab().save(out + QStringLiteral("/noise_dialog_en.png"));
            QTranslator tr;
            if (tr.load(QStringLiteral("translate_tr"), QStringLiteral(IMU_LANGUAGES_DIR))) {
                // Installed before the second dialog is built, so that the texts it sets come out
                // translated. It is removed again because later tests compare English texts.
                QCoreApplication::installTranslator(&tr);
                NoiseDialog t(&feed);
                QSignalSpy done(&t, &NoiseDialog::analysisEnded);
                t.openRecording(csv);
                QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 60000);
                t.resize(820, 1000);
                t.show();
                QVERIFY(QTest::qWaitForWindowExposed(&t));
                t.grab().save(out + QStringLiteral("/noise_dialog_tr.png"));
                QCoreApplication::removeTranslator(&tr);
            }
        }
    }

    void recording_refusedOrCancelled_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("too short") << "short" << "Not analysed:";
        QTest::newRow("not a recording") << "text" << "no time column";
        QTest::newRow("cancelled") << "cancel" << "Cancelled.";
    }
    void recording_refusedOrCancelled() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        LiveFeed feed;
        NoiseDialog d(&feed);
        QString path;
        if (kind == "short") {
            path = stillCsv(20.0, 7);
        } else if (kind == "text") {
            path = dir.filePath(QStringLiteral("notes.csv"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("hello\n");
        } else {
            // An hour at 200 Hz is about 720000 samples, enough work for the cancel right after
            // opening to find the analysis unfinished.
            path = stillCsv(3600.0, 8);
        }
        QSignalSpy ended(&d, &NoiseDialog::analysisEnded);
        d.openRecording(path);
        if (kind == "cancel") d.cancel();
        // A cancelled analysis also ends with the signal, carrying false, so one wait serves the
        // three rows.
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 120000);
        QCOMPARE(ended.at(0).at(0).toBool(), false);
        QVERIFY2(d.statusText().contains(message), qPrintable(d.statusText()));
        QVERIFY(!d.isBusy());
        QVERIFY(!d.hasResult());
    }
};

QTEST_MAIN(TestNoiseDialog)
#include "test_noise_dialog.moc"
