// imu-magfit run on generated sample files of every kind: its exit status, its
// JSON and its text output, and its messages on bad input.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <fstream>

#include "calibration/calibration_result.h"
#include "calibration/sample_file.h"
#include "tests/fit/sample_sets.h"

namespace {

struct Run {
    int status = -1;
    QByteArray out, err;
};

Run magfit(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(IMU_MAGFIT), args);
    Run r;
    if (!p.waitForFinished(60000)) return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

samplesets::SampleSet circle(int n) {
    const samplesets::Truth t = samplesets::typicalTruth(480.0);
    samplesets::SampleSet out;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        const Eigen::Vector3d p = t.raw(Eigen::Vector3d(std::cos(a), std::sin(a), 0.0));
        out.push_back({float(p[0]), float(p[1]), float(p[2])});
    }
    return out;
}

}  // namespace

class TestMagfit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fit_data();
    void fit();
    void textOutput_listsEveryItem();
    void badInput_data();
    void badInput();

private:
    QString write(const QString& name, const samplesets::SampleSet& s);
    QString writeText(const QString& name, const QByteArray& text);
    QTemporaryDir dir;
};

void TestMagfit::initTestCase() { QVERIFY(dir.isValid()); }

QString TestMagfit::write(const QString& name, const samplesets::SampleSet& s) {
    const QString path = dir.filePath(name);
    std::string error;
    if (!magcal::writeSampleFile(path.toStdString(), s, error)) qFatal("cannot write %s", qPrintable(path));
    return path;
}

QString TestMagfit::writeText(const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    std::ofstream(path.toStdString()) << text.toStdString();
    return path;
}

void TestMagfit::fit_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("grade");
    QTest::addColumn<bool>("reasonEmpty");
    QTest::addColumn<int>("rejected");  // -1: not checked

    const samplesets::Truth t = samplesets::typicalTruth(480.0);
    QTest::newRow("full sphere") << write("sphere.txt", samplesets::generate(t, 1000, -1.0, 0.005, 1)) << 0
                                 << "Good" << true << 0;
    QTest::newRow("full sphere, tesla") << write("tesla.txt", samplesets::generate(samplesets::typicalTruth(5e-5), 1000, -1.0, 0.005, 2))
                                        << 0 << "Good" << true << 0;
    QTest::newRow("hemisphere") << write("hemi.txt", samplesets::generate(t, 1000, 0.0, 0.005, 3)) << 0
                                << "Acceptable" << true << 0;
    samplesets::SampleSet spiked = samplesets::generate(t, 1000, -1.0, 0.005, 4);
    for (float& v : spiked[10]) v *= 100.f;
    for (float& v : spiked[500]) v *= 100.f;
    QTest::newRow("2 spikes in 1000") << write("spikes.txt", spiked) << 0 << "Good" << true << 2;
    samplesets::Truth skew = t;
    skew.softIron = Eigen::Vector3d(1.0, 0.5, 0.2).asDiagonal();
    QTest::newRow("skew 1:0.5:0.2") << write("skew.txt", samplesets::generate(skew, 1000, -1.0, 0.005, 5)) << 0
                                    << "Good" << true << -1;
    QTest::newRow("30 degree cap") << write("cap.txt", samplesets::generate(t, 300, std::cos(M_PI / 6), 0.005, 6))
                                   << 1 << "Bad" << false << -1;
    QTest::newRow("planar circle") << write("circle.txt", circle(300)) << 1 << "Bad" << false << -1;
    QTest::newRow("10 samples") << write("ten.txt", samplesets::generate(t, 10, -1.0, 0.005, 7)) << 1 << "Bad"
                                << false << 0;
    QTest::newRow("4 samples") << write("four.txt", samplesets::generate(t, 4, -1.0, 0.005, 8)) << 1 << "Bad"
                               << false << 0;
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
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString() + ": " + r.out));
    const QJsonObject o = doc.object();
    QStringList keys = o.keys();
    keys.sort();
    QCOMPARE(keys, (QStringList{"bias", "coverage", "grade", "matrix", "reason", "rejected", "samples", "spread"}));
    QCOMPARE(o["grade"].toString(), grade);
    QCOMPARE(o["reason"].toString().isEmpty(), reasonEmpty);
    QCOMPARE(o["bias"].toArray().size(), 3);
    QCOMPARE(o["matrix"].toArray().size(), 9);
    if (rejected >= 0) QCOMPARE(o["rejected"].toInt(), rejected);

    magcal::SampleSet samples;
    magcal::SampleFileError readError;
    QVERIFY(magcal::readSampleFile(file.toStdString(), samples, readError));
    const magcal::CalibrationResult want = magcal::calibrate(samples);
    QCOMPARE(o["samples"].toInt(), want.used);
    QCOMPARE(o["samples"].toInt() + o["rejected"].toInt(), int(samples.size()));
    QCOMPARE(o["reason"].toString(), QString::fromLatin1(magcal::reasonText(want.reason)));
    QCOMPARE(float(o["coverage"].toDouble()), want.coverage.fraction);
    if (std::isfinite(want.spread)) QCOMPARE(float(o["spread"].toDouble()), want.spread);
    for (int i = 0; i < 3; ++i)
        if (std::isfinite(want.bias[i])) QCOMPARE(float(o["bias"].toArray()[i].toDouble()), want.bias[i]);
    for (int i = 0; i < 9; ++i)
        if (std::isfinite(want.U(i / 3, i % 3)))
            QCOMPARE(float(o["matrix"].toArray()[i].toDouble()), want.U(i / 3, i % 3));
    if (status == 0) {
        // U row by row: upper triangular.
        QCOMPARE(o["matrix"].toArray()[3].toDouble(), 0.0);
        QCOMPARE(o["matrix"].toArray()[6].toDouble(), 0.0);
        QCOMPARE(o["matrix"].toArray()[7].toDouble(), 0.0);
    }
}

void TestMagfit::textOutput_listsEveryItem() {
    const QString file = write("text.txt", samplesets::generate(samplesets::typicalTruth(480.0), 500, -1.0, 0.005, 9));
    const Run r = magfit({file});
    QCOMPARE(r.status, 0);
    const QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 11);
    QVERIFY(lines[0].startsWith("bias: "));
    QCOMPARE(lines[0].split(' ').size(), 4);
    QCOMPARE(lines[1], QStringLiteral("matrix:"));
    for (int row = 0; row < 3; ++row) QCOMPARE(lines[2 + row].trimmed().split(' ').size(), 3);
    QCOMPARE(lines[5], QStringLiteral("grade: Good"));
    QCOMPARE(lines[6], QStringLiteral("reason: "));
    QVERIFY(lines[7].startsWith("coverage: "));
    QVERIFY(lines[8].startsWith("spread: "));
    QCOMPARE(lines[9], QStringLiteral("samples: 500"));
    QCOMPARE(lines[10], QStringLiteral("rejected: 0"));
}

void TestMagfit::badInput_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");  // what stderr must contain
    QTest::newRow("no file argument") << QStringList{} << "usage: imu-magfit FILE [--json]";
    QTest::newRow("no such file") << QStringList{dir.filePath("missing.txt")}
                                  << "cannot open " + dir.filePath("missing.txt") + ": No such file or directory";
    const QString twoNumbers = writeText("two.txt", "x,y,z\n1,2,3\n4,5\n6,7,8\n9,10,11\n1,1,1\n");
    QTest::newRow("a line of two numbers") << QStringList{twoNumbers, "--json"}
                                           << twoNumbers + ": line 3: not three numbers: 4,5";
    const QString word = writeText("word.txt", "1 2 3\n4 5 6\n7 eight 9\n");
    QTest::newRow("a word") << QStringList{word} << word + ": line 3: not three numbers: 7 eight 9";
    const QString three = writeText("three.txt", "# three\n1,2,3\n4,5,6\n7,8,9\n");
    QTest::newRow("3 samples") << QStringList{three, "--json"} << three + ": fewer than 4 samples";
    QTest::newRow("unknown option") << QStringList{three, "--yaml"} << "unknown option --yaml";
}

void TestMagfit::badInput() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run r = magfit(args);
    QCOMPARE(r.status, 2);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
}

QTEST_GUILESS_MAIN(TestMagfit)
#include "test_magfit.moc"
