// imu-noise as a program, on recordings in the recorder's own CSV format: what
// it prints (text, JSON), the files it writes (Kalibr YAML, PNG, SVG), --from and
// --to, and its messages and exit status on bad input.

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <sys/stat.h>

#include <cmath>
#include <fstream>

#include "testsupport/synthetic_still.h"

namespace {

// Runs the imu-noise executable once or twice per case and checks its exit status, both output
// streams and the files it writes. The recordings are synthetic, made from known noise figures, so
// results can be held against the truth; the main one is written by initTestCase and shared by the
// tests that follow. imuNoise() collects a run in a Run, whose status stays -1 when the program
// crashes or does not finish, which matches none of the expected codes 0, 1 and 2. The Kalibr file
// is checked against the JSON of the same run.
struct Run {
    int status = -1;
    QByteArray out, err;
};

// Waits up to 120 s. A program that cannot be started or does not finish gives the default Run;
// after a crash the exit code means nothing, so it is replaced by -1 while the output is still
// collected.
Run imuNoise(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(IMU_NOISE), args);
    Run r;
    if (!p.waitForFinished(120000)) return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Reads flat "key: value" lines only, with no nesting. A value that is not a number becomes NaN,
// so its key still shows up in keys(); a file that cannot be opened gives an empty map, which
// fails the caller's check of the keys.
QMap<QString, double> yamlValues(const QString& path) {
    QFile f(path);
    QMap<QString, double> out;
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        // Cuts a trailing comment: "update_rate: 200 # Hz" leaves "update_rate: 200", and a line
        // that is all comment becomes empty and is skipped.
        const QString line = QString::fromUtf8(raw).section('#', 0, 0).trimmed();
        if (line.isEmpty()) continue;
        // Splits at the first colon only, so a value may hold colons itself.
        const QString key = line.section(':', 0, 0).trimmed(), value = line.section(':', 1).trimmed();
        bool ok = false;
        const double v = value.toDouble(&ok);
        out.insert(key, ok ? v : std::nan(""));
    }
    return out;
}

}  // namespace

class TestImuNoise : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void json_hasExactlyTheKeys_andTheNoise();
    void text_namesEveryAxisAndRange();
    void kalibr_largestAxisOfEachSensor();
    void plot_writesAnImageOrSvg_data();
    void plot_writesAnImageOrSvg();
    void fromTo_limitTheStretch();
    void badInput_exit2WithMessage_data();
    void badInput_exit2WithMessage();
    void unwritableOutput_exit1();

private:
    QString writeRecording(const QString& name, noise::ImuSeries s);
    QTemporaryDir dir;
    QString recording;
    // The synthetic recordings are all generated from this, and the noise densities in the JSON
    // are checked against it.
    synthetic::Truth truth = synthetic::typicalTruth();
};

// Stops with qFatal because QVERIFY returns without a value on failure, which a function returning
// QString cannot do.
QString TestImuNoise::writeRecording(const QString& name, noise::ImuSeries s) {
    const QString path = dir.filePath(name);
    if (!synthetic::writeCsv(path.toStdString(), s)) qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestImuNoise::initTestCase() {
    QVERIFY(dir.isValid());
    // 160 s at 200 Hz: above the 100 s the program asks for, with enough to spare that
    // fromTo_limitTheStretch can still cut out 120 s.
    recording = writeRecording(QStringLiteral("still.csv"), synthetic::still(truth, 200.0, 160.0, 23));
}

void TestImuNoise::json_hasExactlyTheKeys_andTheNoise() {
    const Run r = imuNoise({recording, QStringLiteral("--json")});
    QCOMPARE(r.status, 0);
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(r.out, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    // keys() returns names in sorted order, so the expected lists are alphabetical whatever order
    // the program prints.
    QCOMPARE(o.keys(), (QStringList{"accel", "duration_s", "gaps", "gyro", "rate_hz"}));
    QVERIFY(std::abs(o["rate_hz"].toDouble() - 200.0) < 0.05);
    QVERIFY(std::abs(o["duration_s"].toDouble() - 160.0) < 0.05);
    QCOMPARE(o["gaps"].toInt(), 0);
    // Taken from the reported rate, not the nominal 200 Hz, so that the checks on tau below can
    // use tight tolerances.
    const double period = 1.0 / o["rate_hz"].toDouble();
    for (const char* sensor : {"gyro", "accel"}) {
        const QJsonObject s = o[sensor].toObject();
        QCOMPARE(s.keys(), (QStringList{"x", "y", "z"}));
        for (int a = 0; a < 3; ++a) {
            const QJsonObject axis = s[QString(QChar('x' + a))].toObject();
            QCOMPARE(axis.keys(), (QStringList{"adev", "bias_instability", "noise_density", "random_walk", "tau_s"}));
            const QJsonArray tau = axis["tau_s"].toArray(), adev = axis["adev"].toArray();
            QVERIFY(tau.size() >= 20);
            QCOMPARE(adev.size(), tau.size());
            // The shortest tau is two samples, about 0.01 s at 200 Hz; the longest is at most a
            // tenth of the recording, 16 s of 160 s.
            QVERIFY(std::abs(tau.first().toDouble() - 2 * period) < 1e-9);
            QVERIFY(tau.last().toDouble() <= 16.0 + 1e-9);
            for (const QJsonValue& t : tau) {
                // Every tau must be a whole number of samples, since averages are taken over whole
                // samples.
                const double m = t.toDouble() / period;
                QVERIFY(std::abs(m - std::round(m)) < 1e-6);
            }
            // Short, but long enough for N to a few per cent.
            const double want = (std::string(sensor) == "gyro" ? truth.gyro : truth.accel)[a].white;
            QVERIFY2(std::abs(axis["noise_density"].toDouble() / want - 1) < 0.1,
                     qPrintable(QStringLiteral("%1 %2: N %3").arg(sensor).arg(a).arg(axis["noise_density"].toDouble())));
            // These two are not held against the truth: the bias instability must be positive, and
            // the random walk must be a number, which may be zero.
            QVERIFY(axis["bias_instability"].toDouble() > 0);
            QVERIFY(axis["random_walk"].isDouble());
        }
    }
}

void TestImuNoise::text_namesEveryAxisAndRange() {
    const Run r = imuNoise({recording});
    QCOMPARE(r.status, 0);
    const QString text = QString::fromUtf8(r.out);
    const QRegularExpressionMatch rate = QRegularExpression(QStringLiteral("rate: ([0-9.]+) Hz")).match(text);
    QVERIFY(rate.hasMatch());
    QVERIFY(std::abs(rate.captured(1).toDouble() - 200.0) < 0.05);
    // One line for each axis: three axes of two sensors.
    QCOMPARE(text.count(QStringLiteral(": N ")), 6);
    QVERIFY(text.contains(QStringLiteral("rad/s/sqrt(Hz) (tau 0.01 to ")));
    QVERIFY(text.contains(QStringLiteral("m/s^3/sqrt(Hz)")));
    QVERIFY(r.err.isEmpty());
}

void TestImuNoise::kalibr_largestAxisOfEachSensor() {
    const QString yaml = dir.filePath(QStringLiteral("imu.yaml"));
    // Both outputs come from one run, so the YAML can be compared with the JSON directly. QCOMPARE
    // allows doubles only a tiny relative difference, so the file must carry nearly full
    // precision.
    const Run r = imuNoise({recording, QStringLiteral("--json"), QStringLiteral("--kalibr"), yaml});
    QCOMPARE(r.status, 0);
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    const QMap<QString, double> k = yamlValues(yaml);
    // rostopic holds text and reads as NaN, so only its presence is checked.
    QCOMPARE(k.keys(), (QStringList{"accelerometer_noise_density", "accelerometer_random_walk", "gyroscope_noise_density",
                                    "gyroscope_random_walk", "rostopic", "update_rate"}));
    QCOMPARE(k["update_rate"], o["rate_hz"].toDouble());
    // Kalibr takes one figure per sensor, and the test expects the worst axis. A key absent from
    // the JSON counts as 0.
    auto largest = [&](const char* sensor, const char* key) {
        double m = 0;
        for (const QString axis : {"x", "y", "z"}) m = std::max(m, o[sensor][axis][key].toDouble());
        return m;
    };
    QCOMPARE(k["gyroscope_noise_density"], largest("gyro", "noise_density"));
    QCOMPARE(k["gyroscope_random_walk"], largest("gyro", "random_walk"));
    QCOMPARE(k["accelerometer_noise_density"], largest("accel", "noise_density"));
    QCOMPARE(k["accelerometer_random_walk"], largest("accel", "random_walk"));
}

void TestImuNoise::plot_writesAnImageOrSvg_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("png") << "allan.png";
    QTest::newRow("svg") << "allan.svg";
}

void TestImuNoise::plot_writesAnImageOrSvg() {
    QFETCH(QString, name);
    const QString path = dir.filePath(name);
    const Run r = imuNoise({recording, QStringLiteral("--plot"), path});
    QCOMPARE(r.status, 0);
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    if (name.endsWith(QLatin1String(".png"))) {
        QImage image(path);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(1000, 1300));
        // The three axes' curves are drawn in their colours.
        int red = 0, green = 0, blue = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Only exact matches count, so pixels blended with the background are left out;
                // the bound of 500 asks for a visible curve, not a precise length.
                red += c == QColor(0xd6, 0x27, 0x28);
                green += c == QColor(0x2c, 0xa0, 0x2c);
                blue += c == QColor(0x1f, 0x77, 0xb4);
            }
        QVERIFY(red > 500 && green > 500 && blue > 500);
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QXmlStreamReader xml(text);
        QString root;
        int paths = 0;
        // Reads to the end even after the root is known, so that hasError() below speaks for the
        // whole document.
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            if (root.isEmpty()) root = xml.name().toString();
            paths += xml.name() == QLatin1String("path");
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(root, QStringLiteral("svg"));
        // At least one path for each of the six curves, three axes for two sensors.
        QVERIFY(paths >= 6);
        // Finding the label in the raw bytes also shows that text is written as characters and not
        // as outlines.
        QVERIFY(text.contains("Allan deviation [rad/s]"));
    }
}

void TestImuNoise::fromTo_limitTheStretch() {
    // Covers both ways to give a value, as a separate argument and after "=". From 20 to 140
    // leaves 120 s, so the longest tau falls to at most 12 s.
    const Run r = imuNoise({recording, QStringLiteral("--json"), QStringLiteral("--from"), QStringLiteral("20"),
                            QStringLiteral("--to=140")});
    QCOMPARE(r.status, 0);
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    QVERIFY(std::abs(o["duration_s"].toDouble() - 120.0) < 0.05);
    QVERIFY(o["gyro"]["x"]["tau_s"].toArray().last().toDouble() <= 12.0 + 1e-9);
    // From 100 on, only 60 of the 160 s remain, which is under the minimum, though the recording
    // as a whole is long enough.
    const Run shortStretch = imuNoise({recording, QStringLiteral("--from"), QStringLiteral("100")});
    QCOMPARE(shortStretch.status, 2);
    QVERIFY(shortStretch.err.contains("the chosen stretch of the recording is "));
}

void TestImuNoise::badInput_exit2WithMessage_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QString d = dir.path();
    noise::ImuSeries shortOne = synthetic::still(truth, 200.0, 60.0, 29);
    noise::ImuSeries back = synthetic::still(truth, 200.0, 120.0, 31);
    // Index 5000 is the 5001st sample, and the message counts from one. Samples are 5 ms apart, so
    // half a second back is well before its neighbour.
    back.time[5000] = back.time[4999] - 0.5;
    noise::ImuSeries moved = synthetic::still(truth, 200.0, 120.0, 37);
    // Samples 8000 to 8399 at 200 Hz are the two seconds from 40 s to 42 s, hence "moved at 40" in
    // the expected message.
    for (std::size_t i = 8000; i < 8400; ++i) moved.gyro[2][i] += 1.0;
    // Nothing ever writes to this pipe, so a program that opened it for plain reading would block
    // until the timeout; it has to be turned down by its file type.
    const QString fifo = dir.filePath(QStringLiteral("pipe.csv"));
    ::mkfifo(fifo.toLocal8Bit().constData(), 0600);
    const QString noAccel = dir.filePath(QStringLiteral("noaccel.csv"));
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the program reads it.
    std::ofstream(noAccel.toStdString()) << "time [s],rate_x [rad/s],rate_y [rad/s],rate_z [rad/s]\n0.1,1,2,3\n";

    QTest::newRow("no recording") << QStringList{} << "no recording given";
    QTest::newRow("missing file") << QStringList{d + "/none.csv"} << "No such file";
    QTest::newRow("folder") << QStringList{d} << "not a regular file";
    QTest::newRow("named pipe") << QStringList{fifo} << "a named pipe";
    QTest::newRow("no accel columns") << QStringList{noAccel} << "no linear acceleration columns";
    QTest::newRow("too short") << QStringList{writeRecording("short.csv", shortOne)} << "at least 100 s";
    QTest::newRow("time goes back") << QStringList{writeRecording("back.csv", back)} << "the time goes back at sample 5001";
    QTest::newRow("moved") << QStringList{writeRecording("moved.csv", moved)} << "the device moved at 40";
    // Reuses the file written for the row above. All rows are built before the first one runs, so
    // it is there even when this row is run alone.
    QTest::newRow("moved, message") << QStringList{dir.filePath("moved.csv")} << "the gyro z's mean of a second was";
    QTest::newRow("unknown option") << QStringList{recording, "--fast"} << "unknown option";
    // NaN compares false with every bound, so a plain range check would not catch it.
    QTest::newRow("--from nan") << QStringList{recording, "--from", "nan"} << "--from takes seconds";
    QTest::newRow("--from after --to") << QStringList{recording, "--from", "50", "--to", "10"} << "--from must come before --to";
    QTest::newRow("--plot jpg") << QStringList{recording, "--plot", d + "/a.jpg"} << ".png or an .svg";
    QTest::newRow("--kalibr to a folder") << QStringList{recording, "--kalibr", d} << "not a regular file";
    QTest::newRow("two recordings") << QStringList{recording, recording} << "more than one recording";
}

void TestImuNoise::badInput_exit2WithMessage() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run r = imuNoise(args);
    QCOMPARE(r.status, 2);
    QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
    // A refused run prints nothing on standard output, so a caller that reads the JSON never gets
    // half a result.
    QVERIFY(r.out.isEmpty());
}

// A target whose folder does not exist fails on writing and gives 1, unlike a target that is
// itself a folder, which counts as bad input and gives 2.
void TestImuNoise::unwritableOutput_exit1() {
    const Run r = imuNoise({recording, QStringLiteral("--kalibr"), dir.filePath(QStringLiteral("no/such/folder/imu.yaml"))});
    QCOMPARE(r.status, 1);
    QVERIFY(r.err.contains("cannot be written"));
}

// QImage and QColor work without a GUI application object, so this test needs no display.
QTEST_GUILESS_MAIN(TestImuNoise)
#include "test_imu_noise.moc"
