// The calibration dialog's grade against the simulated device: coverage and the
// reason beside a Bad grade, Apply only for what is shown and not Bad, and the
// sample files (Export, then Import gives the same result).

#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <fstream>
#include <random>

#include "calibration/sample_file.h"
#include "calibration/residual_strip.h"
#include "calibration_rig.h"
#include "testsupport/sample_sets.h"

using namespace caltest;

namespace {

QString label(QWidget& dlg, const char* name) { return child<QLabel>(dlg, name)->text(); }

bool applyEnabled(QWidget& dlg) { return child<QPushButton>(dlg, "push_apply_calib")->isEnabled(); }

}  // namespace

// Qt Test runs the private slots in order of declaration and calls a slot ending in _data first,
// to fill the table for the test of the same name. Each test builds its own dialog, so none
// depends on what an earlier one left behind.
class TestCalibrationGrade : public QObject {
    Q_OBJECT
private slots:
    void narrowArc_gradesBadForCoverage_applyDisabled();
    void liveFit_isWhatApplySends();
    void exportThenImport_givesTheSameResult();
    void importBadFile_saysWhereAndKeepsSamples_data();
    void importBadFile_saysWhereAndKeepsSamples();
    void importRecording_takesTheRawFieldColumns();
    void importCancelled_keepsTheSamples();
    void hint_neverEnoughBesideBad_data();
    void hint_neverEnoughBesideBad();
    void spikes_markedOnTheViewTheStripAndTheGrade();
    void largeOffset_warns();
};

// The device turned through 40 degrees about one axis only: a fit that looks
// perfect on its own samples, but covers a sliver of the sphere.
void TestCalibrationGrade::narrowArc_gradesBadForCoverage_applyDisabled() {
    Rig rig;
    QVERIFY(rig.open());
    MagnetoCalibrationDialog dlg(rig.session(), nullptr, PREV_MASK);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.stopSampleTimer();
    click(dlg, "push_start_calib");
    QVERIFY(!applyEnabled(dlg));
    for (int k = 0; k < 60; ++k) {
        imusim::Pose p;
        p.yaw = 20.0 * std::sin(0.25 * k);
        QVERIFY(sampleInPose(dlg, rig, p));
    }
    click(dlg, "push_stop_calib");

    const magcal::CalibrationResult* r = dlg.currentResult();
    QVERIFY(r);
    qInfo("arc: %zu samples, coverage %.2f, spread %.2e", dlg.collectedSamples().size(),
          double(r->coverage.fraction), double(r->spread));
    // An arc pins down no centre: its coverage is low or unknown, never made up
    // from a wrong centre, and the reason says what to do.
    const QString grade = field(dlg, "qualityLineEdit");
    QVERIFY2(grade.startsWith("Bad (") && grade.contains(": turn the device"), qPrintable(grade));
    QVERIFY(!r->coverage.known || r->coverage.fraction < magcal::ACCEPTABLE_COVERAGE);
    if (r->coverage.known) {
        QCOMPARE(grade, QStringLiteral("Bad (the samples cover only %1 % of directions: turn the device about every axis)")
                            .arg(qRound(r->coverage.fraction * 100)));
        QVERIFY(label(dlg, "label_coverage").startsWith(
            QStringLiteral("Coverage: %1 % of directions after ").arg(qRound(r->coverage.fraction * 100))));
        QVERIFY2(label(dlg, "label_coverage_hint").startsWith("Largest gap around "),
                 qPrintable(label(dlg, "label_coverage_hint")));
    } else {
        QCOMPARE(label(dlg, "label_coverage"), QStringLiteral("Coverage: unknown: the samples do not pin down a centre yet"));
        QCOMPARE(label(dlg, "label_coverage_hint"), QStringLiteral("Turn the device slowly about every axis."));
    }
    QVERIFY(logLines(dlg).last().endsWith(", " + grade));
    QVERIFY(!applyEnabled(dlg));
    rig.sim.clearReceived();
    QMetaObject::invokeMethod(&dlg, "applyCalibration");
    QVERIFY(calibrationWrites(rig.sim).empty());
    QCOMPARE(logLines(dlg).last(), QStringLiteral("A result graded Bad is not applied."));
}

// While collecting, the fields show the live fit, and Apply (once the fit may be
// applied) sends exactly the values on show.
void TestCalibrationGrade::liveFit_isWhatApplySends() {
    Rig rig(config(1.0));
    QVERIFY(rig.open());
    rig.sim.setRecordedSamples(modelSamples(rig.sim, 150));
    MagnetoCalibrationDialog dlg(rig.session(), nullptr, PREV_MASK);
    dlg.show();
    click(dlg, "pushButton");
    QVERIFY(rig.settle());
    QCOMPARE(field(dlg, "qualityLineEdit"), QStringLiteral("Good"));
    const QString loadedBias = field(dlg, "biasXLineEdit");

    // A new collection clears the earlier result at once.
    dlg.stopSampleTimer();
    click(dlg, "push_start_calib");
    QVERIFY(field(dlg, "biasXLineEdit").isEmpty());
    QVERIFY(field(dlg, "qualityLineEdit").isEmpty());
    QVERIFY(!applyEnabled(dlg));
    int k = 0;
    while (dlg.collectedSamples().size() <= 20) QVERIFY(sampleInPose(dlg, rig, spreadPose(k++)));
    QVERIFY(!field(dlg, "biasXLineEdit").isEmpty());
    QVERIFY(field(dlg, "qualityLineEdit").startsWith("Bad (too few samples"));
    QVERIFY(!applyEnabled(dlg));
    while (!applyEnabled(dlg) && k < 450) QVERIFY(sampleInPose(dlg, rig, spreadPose(k++)));
    QVERIFY(applyEnabled(dlg));
    QVERIFY(dlg.isCollecting());

    rig.sim.clearReceived();
    click(dlg, "push_apply_calib");
    QVERIFY(rig.settle());
    const QStringList shownBias{field(dlg, "biasXLineEdit"), field(dlg, "biasYLineEdit"), field(dlg, "biasZLineEdit")};
    const QStringList shownScale{field(dlg, "scaleXLineEdit"), field(dlg, "scaleYLineEdit"),
                                 field(dlg, "scaleZLineEdit")};
    const auto writes = calibrationWrites(rig.sim);
    QCOMPARE(writes.size(), std::size_t(1));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(QString::number(writes[0][i], 'g', 6), shownBias[i]);  // the offset as sent
        QCOMPARE(QString::number(1.f / writes[0][3 + 4 * i], 'g', 6), shownScale[i]);  // 1 / U(i, i)
    }
    QVERIFY(shownBias[0] != loadedBias || dlg.collectedSamples().size() != 150);
    const magcal::CalibrationResult* r = dlg.currentResult();
    QVERIFY(r && r->applicable());
    for (int i = 0; i < 9; ++i) QCOMPARE(writes[0][3 + i], r->U.data()[i]);
}

void TestCalibrationGrade::exportThenImport_givesTheSameResult() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("recording.txt");
    Rig rig;
    QVERIFY(rig.open());
    const auto recorded = modelSamples(rig.sim, 120, 2.0);
    rig.sim.setRecordedSamples(recorded);

    MagnetoCalibrationDialog first(rig.session(), nullptr, PREV_MASK);
    first.show();
    click(first, "pushButton");
    QVERIFY(rig.settle());
    QCOMPARE(first.collectedSamples(), recorded);
    // What the buttons do once their file dialog has given a path.
    QVERIFY(first.exportSamplesTo(path));
    QCOMPARE(logLines(first).last(), QStringLiteral("Exported 120 samples to %1").arg(path));
    magcal::SampleSet onDisk;
    magcal::SampleFileError error;
    // The file is read back without the dialog, which checks the writer alone. The comment lines
    // at its top must be skipped for the samples to match.
    QVERIFY(magcal::readSampleFile(path.toStdString(), onDisk, error));
    QCOMPARE(onDisk, recorded);
    // The result goes along as comments: the bias and every term of the matrix sent.
    {
        std::ifstream in(path.toStdString());
        std::string title, bias, matrix;
        std::getline(in, title);
        std::getline(in, bias);
        std::getline(in, matrix);
        const magcal::CalibrationResult* r = first.currentResult();
        QVERIFY(r);
        QVERIFY(QString::fromStdString(bias).startsWith("# bias: "));
        // The prefix "# bias: " is 8 characters long, so the three numbers start at index 8.
        const QStringList b = QString::fromStdString(bias).mid(8).split(' ');
        QCOMPARE(b.size(), 3);
        for (int i = 0; i < 3; ++i) QCOMPARE(b[i].toFloat(), r->bias[i]);
        QVERIFY(QString::fromStdString(matrix).startsWith("# matrix (row by row"));
        // The numbers follow the last colon. Skipping empty parts drops the piece made by the
        // space after it, which would otherwise count as a tenth term.
        const QStringList terms = QString::fromStdString(matrix).split(':').last().split(' ', Qt::SkipEmptyParts);
        QCOMPARE(terms.size(), 9);
        // Row and column come from i, so term 5 is U(1, 2). This checks the written row order
        // whatever the storage order of U.
        for (int i = 0; i < 9; ++i) QCOMPARE(terms[i].toFloat(), r->U(i / 3, i % 3));
    }

    // No session is given: importing and fitting must work without a device.
    MagnetoCalibrationDialog second(nullptr, nullptr, PREV_MASK);
    second.show();
    QVERIFY(second.importSamplesFrom(path));
    // The import returns before the file is read, and the button stays off until the result is in.
    QVERIFY(!child<QPushButton>(second, "push_import_samples")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!second.isImporting(), 30000);
    QVERIFY(child<QPushButton>(second, "push_import_samples")->isEnabled());
    QCOMPARE(second.collectedSamples(), recorded);
    const QStringList lines = logLines(second);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("Imported 120 samples from %1").arg(path));
    QCOMPARE(lines[1], QStringLiteral("Calibration stopped."));
    // The first dialog's last line is about the export, so its fit line is the one before it. Both
    // dialogs must report the same fit in the same words.
    QCOMPARE(lines[2], logLines(first).value(logLines(first).size() - 2));
    QCOMPARE(second.fittedBias(), first.fittedBias());
    QCOMPARE(second.correctionMatrix(), first.correctionMatrix());
    for (const char* f : {"biasXLineEdit", "biasYLineEdit", "biasZLineEdit", "scaleXLineEdit", "scaleYLineEdit",
                          "scaleZLineEdit", "avgNormLineEdit", "stdDevLineEdit", "samplesLineEdit", "qualityLineEdit"})
        QCOMPARE(field(second, f), field(first, f));
    QCOMPARE(field(second, "qualityLineEdit"), QStringLiteral("Good"));
    QCOMPARE(label(second, "label_coverage"), label(first, "label_coverage"));
    // The "after ..." part belongs to a live collection, as in the narrow arc test; imported
    // samples have no such part.
    QVERIFY(!label(second, "label_coverage").contains("after"));
    QCOMPARE(label(second, "label_fit_details"), label(first, "label_fit_details"));
    QCOMPARE(shown(second).size(), std::size_t(120));
    QVERIFY(applyEnabled(second));
}

// Each row gives the bytes of the file, what to create at the path, and the exact log line
// expected.
void TestCalibrationGrade::importBadFile_saysWhereAndKeepsSamples_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("kind");     // "file", "none", "fifo", "directory"
    QTest::addColumn<QString>("message");  // %1: the path
    QTest::newRow("two numbers on line 3")
        << QByteArray("x,y,z\n1,2,3\n4,5\n") << "file" << "%1: line 3 is not three numbers: 4,5";
    // Every line here is valid, so the message names the file as a whole and no line.
    QTest::newRow("three samples") << QByteArray("1 2 3\n4 5 6\n7 8 9\n") << "file" << "%1: fewer than 4 samples";
    QTest::newRow("no file") << QByteArray() << "none" << "Cannot read %1: No such file or directory";
    QTest::newRow("a FIFO") << QByteArray() << "fifo" << "%1 is not a regular file: choose a file of samples.";
    QTest::newRow("a directory") << QByteArray() << "directory" << "%1 is not a regular file: choose a file of samples.";
    // The line holds 1048576 digits. The message quotes only the first 80 of them, so a huge line
    // does not flood the log.
    QTest::newRow("a line of 1 MB") << "1,2,3\n" + QByteArray(1 << 20, '5') + "\n" << "file"
                                    << "%1: line 2 is longer than 4096 bytes: " + QString(80, '5') + "...";
    // The length is given because the text holds NUL bytes, at which a plain C string would end: 6
    // bytes for the first line, 3 NULs and a line break make 10.
    QTest::newRow("NUL bytes") << QByteArray("1,2,3\n\0\0\0\n", 10) << "file"
                               << "%1: line 2 is not text (NUL bytes): the file is binary or UTF-16; save it as UTF-8 text.";
    QByteArray utf16("\xff\xfe");
    for (char c : QByteArray("1,2,3\n")) utf16 += QByteArray(1, c) + QByteArray(1, '\0');
    QTest::newRow("UTF-16") << utf16 << "file"
                            << "%1: line 1 is not text (NUL bytes): the file is binary or UTF-16; save it as UTF-8 text.";
    // The raw columns are in the header but empty in every row. This must get its own message, not
    // the one about too few samples.
    QTest::newRow("a recording without the raw field")
        << QByteArray("time [s],mag_x [1],mag_raw_x [raw],mag_raw_y [raw],mag_raw_z [raw]\n0.01,1,,,\n0.02,1,,,\n")
        << "file"
        << "%1: the recording has no raw magnetic field: switch the raw field on in Settings before recording";
}

// The reader runs on its own thread, so a FIFO without a writer would hang only
// that thread, and the dialog's end would wait for it: it is refused unopened.
void TestCalibrationGrade::importBadFile_saysWhereAndKeepsSamples() {
    QFETCH(QByteArray, text);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // For the kind "none" nothing is created at this path.
    QString path = dir.filePath("bad.txt");
    if (kind == "file") {
        // Binary mode and an explicit size put the bytes on disk unchanged, NULs included.
        std::ofstream out(path.toStdString(), std::ios::binary);
        out.write(text.constData(), text.size());
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    } else if (kind == "directory") {
        path = dir.path();
    }
    MagnetoCalibrationDialog dlg(nullptr, nullptr, PREV_MASK);
    // True means only that the import has started. What is wrong with the file shows up later, in
    // the log.
    QVERIFY(dlg.importSamplesFrom(path));
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isImporting(), 30000);
    QCOMPARE(logLines(dlg), QStringList{message.arg(path)});
    // Good lines before the bad one, such as "1,2,3", must not be taken over either.
    QVERIFY(dlg.collectedSamples().empty());
    QVERIFY(dlg.currentResult() == nullptr);
}

// A recording of the program's own: the raw field columns, rows without them skipped.
void TestCalibrationGrade::importRecording_takesTheRawFieldColumns() {
    QTemporaryDir dir;
    const QString path = dir.filePath("recording.csv");
    Rig rig;
    // The rig is never opened here; its simulator only supplies the model for the samples.
    const auto samples = modelSamples(rig.sim, 120, 2.0);
    {
        std::ofstream out(path.toStdString());
        out << "time [s],mag_x [1],mag_y [1],mag_z [1],mag_raw_x [raw],mag_raw_y [raw],mag_raw_z [raw]\n";
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // The constant 0.1, 0.2, 0.3 in the other magnetic columns would show at once if the
            // reader took the wrong ones.
            out << i * 0.01 << ",0.1,0.2,0.3," << samples[i][0] << ',' << samples[i][1] << ',' << samples[i][2] << '\n';
            // Adds a row with empty raw fields after samples 0, 40 and 80, which gives the 3
            // skipped rows in the message.
            if (i % 40 == 0) out << i * 0.01 + 0.005 << ",0.1,0.2,0.3,,,\n";
        }
    }
    MagnetoCalibrationDialog dlg(nullptr, nullptr, PREV_MASK);
    QVERIFY(dlg.importSamplesFrom(path));
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isImporting(), 30000);
    QCOMPARE(logLines(dlg).value(0),
             QStringLiteral("Imported 120 samples from %1 (3 rows without the raw field skipped)").arg(path));
    QCOMPARE(dlg.collectedSamples().size(), samples.size());
    // The stream writes six significant digits, so 123.4567 is stored as 123.457. For values below
    // 1000 the error stays within 0.0005, under the tolerance.
    for (std::size_t i = 0; i < samples.size(); ++i)
        for (int k = 0; k < 3; ++k) QVERIFY(std::abs(dlg.collectedSamples()[i][k] - samples[i][k]) < 1e-3f);
    QVERIFY(dlg.currentResult() && dlg.currentResult()->applicable());
}

// Cancel: the line goes, the samples stay as they were, and the log says so.
void TestCalibrationGrade::importCancelled_keepsTheSamples() {
    QTemporaryDir dir;
    const QString path = dir.filePath("large.txt");
    {
        std::ofstream out(path.toStdString());
        // The file is this long so that reading is still going on when Cancel is clicked. The
        // three periods differ, so the points do not fall on one line.
        for (int i = 0; i < 400000; ++i) out << 100 + i % 97 << ' ' << -40 + i % 89 << ' ' << 30 + i % 83 << '\n';
    }
    MagnetoCalibrationDialog dlg(nullptr, nullptr, PREV_MASK);
    dlg.show();
    QVERIFY(dlg.importSamplesFrom(path));
    QVERIFY(child<QWidget>(dlg, "import_line")->isVisible());
    QCOMPARE(child<QLabel>(dlg, "label_import")->text(), QStringLiteral("Reading %1 ...").arg(path));
    QVERIFY(!dlg.importSamplesFrom(path));  // one at a time
    click(dlg, "push_import_cancel");
    // Checked with no wait in between: cancelling takes effect within the click, without waiting
    // for the reader.
    QVERIFY(!dlg.isImporting());
    QVERIFY(!child<QWidget>(dlg, "import_line")->isVisible());
    // The wait runs the event loop, so a late result would be delivered now and would show in the
    // log or the samples.
    QTest::qWait(200);  // a result still on its way is dropped
    QCOMPARE(logLines(dlg), QStringList{QStringLiteral("Import of %1 cancelled.").arg(path)});
    QVERIFY(dlg.collectedSamples().empty());
    QVERIFY(child<QPushButton>(dlg, "push_import_samples")->isEnabled());
}

void TestCalibrationGrade::hint_neverEnoughBesideBad_data() {
    QTest::addColumn<magcal::SampleSet>("samples");
    QTest::addColumn<QString>("grade");  // start of the grade field
    QTest::addColumn<QString>("hint");   // start of the hint
    const samplesets::Truth t = samplesets::typicalTruth(480.0);
    QTest::newRow("whole sphere") << samplesets::generate(t, 500, -1.0, 0.005, 1) << "Good"
                                  << "Enough directions for a good calibration.";
    QTest::newRow("whole sphere, 10 % noise")
        << samplesets::generate(t, 500, -1.0, 0.10, 2)
        << "Bad (corrected magnitudes spread by 8 % or more: keep magnets and metal away and turn slowly)"
        << "Turn the device slowly about every axis.";
    // No fit stands on a cap: no coverage is made up from a wrong centre.
    QTest::newRow("30 degree cap") << samplesets::generate(t, 300, std::cos(M_PI / 6), 0.005, 3) << "Bad ("
                                   << "Turn the device slowly about every axis.";
    // A device lying still: noise about one reading.
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 2.0);
    magcal::SampleSet still;
    for (int i = 0; i < 300; ++i)
        still.push_back({float(200 + noise(rng)), float(-50 + noise(rng)), float(-300 + noise(rng))});
    QTest::newRow("lying still") << still << "Bad (" << "Turn the device slowly about every axis.";
}

// The hint beside a Bad grade never says the directions are enough as if all
// were well; every Bad names something to do.
void TestCalibrationGrade::hint_neverEnoughBesideBad() {
    QFETCH(magcal::SampleSet, samples);
    QFETCH(QString, grade);
    QFETCH(QString, hint);
    QTemporaryDir dir;
    const QString path = dir.filePath("samples.txt");
    std::string error;
    QVERIFY(magcal::writeSampleFile(path.toStdString(), samples, error));
    MagnetoCalibrationDialog dlg(nullptr, nullptr, PREV_MASK);
    QVERIFY(dlg.importSamplesFrom(path));
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isImporting(), 30000);
    QVERIFY2(field(dlg, "qualityLineEdit").startsWith(grade), qPrintable(field(dlg, "qualityLineEdit")));
    QVERIFY2(label(dlg, "label_coverage_hint").startsWith(hint), qPrintable(label(dlg, "label_coverage_hint")));
    // Coverage is counted only about a fit that stands.
    if (!grade.startsWith("Good"))
        QCOMPARE(label(dlg, "label_coverage"), QStringLiteral("Coverage: unknown: the samples do not pin down a centre yet"));
}

// Five spikes among good samples: rejected, drawn as such on the sphere, in the
// strip's rejected count at its outer edge, and counted in the grade.
void TestCalibrationGrade::spikes_markedOnTheViewTheStripAndTheGrade() {
    QTemporaryDir dir;
    const QString path = dir.filePath("spiked.txt");
    Rig rig;
    auto samples = modelSamples(rig.sim, 300, 1.0);
    // Replaces samples 40, 90, 140, 190 and 240, so the total stays 300. The z values differ, from
    // 30 to 430, so the spikes are five separate points.
    for (int k = 0; k < 5; ++k) samples[std::size_t(40 + 50 * k)] = {120.f + 1440.f, -45.f, 30.f + 100.f * k};
    std::string error;
    QVERIFY(magcal::writeSampleFile(path.toStdString(), samples, error));
    MagnetoCalibrationDialog dlg(nullptr, nullptr, PREV_MASK);
    dlg.show();
    QVERIFY(dlg.importSamplesFrom(path));
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isImporting(), 30000);
    QCOMPARE(field(dlg, "qualityLineEdit"), QStringLiteral("Good, 5 rejected"));
    const auto* view = child<MagnetoGLWidget>(dlg, "openGLSphere");
    QCOMPARE(view->rejectedSamples().size(), std::size_t(5));
    // Spikes are drawn no farther out than 1.5, however far off they are, so they stay in view.
    // The small extra allows for float rounding.
    for (const QVector3D& p : view->rejectedSamples()) QVERIFY(p.length() <= 1.5f + 1e-4f);
    const auto* strip = child<ResidualStrip>(dlg, "residualStrip");
    int kept = 0, rejected = 0;
    for (int n : strip->keptCounts()) kept += n;
    for (int n : strip->rejectedCounts()) rejected += n;
    // With the 5 rejected this makes 300: each sample is counted once, in one of the two lists.
    QCOMPARE(kept, 295);
    QCOMPARE(rejected, 5);
    QCOMPARE(strip->rejectedCounts().back(), 5);  // beyond +10 %
    QCOMPARE(strip->keptCounts()[ResidualStrip::BINS / 2] > 200, true);  // the good ones at 0
    // A few rejected samples alone must not bring up the warning about the offset.
    QVERIFY(child<QLabel>(dlg, "label_warning")->isHidden());
}

// A magnet beside the sensor: the fit may hold, but the dialog says so.
void TestCalibrationGrade::largeOffset_warns() {
    QTemporaryDir dir;
    const QString path = dir.filePath("offset.txt");
    samplesets::Truth far = samplesets::typicalTruth(480.0);
    // The offset is 5 times 480, yet the warning says 4.9. It divides by the fitted radius, which
    // the soft iron makes slightly larger, about 490.
    far.hardIron = Eigen::Vector3d(2400.0, 0.0, 0.0);
    std::string error;
    QVERIFY(magcal::writeSampleFile(path.toStdString(), samplesets::generate(far, 300, -1.0, 0.005, 4), error));
    MagnetoCalibrationDialog dlg(nullptr, nullptr, PREV_MASK);
    dlg.show();
    QVERIFY(dlg.importSamplesFrom(path));
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isImporting(), 30000);
    const QLabel* warning = child<QLabel>(dlg, "label_warning");
    // A widget counts as visible only when its window is shown, hence the show() above.
    QVERIFY(warning->isVisible());
    QVERIFY2(warning->text().startsWith("The offset is 4.9 times the field radius"), qPrintable(warning->text()));
    // Raw units: 480 times the cube root of det(soft iron), with the spread of 0.5 % noise.
    const QStringList radius = field(dlg, "radiusLineEdit").split(' ');
    QCOMPARE(radius.size(), 3);
    QCOMPARE(radius[1], QStringLiteral("±"));
    // Soft iron turns the sphere into an ellipsoid whose volume is larger by the determinant. The
    // cube root gives the radius of a sphere of equal volume, which the fit must meet within 0.2
    // %.
    QVERIFY(std::abs(radius[0].toDouble() / (480.0 * std::cbrt(far.softIron.determinant())) - 1.0) < 0.002);
    // Noise of 0.5 % on a radius near 490 is about 2.4 raw units; the limits are half and twice
    // that.
    QVERIFY(radius[2].toDouble() > 1.2 && radius[2].toDouble() < 4.8);
}

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(TestCalibrationGrade)
#include "test_calibration_grade.moc"
