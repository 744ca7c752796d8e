// imu-magfit run on generated sample files of every kind: its exit status, its
// JSON and its text output, and its messages on bad input.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <fstream>
#include <random>

#include "calibration/calibration_result.h"
#include "calibration/sample_file.h"
#include "driver/imu_driver.h"
#include "record/recorder.h"
#include "session/driver_feed.h"
#include "session/live_feed.h"
#include "testsupport/sample_sets.h"
#include "tools/imu-sim/device_sim.h"

namespace {

// Starts the fitting program as a separate process and judges it by what comes back in a Run: the
// exit status and both output streams. The data functions write their input files while they build
// the table rows, and the test functions then pass the paths to magfit(). Expected numbers come
// from the calibration library run on the same file, from a second run on a plain copy of the
// samples, or from the simulated device's configuration. The generated files share one temporary
// directory, so a reused name overwrites the earlier file. A status of -1 means that no normal
// exit was seen.
struct Run {
    int status = -1;
    QByteArray out, err;
};

// If the program does not start or is still running after 60 s, the Run goes back with status -1
// and empty output. No test expects -1, so a hang ends as a failed comparison.
Run magfit(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(IMU_MAGFIT), args);
    Run r;
    if (!p.waitForFinished(60000)) return r;
    // exitCode() means nothing after a crash, so a crash is reported as -1 too, but with whatever
    // output was collected.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Takes n directions in the plane z = 0 and passes them through the same truth model as the other
// sets, so the samples cover one plane only.
samplesets::SampleSet circle(int n) {
    const samplesets::Truth t = samplesets::typicalTruth(480.0);
    samplesets::SampleSet out;
    for (int i = 0; i < n; ++i) {
        // Dividing by n, not n - 1, keeps the last point off the first: with 300 points the step
        // is 1.2 degrees and the last angle is 358.8.
        const double a = 2.0 * M_PI * i / n;
        const Eigen::Vector3d p = t.raw(Eigen::Vector3d(std::cos(a), std::sin(a), 0.0));
        out.push_back({float(p[0]), float(p[1]), float(p[2])});
    }
    return out;
}

// Evenly spread orientations (low-discrepancy sequence over roll, sin(pitch), yaw).
imusim::Pose spreadPose(int k) {
    // Leaves the fractional part, in the range 0 up to but not including 1, so each product with k
    // wraps round instead of growing.
    auto frac = [](double x) { return x - std::floor(x); };
    imusim::Pose p;
    p.roll = 360.0 * frac(k * 0.6180339887) - 180.0;
    // Spreading the sine of the pitch evenly, not the angle, keeps the poses from crowding near
    // straight up and down. For k = 1 the fraction 0.7549 gives a sine of 0.5098 and a pitch of
    // about 30.6 degrees, with roll 42.5 and yaw 25.1.
    p.pitch = std::asin(2.0 * frac(k * 0.7548776662) - 1.0) * 180.0 / M_PI;
    p.yaw = 360.0 * frac(k * 0.5698402910) - 180.0;
    return p;
}

// The program's recorder writing what a simulated device streams while it is
// turned through spread poses, until it has written `lines` lines.
bool recordFromDevice(const QString& csv, std::uint16_t outputs, int lines) {
    // Only the settings and the noise are changed here. The hard iron and the field radius stay at
    // the defaults, which the bias check on the recording relies on.
    imusim::SimConfig c;
    c.settings.baudRate = 921600;
    c.settings.dataRate = 200;
    c.settings.outputs = outputs;
    c.fieldNoise = 0.5;
    imusim::DeviceSim sim(c);
    if (!sim.start()) return false;
    auto driver = boost::make_shared<imu>();
    driver->start();
    bool ok = driver->connect(sim.slavePath(), 921600, 8, 0, 1);
    // The feed, the tap and the recorder live in this block, so they are destroyed in reverse
    // order before the driver is stopped and disconnected below.
    if (ok) {
        LiveFeed feed;
        DriverFeed tap(driver, feed);
        Recorder recorder(feed);
        ok = recorder.start(csv, QString());
        int k = 0;
        QElapsedTimer clock;
        clock.start();
        // The clock bounds the wait at 120 s, so a stream that stalls gives a false result instead
        // of an endless loop.
        while (ok && recorder.linesWritten() < std::uint64_t(lines) && clock.elapsed() < 120000) {
            sim.setPose(spreadPose(k++));
            // Runs the event loop while waiting. At 200 samples per second a 10 ms wait lets about
            // two samples through for each pose.
            QTest::qWait(10);
        }
        // The loop also ends on the time limit, so the line count is checked again before the
        // recording is accepted.
        ok = ok && recorder.linesWritten() >= std::uint64_t(lines);
        recorder.stop();
    }
    driver->stop();
    // This runs after a failed connect as well. An exception from disconnect is dropped because ok
    // already holds the outcome.
    try {
        driver->disconnect();
    } catch (const std::exception&) {
    }
    sim.stop();
    return ok;
}

}  // namespace

// Qt Test calls initTestCase first, and before each test slot the slot of the same name ending in
// _data, if there is one. The test slot then runs once for each row.
class TestMagfit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fit_data();
    void fit();
    void textOutput_listsEveryItem();
    void badInput_data();
    void badInput();
    void recording_withRawField_givesTheDeviceBias();
    void recording_withoutRawField_saysHowToRecordIt();
    void columns_pickAnyThree_data();
    void columns_pickAnyThree();
    void spreadsheetText_readAsThePlainFile_data();
    void spreadsheetText_readAsThePlainFile();
    void specialFiles_refusedWithoutReading_data();
    void specialFiles_refusedWithoutReading();
    void version();

private:
    QString write(const QString& name, const samplesets::SampleSet& s);
    QString writeText(const QString& name, const QByteArray& text);
    // Removed with its contents when the test object is destroyed, so paths from it are good for
    // the whole run.
    QTemporaryDir dir;
};

// A failure here makes Qt Test skip the remaining slots, so no test tries to write into a
// directory that does not exist.
void TestMagfit::initTestCase() { QVERIFY(dir.isValid()); }

// Returns a path, so QVERIFY, which leaves with a bare return, cannot be used here. qFatal ends
// the whole run instead.
QString TestMagfit::write(const QString& name, const samplesets::SampleSet& s) {
    const QString path = dir.filePath(name);
    std::string error;
    if (!magcal::writeSampleFile(path.toStdString(), s, error)) qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The temporary stream is closed at the end of its statement, so the file is complete when the
// path is returned. NUL bytes in the text are written like any others.
QString TestMagfit::writeText(const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    std::ofstream(path.toStdString()) << text.toStdString();
    return path;
}

// Status 0 goes with the grades Good and Acceptable and an empty reason. Status 1 goes with Bad
// and a reason. The files are written here, while the rows are built.
void TestMagfit::fit_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("grade");
    QTest::addColumn<bool>("reasonEmpty");
    QTest::addColumn<int>("rejected");  // -1: not checked

    const samplesets::Truth t = samplesets::typicalTruth(480.0);
    QTest::newRow("full sphere") << write("sphere.txt", samplesets::generate(t, 1000, -1.0, 0.005, 1)) << 0
                                 << "Good" << true << 0;
    // The radius is about ten million times smaller than in the row above, yet the grade must be
    // the same: grading may not depend on the unit.
    QTest::newRow("full sphere, tesla") << write("tesla.txt", samplesets::generate(samplesets::typicalTruth(5e-5), 1000, -1.0, 0.005, 2))
                                        << 0 << "Good" << true << 0;
    QTest::newRow("hemisphere") << write("hemi.txt", samplesets::generate(t, 1000, 0.0, 0.005, 3)) << 0
                                << "Acceptable" << true << 0;
    samplesets::SampleSet spiked = samplesets::generate(t, 1000, -1.0, 0.005, 4);
    // All three components are scaled, which throws the reading far off the ellipsoid. Just this
    // one and number 500 may be rejected out of the 1000.
    for (float& v : spiked[10]) v *= 100.f;
    for (float& v : spiked[500]) v *= 100.f;
    QTest::newRow("2 spikes in 1000") << write("spikes.txt", spiked) << 0 << "Good" << true << 2;
    samplesets::Truth skew = t;
    // Replaces the typical soft iron with pure axis scaling, the longest axis five times the
    // shortest. A strong distortion alone must not lower the grade.
    skew.softIron = Eigen::Vector3d(1.0, 0.5, 0.2).asDiagonal();
    QTest::newRow("skew 1:0.5:0.2") << write("skew.txt", samplesets::generate(skew, 1000, -1.0, 0.005, 5)) << 0
                                    << "Good" << true << -1;
    // cos(30 degrees) is 0.866, where the full sphere has -1 and the hemisphere 0, so the
    // directions stay within 30 degrees of one axis.
    QTest::newRow("30 degree cap") << write("cap.txt", samplesets::generate(t, 300, std::cos(M_PI / 6), 0.005, 6))
                                   << 1 << "Bad" << false << -1;
    QTest::newRow("planar circle") << write("circle.txt", circle(300)) << 1 << "Bad" << false << -1;
    QTest::newRow("10 samples") << write("ten.txt", samplesets::generate(t, 10, -1.0, 0.005, 7)) << 1 << "Bad"
                                << false << 0;
    // The smallest count the program fits: 4 samples give a Bad result with status 1, while 3 are
    // refused as input with status 2 in badInput.
    QTest::newRow("4 samples") << write("four.txt", samplesets::generate(t, 4, -1.0, 0.005, 8)) << 1 << "Bad"
                               << false << 0;
    // A device lying still: noise about one reading, which covers no direction.
    std::mt19937 rng(3);
    // The generator has a fixed seed, so the readings are the same on each run. They scatter by 2
    // units about (200, -50, -300).
    std::normal_distribution<double> noise(0.0, 2.0);
    samplesets::SampleSet still;
    for (int i = 0; i < 300; ++i)
        still.push_back({float(200 + noise(rng)), float(-50 + noise(rng)), float(-300 + noise(rng))});
    QTest::newRow("lying still") << write("still.txt", still) << 1 << "Bad" << false << -1;
}

// The JSON object has exactly the promised keys, and its numbers are the
// library's result for the same file.
void TestMagfit::fit() {
    QFETCH(QString, file);
    QFETCH(int, status);
    QFETCH(QString, grade);
    QFETCH(bool, reasonEmpty);
    QFETCH(int, rejected);

    const Run r = magfit({file, QStringLiteral("--json")});
    QCOMPARE(r.status, status);
    // A Bad grade is a result and not an error, so stderr stays empty for status 1 as well.
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString() + ": " + r.out));
    const QJsonObject o = doc.object();
    QStringList keys = o.keys();
    keys.sort();
    // The comparison is of whole sorted lists, so a key added to the output must be entered here
    // at its alphabetical place.
    QCOMPARE(keys, (QStringList{"bias", "bias_uncertainty", "coverage", "duplicates", "grade", "matrix",
                                "offset_radii", "radius", "radius_spread", "reason", "rejected", "samples", "spread"}));
    QCOMPARE(o["grade"].toString(), grade);
    QCOMPARE(o["reason"].toString().isEmpty(), reasonEmpty);
    QCOMPARE(o["bias"].toArray().size(), 3);
    QCOMPARE(o["matrix"].toArray().size(), 9);
    if (rejected >= 0) QCOMPARE(o["rejected"].toInt(), rejected);

    magcal::SampleSet samples;
    magcal::SampleFileError readError;
    QVERIFY(magcal::readSampleFile(file.toStdString(), samples, readError));
    // Calibrates the same file in this process. The checks below compare the printed numbers with
    // this result, so they hold for any set without hand-made values.
    const magcal::CalibrationResult want = magcal::calibrate(samples);
    QCOMPARE(o["samples"].toInt(), want.used);
    // Each sample read is counted exactly once. With 2 of 1000 rejected, used samples and
    // duplicates must make up the other 998.
    QCOMPARE(o["samples"].toInt() + o["rejected"].toInt() + o["duplicates"].toInt(), int(samples.size()));
    QCOMPARE(o["reason"].toString(), QString::fromStdString(magcal::reasonText(want)));
    // A failed fit can leave values that are not finite, and JSON has no number for those, so such
    // values are not compared. The cast brings the parsed double to the library's type, as
    // QCOMPARE needs.
    if (std::isfinite(want.radius)) QCOMPARE(float(o["radius"].toDouble()), want.radius);
    QCOMPARE(float(o["coverage"].toDouble()), want.coverage.fraction);
    if (std::isfinite(want.biasUncertainty))
        QCOMPARE(float(o["bias_uncertainty"].toDouble()), float(want.biasUncertainty));
    else
        QVERIFY(o["bias_uncertainty"].isNull());
    // Good: the 95 % radius is within 1 % of the field radius.
    if (grade == "Good") QVERIFY(o["bias_uncertainty"].toDouble() <= 0.01 * o["radius"].toDouble());
    if (std::isfinite(want.spread)) QCOMPARE(float(o["spread"].toDouble()), want.spread);
    for (int i = 0; i < 3; ++i)
        if (std::isfinite(want.bias[i])) QCOMPARE(float(o["bias"].toArray()[i].toDouble()), want.bias[i]);
    // The nine terms are listed row by row: i = 5 is row 1, column 2.
    for (int i = 0; i < 9; ++i)
        if (std::isfinite(want.U(i / 3, i % 3)))
            QCOMPARE(float(o["matrix"].toArray()[i].toDouble()), want.U(i / 3, i % 3));
    // QCOMPARE's tolerance is relative and shrinks to nothing at zero, so the coverage has to be 0
    // itself.
    if (QByteArray(QTest::currentDataTag()) == "lying still") QCOMPARE(o["coverage"].toDouble(), 0.0);
    if (status == 0) {
        // The symmetric correction, row by row: all nine terms, mirrored.
        const QJsonArray m = o["matrix"].toArray();
        // Indices 1 and 3 are row 0, column 1 and row 1, column 0. The next two pairs mirror in
        // the same way.
        QCOMPARE(m[1].toDouble(), m[3].toDouble());
        QCOMPARE(m[2].toDouble(), m[6].toDouble());
        QCOMPARE(m[5].toDouble(), m[7].toDouble());
        QVERIFY(m[1].toDouble() != 0.0);
    }
}

void TestMagfit::textOutput_listsEveryItem() {
    const QString file = write("text.txt", samplesets::generate(samplesets::typicalTruth(480.0), 500, -1.0, 0.005, 9));
    const Run r = magfit({file});
    QCOMPARE(r.status, 0);
    const QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    // Lines are addressed by position from here on: bias, the matrix heading, three rows and ten
    // more items. A new item in between shifts the indices after it.
    QCOMPARE(lines.size(), 15);
    QVERIFY(lines[0].startsWith("bias: "));
    QCOMPARE(lines[0].split(' ').size(), 4);
    QCOMPARE(lines[1], QStringLiteral("matrix:"));
    for (int row = 0; row < 3; ++row) QCOMPARE(lines[2 + row].trimmed().split(' ').size(), 3);
    QCOMPARE(lines[5], QStringLiteral("grade: Good"));
    // The label keeps its trailing space when there is no reason, and the lines are not trimmed
    // when split.
    QCOMPARE(lines[6], QStringLiteral("reason: "));
    QVERIFY(lines[7].startsWith("bias_uncertainty: "));
    // 18 is the length of "bias_uncertainty: ", so only the number is left. The limit below is 1 %
    // of the radius, 4.8.
    const double uncertainty = lines[7].mid(18).toDouble();
    QVERIFY2(uncertainty > 0.0 && uncertainty < 0.01 * 480.0, qPrintable(lines[7]));
    QVERIFY(lines[8].startsWith("coverage: "));
    QVERIFY(lines[9].startsWith("spread: "));
    QCOMPARE(lines[10], QStringLiteral("samples: 500"));
    QCOMPARE(lines[11], QStringLiteral("rejected: 0"));
    QCOMPARE(lines[12], QStringLiteral("duplicates: 0"));
    const QStringList radius = lines[13].split(' ');
    QCOMPARE(radius.size(), 4);
    QCOMPARE(radius[0], QStringLiteral("radius:"));
    // The geometric mean of the semi-axes: 480 times the cube root of det(soft iron).
    const double semiAxes = 480.0 * std::cbrt(samplesets::typicalTruth(480.0).softIron.determinant());
    QVERIFY2(std::abs(radius[1].toDouble() / semiAxes - 1.0) < 0.002, qPrintable(lines[13]));
    QCOMPARE(radius[2], QStringLiteral("+-"));
    // The noise has a size of 0.005 * 480 = 2.4, and the range leaves room on both sides of it.
    QVERIFY(radius[3].toDouble() > 0.5 && radius[3].toDouble() < 5.0);  // 0.5 % noise of 480
    // The prefix accepts values from 0.2 up to just under 0.3.
    QVERIFY2(lines[14].startsWith("offset: 0.2") && lines[14].endsWith(" radii"), qPrintable(lines[14]));
}

void TestMagfit::badInput_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");  // what stderr must contain
    QTest::newRow("no file argument") << QStringList{} << "imu-magfit: no file given\nTry 'imu-magfit --help' for more information.";
    QTest::newRow("no such file") << QStringList{dir.filePath("missing.txt")}
                                  << "cannot open " + dir.filePath("missing.txt") + ": No such file or directory";
    const QString twoNumbers = writeText("two.txt", "x,y,z\n1,2,3\n4,5\n6,7,8\n9,10,11\n1,1,1\n");
    QTest::newRow("a line of two numbers") << QStringList{twoNumbers, "--json"}
                                           << twoNumbers + ": line 3: not three numbers: 4,5";
    const QString word = writeText("word.txt", "1 2 3\n4 5 6\n7 eight 9\n");
    QTest::newRow("a word") << QStringList{word} << word + ": line 3: not three numbers: 7 eight 9";
    // The comment line is not a sample, which leaves three, one short of the minimum.
    const QString three = writeText("three.txt", "# three\n1,2,3\n4,5,6\n7,8,9\n");
    QTest::newRow("3 samples") << QStringList{three, "--json"} << three + ": fewer than 4 samples";
    QTest::newRow("unknown option") << QStringList{three, "--yaml"} << "unknown option --yaml";
    QTest::newRow("--columns of two") << QStringList{three, "--columns", "a,b"}
                                      << "--columns needs three column names: A,B,C, not a,b";
    // The line is 1048576 bytes, far over the 4096 allowed, and the message quotes its first 80
    // characters only.
    const QString longLine = writeText("long.txt", "1,2,3\n" + QByteArray(1 << 20, '7') + "\n");
    QTest::newRow("a line of 1 MB, quoted short")
        << QStringList{longLine} << longLine + ": line 2: longer than 4096 bytes: " + QString(80, '7') + "...";
    // The quote is cut at 80 characters here too: "4 5 " takes 4 and 76 of the 300 letters follow.
    const QString wideWord = writeText("wide.txt", "1 2 3\n4 5 " + QByteArray(300, 'x') + "\n");
    QTest::newRow("a long bad line, quoted short")
        << QStringList{wideWord} << wideWord + ": line 2: not three numbers: 4 5 " + QString(76, 'x') + "...";
    QByteArray utf16;
    // Puts a NUL after each ASCII character, which is UTF-16 with the low byte first, matching the
    // mark FF FE written before it.
    for (char c : QByteArray("x,y,z\n1,2,3\n")) utf16 += QByteArray(1, c) + QByteArray(1, '\0');
    const QString wide = writeText("utf16.txt", QByteArray("\xff\xfe") + utf16);
    QTest::newRow("UTF-16") << QStringList{wide} << wide + ": line 1: not text (NUL bytes: binary data or UTF-16)";
    // The length is given because a QByteArray made from a bare literal would end at the NUL.
    const QString nul = writeText("nul.txt", QByteArray("1,2,3\n4,5,6\n7,\0,9\n", 19));
    QTest::newRow("a NUL byte") << QStringList{nul} << nul + ": line 3: not text";
    const QString sparse = dir.filePath("sparse.txt");
    {
        QFile f(sparse);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The cast comes before the shift because shifting a 32-bit int by 32 is undefined.
        QVERIFY(f.resize(qint64(1) << 32));  // 4 GiB of holes: read as NUL bytes, never into memory
    }
    QTest::newRow("a huge sparse file") << QStringList{sparse} << sparse + ": line 1: not text";
    const QString header = writeText("header.csv", "time,a,b,c,d\n1,2,3,4,5\n");
    QTest::newRow("a table without raw field columns")
        << QStringList{header} << header + ": no column mag_raw_x,mag_raw_y,mag_raw_z";
    // Columns a and b exist, so the message must name e alone.
    QTest::newRow("--columns not in the header") << QStringList{header, "--columns", "a,b,e"} << header + ": no column e";
}

void TestMagfit::badInput() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run r = magfit(args);
    // Status 2 sets unusable input or arguments apart from a poor fit, which is 1. Nothing may
    // reach stdout, even with --json.
    QCOMPARE(r.status, 2);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
}

// A recording of the program's own recorder with the raw field on: the raw
// columns are fitted, the rest of the row ignored, and the bias is the device's.
void TestMagfit::recording_withRawField_givesTheDeviceBias() {
    const QString csv = dir.filePath("with_raw.csv");
    // 0x0164 differs from the 0x0064 of the next test by the bit 0x0100, which adds the raw field
    // to the stream.
    QVERIFY(recordFromDevice(csv, 0x0164, 600));
    const Run r = magfit({csv, QStringLiteral("--json")});
    QCOMPARE(r.status, 0);
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    QVERIFY2(o["grade"].toString() != "Bad", r.out.constData());
    // A default configuration holds the same hard iron and radius as the simulated device, since
    // recordFromDevice leaves both alone.
    const imusim::SimConfig device;
    const QJsonArray bias = o["bias"].toArray();
    for (int k = 0; k < 3; ++k)
        QVERIFY2(std::abs(bias[k].toDouble() - device.hardIron[std::size_t(k)]) < 0.01 * device.fieldRadius,
                 r.out.constData());
    // At least 600 because the recorder may write more lines before it is stopped.
    QVERIFY(o["samples"].toInt() + o["rejected"].toInt() + o["duplicates"].toInt() >= 600);
}

void TestMagfit::recording_withoutRawField_saysHowToRecordIt() {
    const QString csv = dir.filePath("without_raw.csv");
    QVERIFY(recordFromDevice(csv, 0x0064, 100));
    const Run r = magfit({csv});
    QCOMPARE(r.status, 2);
    QVERIFY(r.out.isEmpty());
    // The whole of stderr is compared, so a recording without the raw field gets this one line and
    // not the general message about missing columns.
    QCOMPARE(QString::fromUtf8(r.err),
             QStringLiteral("imu-magfit: %1: the recording has no raw magnetic field: switch the raw field on in "
                            "Settings before recording\n")
                 .arg(csv));
}

// Each columns list holds one string, the single argument after --columns. An empty list means
// that the option is left out.
void TestMagfit::columns_pickAnyThree_data() {
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<int>("first");   // 0-based column of x
    QTest::addColumn<int>("skipped");  // rows with an empty chosen cell
    QTest::newRow("by name with unit") << QByteArray("t,bx [uT],by [uT],bz [uT],n\n") << QStringList{"bx [uT],by [uT],bz [uT]"} << 1 << 2;
    QTest::newRow("by bare name") << QByteArray("t,n,bx [uT],by [uT],bz [uT]\n") << QStringList{"bx,by,bz"} << 2 << 2;
    // The option counts columns from 1, so 2,3,4 matches a first of 1.
    QTest::newRow("by number, no header") << QByteArray() << QStringList{"2,3,4"} << 1 << 2;
    QTest::newRow("raw field columns by default")
        << QByteArray("time [s],mag_raw_x [raw],mag_raw_y [raw],mag_raw_z [raw]\n") << QStringList{} << 1 << 2;
}

// Any CSV: the columns named are fitted; rows where one is empty are skipped.
void TestMagfit::columns_pickAnyThree() {
    QFETCH(QByteArray, header);
    QFETCH(QStringList, columns);
    QFETCH(int, first);
    QFETCH(int, skipped);
    const samplesets::SampleSet s = samplesets::generate(samplesets::typicalTruth(480.0), 300, -1.0, 0.005, 12);
    QByteArray text = header;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // All five cells start as the row number and three are then overwritten, so picking a
        // wrong column would fit row numbers and change the result.
        QList<QByteArray> cells(5, QByteArray::number(int(i)));
        // Nine significant digits bring a float back exactly, which lets the two outputs be
        // compared byte for byte.
        for (int k = 0; k < 3; ++k) cells[first + k] = QByteArray::number(double(s[i][std::size_t(k)]), 'g', 9);
        text += cells.join(',') + '\n';
        // Adds two rows whose chosen cells are empty. For first = 1 the row is "7,,,,8", with
        // columns 1 to 3 empty; for first = 2 it is "7,8,,,", with 2 to 4 empty.
        if (i == 100 || i == 200) text += "7," + QByteArray(first == 1 ? ",,,8\n" : "8,,,\n");
    }
    const QString file = writeText(QString("table_%1.csv").arg(QTest::currentDataTag()).replace(' ', '_'), text);
    const Run table = magfit(columns.isEmpty() ? QStringList{file, "--json"}
                                               : QStringList{file, "--json", "--columns", columns[0]});
    const Run plain = magfit({write("plain.txt", s), "--json"});
    QCOMPARE(table.status, 0);
    // Skipped rows are reported on stderr while the status stays 0, so a note there does not mean
    // failure.
    QCOMPARE(QString::fromUtf8(table.err), QStringLiteral("imu-magfit: %1: skipped %2 rows without the chosen columns\n")
                                              .arg(file)
                                              .arg(skipped));
    QCOMPARE(table.out, plain.out);
}

// Decimal commas appear only with semicolons, since with a comma separator a row could not be
// split without doubt.
void TestMagfit::spreadsheetText_readAsThePlainFile_data() {
    QTest::addColumn<QByteArray>("bom");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<char>("separator");
    QTest::addColumn<bool>("decimalComma");
    QTest::newRow("byte-order mark before x,y,z") << QByteArray("\xEF\xBB\xBF") << QByteArray("x,y,z\n") << ',' << false;
    QTest::newRow("byte-order mark, no header") << QByteArray("\xEF\xBB\xBF") << QByteArray() << ',' << false;
    QTest::newRow("semicolons") << QByteArray() << QByteArray("x;y;z\n") << ';' << false;
    QTest::newRow("semicolons, decimal commas") << QByteArray() << QByteArray("x;y;z\n") << ';' << true;
    QTest::newRow("semicolons, a recording's header")
        << QByteArray("\xEF\xBB\xBF") << QByteArray("mag_raw_x [raw];mag_raw_y [raw];mag_raw_z [raw]\n") << ';' << true;
}

// What a spreadsheet saves: the same samples give the same result as the plain file.
void TestMagfit::spreadsheetText_readAsThePlainFile() {
    QFETCH(QByteArray, bom);
    QFETCH(QByteArray, header);
    QFETCH(char, separator);
    QFETCH(bool, decimalComma);
    const samplesets::SampleSet s = samplesets::generate(samplesets::typicalTruth(480.0), 300, -1.0, 0.005, 13);
    QByteArray text = bom + header;
    for (const auto& p : s) {
        QList<QByteArray> cells;
        for (float v : p) {
            QByteArray cell = QByteArray::number(double(v), 'g', 9);
            // Done cell by cell before joining, so 12.5 and -3.25 become "12,5;-3,25" and the
            // separator is untouched.
            if (decimalComma) cell.replace('.', ',');
            cells << cell;
        }
        text += cells.join(separator) + '\n';
    }
    const QString file = writeText(QString("sheet_%1.csv").arg(QTest::currentDataTag()).replace(' ', '_'), text);
    const Run sheet = magfit({file, "--json"});
    const Run plain = magfit({write("plain_sheet.txt", s), "--json"});
    // Neither the mark, the separator nor the header may cause a note about skipped rows.
    QVERIFY2(sheet.err.isEmpty(), sheet.err.constData());
    QCOMPARE(sheet.status, 0);
    QCOMPARE(sheet.out, plain.out);
}

void TestMagfit::specialFiles_refusedWithoutReading_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("directory") << dir.path();
    const QString fifo = dir.filePath("fifo");
    // mkfifo fails if the path exists, so this relies on the fresh temporary directory.
    QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QTest::newRow("FIFO without a writer") << fifo;  // opening it to read would wait forever
    // Reading it never reaches an end or a line break.
    QTest::newRow("/dev/zero") << QStringLiteral("/dev/zero");
}

void TestMagfit::specialFiles_refusedWithoutReading() {
    QFETCH(QString, path);
    // Should the program block on one of these paths after all, the 60 s limit in magfit() turns
    // that into status -1.
    const Run r = magfit({path});
    QCOMPARE(r.status, 2);
    QCOMPARE(QString::fromUtf8(r.err), QStringLiteral("imu-magfit: %1: not a regular file\n").arg(path));
}

void TestMagfit::version() {
    const Run r = magfit({QStringLiteral("--version")});
    QCOMPARE(r.status, 0);
    // The three literals are joined at compile time, so IMU_VERSION has to be defined as a quoted
    // string.
    QCOMPARE(r.out, QByteArray("imu-magfit " IMU_VERSION "\n"));
}

// Needs no display, but still gives the event loop that QTest::qWait runs while recording.
QTEST_GUILESS_MAIN(TestMagfit)
#include "test_magfit.moc"
