// The calibration dialog against a simulated device through the real driver:
// its form, collection with the live refit, stop, apply, save, and the grades.

#include <QLayout>
#include <QStyle>
#include <QTranslator>
#include <QGroupBox>
#include <QLabel>
#include <QOpenGLWidget>
#include <QtTest>

#include <cmath>
#include <limits>

#include "calibration/residual_strip.h"
#include "calibration_rig.h"
#include "tools/imu-sim/sim_model.h"

using namespace caltest;

// Runs MagnetoCalibrationDialog through its visible controls and checks what the user sees, what
// the device receives and what it then does with it. The form, grade, language and font tests
// build the dialog with null pointers; the collection, apply and save tests put a Rig behind it,
// whose simulated device is read back through rig.sim. Samples come from the stream or from the
// device's recording, a fit of them fills the fields and enables Apply, and a successful Apply
// enables Save, so those tests have to click in that order. After a click that talks to the
// device, rig.settle() must come before the log or the device's state is compared. Each test
// builds its own dialog and rig, while translators and the application font are shared by the
// whole process and are put back at the end of the tests that change them.
class TestCalibrationDialog : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs these slots as tests. One ending in _data is not a test itself: it fills the
    // table for the slot of the same name, which then runs once per row.
    void form_data();
    void form();
    void qualityLabel_data();
    void qualityLabel();
    void qualityFields_onEllipsoidAndEmpty();
    void languageChange_reappliesTextsKeepsLog();
    void residualStrip_endsFollowTheLanguage_data();
    void residualStrip_endsFollowTheLanguage();
    void collectStopApplySave_endToEnd();
    void stopWithFewSamples_fitsButViewStaysEmpty();
    void applyBeforeFit_disabledAndSendsNothing();
    void applyRefused_logsAndDisablesSave();
    void saveFailed_logs();
    void buttons_noTextClippedAt12pt_data();
    void buttons_noTextClippedAt12pt();
    void legend_readableOnTheView();
};

// One row per widget of the form, found by object name. What the text column means depends on the
// class: a title, a label or a caption, but for a QLineEdit the marker "read-only". For the other
// classes it is empty and not looked at.
void TestCalibrationDialog::form_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("geometry");  // null: placed by a layout
    QTest::addColumn<QString>("text");

    const QRect byLayout;
    QTest::newRow("MagnetoCenterWidget") << "MagnetoCenterWidget" << "QWidget" << byLayout << "";
    QTest::newRow("calibparamBox") << "calibparamBox" << "QGroupBox" << byLayout << "Calibration Parameters";
    QTest::newRow("resultsBox") << "resultsBox" << "QGroupBox" << byLayout << "Results Panel";
    QTest::newRow("infoBox") << "infoBox" << "QGroupBox" << byLayout << "INFO";
    QTest::newRow("plainTextEdit") << "plainTextEdit" << "QPlainTextEdit" << byLayout << "";
    QTest::newRow("sphereBox") << "sphereBox" << "QGroupBox" << byLayout << "&Magnetic Field (Sphere 3D scatter plot)";
    QTest::newRow("openGLSphere") << "openGLSphere" << "MagnetoGLWidget" << byLayout << "";
    QTest::newRow("residualStrip") << "residualStrip" << "ResidualStrip" << byLayout << "";
    // Pairs of object name and text. The last one states the sign convention that the end-to-end
    // test relies on: the bias is added, so a centre at raw 120 is shown and sent as -120, and 120
    // + (-120) gives 0.
    const char* labels[][2] = {{"biasXLabel", "BiasX"},     {"biasYLabel", "BiasY"},   {"biasZLabel", "BiasZ"},
                               {"scaleXLabel", "ScaleX"},   {"scaleYLabel", "ScaleY"}, {"scaleZLabel", "ScaleZ"},
                               {"avgNormLabel", "AvgNorm"}, {"stdDevLabel", "StdDev"}, {"samplesLabel", "Samples"},
                               {"qualityLabel", "Quality"}, {"radiusLabel", "Field radius"},
                               {"biasUncertaintyLabel", "Bias uncertainty"},
                               {"matrixLabel", "Sent as shown: corrected = M · (raw + bias), M:"}};
    for (const auto& l : labels) QTest::newRow(l[0]) << l[0] << "QLabel" << byLayout << l[1];
    // The dialog writes every value; none is typed over.
    for (const char* e : {"biasXLineEdit", "biasYLineEdit", "biasZLineEdit", "scaleXLineEdit", "scaleYLineEdit",
                          "scaleZLineEdit", "avgNormLineEdit", "stdDevLineEdit", "samplesLineEdit",
                          "qualityLineEdit", "radiusLineEdit", "biasUncertaintyLineEdit", "matrix00LineEdit", "matrix01LineEdit", "matrix02LineEdit",
                          "matrix10LineEdit", "matrix11LineEdit", "matrix12LineEdit", "matrix20LineEdit",
                          "matrix21LineEdit", "matrix22LineEdit"})
        QTest::newRow(e) << e << "QLineEdit" << byLayout << "read-only";
    const char* buttons[][2] = {{"push_start_calib", "&Start Calibration"}, {"push_stop_calib", "S&top Calibration"},
                                {"pushButton", "&Load Calibration"},       {"push_apply_calib", "&Apply Calibration"},
                                {"push_save_device", "Save to &Device"},   {"push_export_samples", "E&xport Samples…"},
                                {"push_import_samples", "&Import Samples…"}, {"push_close", "&Close"}};
    for (const auto& b : buttons) QTest::newRow(b[0]) << b[0] << "QPushButton" << byLayout << b[1];
}

// Builds a new dialog for every row, so each widget is seen in its initial state: no fit, no
// values, and the two buttons that depend on earlier steps switched off. The casts pick the checks
// that suit the widget's class; a widget that matches none is only checked for existence and
// class.
void TestCalibrationDialog::form() {
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    MagnetoCalibrationDialog dlg(nullptr, nullptr, PREV_MASK);
    QCOMPARE(dlg.objectName(), QStringLiteral("MagnetoCalibrationDialog"));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Magnetometer Calibration"));
    // The line below the form where device work is shown.
    QVERIFY(dlg.findChild<QWidget*>(QStringLiteral("device_work_panel")));

    QWidget* w = dlg.findChild<QWidget*>(name);
    QVERIFY(w);
    // Compares by meta-object name, so the table can name a class as a string. A subclass of the
    // named class passes as well.
    QVERIFY(w->inherits(className.toLatin1().constData()));
    // A default QRect is null, which marks widgets whose position is up to the layout; comparing
    // those would tie the test to font and style.
    if (!geometry.isNull()) QCOMPARE(w->geometry(), geometry);
    if (auto* box = qobject_cast<QGroupBox*>(w)) QCOMPARE(box->title(), text);
    if (auto* label = qobject_cast<QLabel*>(w)) QCOMPARE(label->text(), text);
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        QCOMPARE(button->text(), text);
        // Save follows an Apply, and Apply a fit.
        QCOMPARE(button->isEnabled(), name != QLatin1String("push_save_device") && name != QLatin1String("push_apply_calib"));
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        QCOMPARE(edit->isReadOnly(), text == QLatin1String("read-only"));
        QVERIFY(edit->text().isEmpty());
    }
}

void TestCalibrationDialog::qualityLabel_data() {
    QTest::addColumn<float>("std");
    QTest::addColumn<QString>("grade");
    QTest::newRow("0") << 0.f << "Good";
    QTest::newRow("just below 0.03") << std::nextafter(0.03f, 0.f) << "Good";
    QTest::newRow("0.03 exactly") << 0.03f << "Acceptable";
    QTest::newRow("just below 0.08") << std::nextafter(0.08f, 0.f) << "Acceptable";
    QTest::newRow("0.08 exactly") << 0.08f << "Bad";
    QTest::newRow("1") << 1.f << "Bad";
    QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << "Bad";
    QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << "Bad";
}

void TestCalibrationDialog::qualityLabel() {
    QFETCH(float, std);
    QFETCH(QString, grade);
    QCOMPARE(MagnetoCalibrationDialog::qualityLabel(std), grade);
}

// Three calls on the same dialog, and their order matters: the second, with no samples, is checked
// against the texts the first one left in the fields.
void TestCalibrationDialog::qualityFields_onEllipsoidAndEmpty() {
    MagnetoCalibrationDialog dlg(nullptr, nullptr, PREV_MASK);
    // Samples on the ellipsoid of a known bias and correction.
    const Eigen::Vector3f bias(120, -45, 30);
    Eigen::Matrix3f U;
    // The comma initialiser fills row by row, so this matrix is upper triangular. Its first
    // diagonal term of 0.002 corresponds to a semi-axis of 1 / 0.002 = 500 raw units.
    U << 0.002f, 0.0001f, -0.00005f, 0, 0.0025f, 0.0002f, 0, 0, 0.0021f;
    std::vector<std::array<float, 3>> samples;
    for (int k = 0; k < 50; ++k) {
        const imusim::Pose p = spreadPose(k);
        // Yaw as longitude and pitch as latitude give a vector of length 1. The raw sample below
        // inverts the correction: U · (raw - bias) returns u, so every corrected norm is 1 up to
        // rounding.
        const Eigen::Vector3f u(std::cos(p.yaw * M_PI / 180) * std::cos(p.pitch * M_PI / 180),
                                std::sin(p.yaw * M_PI / 180) * std::cos(p.pitch * M_PI / 180),
                                std::sin(p.pitch * M_PI / 180));
        const Eigen::Vector3f raw = U.inverse() * u + bias;
        samples.push_back({raw[0], raw[1], raw[2]});
    }
    // Both start at values that the checks below would refuse, so a call that failed to write its
    // outputs could not pass.
    float avg = 0, std = 1;
    dlg.computeQualityMetrics(samples, bias, U, avg, std);
    QCOMPARE(field(dlg, "avgNormLineEdit"), QStringLiteral("1.0000"));
    QCOMPARE(field(dlg, "stdDevLineEdit"), QStringLiteral("0.0000"));
    QCOMPARE(field(dlg, "samplesLineEdit"), QStringLiteral("50"));
    QCOMPARE(field(dlg, "qualityLineEdit"), QStringLiteral("Good"));
    QVERIFY(std::abs(avg - 1.f) < 1e-5f);
    QVERIFY(std < 1e-4f);

    // With no samples a mean does not exist: the caller gets NaN for both numbers, while the form
    // keeps the last texts instead of showing "nan".
    dlg.computeQualityMetrics({}, bias, U, avg, std);
    QVERIFY(std::isnan(avg));
    QVERIFY(std::isnan(std));
    QCOMPARE(field(dlg, "avgNormLineEdit"), QStringLiteral("1.0000"));
    QCOMPARE(field(dlg, "stdDevLineEdit"), QStringLiteral("0.0000"));
    QCOMPARE(field(dlg, "samplesLineEdit"), QStringLiteral("50"));
    QCOMPARE(field(dlg, "qualityLineEdit"), QStringLiteral("Good"));

    // A spread of 0.05 shows with four decimals and grades Acceptable.
    const std::vector<std::array<float, 3>> two = {{{0.95f, 0, 0}}, {{0, 1.05f, 0}}};
    // Zero bias and the identity leave the samples as they are, with norms 0.95 and 1.05. The mean
    // is 1.00 and the deviation sqrt((0.05² + 0.05²) / 2) = 0.05, so the sum is divided by n;
    // dividing by n - 1 would show 0.0707.
    dlg.computeQualityMetrics(two, Eigen::Vector3f::Zero(), Eigen::Matrix3f::Identity(), avg, std);
    QCOMPARE(field(dlg, "avgNormLineEdit"), QStringLiteral("1.0000"));
    QCOMPARE(field(dlg, "stdDevLineEdit"), QStringLiteral("0.0500"));
    QCOMPARE(field(dlg, "samplesLineEdit"), QStringLiteral("2"));
    QCOMPARE(field(dlg, "qualityLineEdit"), QStringLiteral("Acceptable"));
}

// Spoils a label, a button and the window title, then announces a language change. Fixed texts
// must be set again, while a value in a field and the log are data and must survive. The Start
// click only serves to put a line into the log.
void TestCalibrationDialog::languageChange_reappliesTextsKeepsLog() {
    MagnetoCalibrationDialog dlg(nullptr, nullptr, PREV_MASK);
    click(dlg, "push_start_calib");
    child<QLabel>(dlg, "biasXLabel")->setText("stale");
    child<QPushButton>(dlg, "push_close")->setText("stale");
    dlg.setWindowTitle("stale");
    child<QLineEdit>(dlg, "biasXLineEdit")->setText("12.5");
    QEvent change(QEvent::LanguageChange);
    // sendEvent delivers at once, so the checks can follow without running the event loop.
    QCoreApplication::sendEvent(&dlg, &change);
    QCOMPARE(child<QLabel>(dlg, "biasXLabel")->text(), QStringLiteral("BiasX"));
    QCOMPARE(child<QPushButton>(dlg, "push_close")->text(), QStringLiteral("&Close"));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Magnetometer Calibration"));
    QCOMPARE(field(dlg, "biasXLineEdit"), QStringLiteral("12.5"));
    QCOMPARE(logLines(dlg), QStringList{"Calibration started..."});
}

void TestCalibrationDialog::residualStrip_endsFollowTheLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("toolTipRange");
    QTest::newRow("English") << "en" << "−10 %" << "+10 %" << "from −10 % to +10 %";
    // Turkish writes the percent sign before the number.
    QTest::newRow("Turkish") << "tr" << "−%10" << "+%10" << "−%10 ile +%10 arasında";
}

// The strip's end labels and tooltip in the language chosen while it is shown.
void TestCalibrationDialog::residualStrip_endsFollowTheLanguage() {
    QFETCH(QString, language);
    QFETCH(QString, lower);
    QFETCH(QString, upper);
    QFETCH(QString, toolTipRange);
    MagnetoCalibrationDialog dlg(nullptr, nullptr, PREV_MASK);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const auto* strip = child<ResidualStrip>(dlg, "residualStrip");
    QTranslator turkish;
    if (language == QLatin1String("tr")) {
        // The test needs the compiled Turkish catalogue in IMU_LANGUAGES_DIR. The English row
        // installs nothing and reads the source texts.
        QVERIFY(turkish.load(QStringLiteral(IMU_LANGUAGES_DIR "/translate_tr.qm")));
        QCoreApplication::installTranslator(&turkish);
    }
    // The language change reaches the widgets through the event loop, so the tooltip is polled.
    // The end labels are static functions and are read once it has arrived.
    QTRY_VERIFY2(strip->toolTip().contains(toolTipRange), qPrintable(strip->toolTip()));
    QCOMPARE(ResidualStrip::lowerEndLabel(), lower);
    QCOMPARE(ResidualStrip::upperEndLabel(), upper);
    QCoreApplication::removeTranslator(&turkish);
}

// Collect while the device turns, stop, apply, save, close: the values that reach
// the device, what it does with them, and every log line.
void TestCalibrationDialog::collectStopApplySave_endToEnd() {
    Rig rig(config(2.0));  // noise 2 raw units on a field of 480
    QVERIFY(rig.open());
    // Registered before the dialog is built so that the message is not missed. QtTest fails the
    // test if an announced message never comes, so this is also a check of the mask in use.
    QTest::ignoreMessage(QtDebugMsg, "Mask: 100");
    MagnetoCalibrationDialog dlg(rig.session(), nullptr, PREV_MASK);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // From here the test decides when a sample is taken: one pose at a time, and later by calling
    // sampleTick() itself. A running timer would add samples in between and upset the exact
    // counts.
    dlg.stopSampleTimer();

    click(dlg, "push_start_calib");
    QVERIFY(dlg.isCollecting());
    bool saw20 = false, saw21 = false;
    // 150 samples reach two thirds of the sphere's cells.
    const std::size_t want = 150;
    // The number collected ends the loop, not k. It must come out at exactly 150, which the fields
    // and the quality line repeat further down.
    for (int k = 0; dlg.collectedSamples().size() < want; ++k) {
        QVERIFY(sampleInPose(dlg, rig, spreadPose(k)));
        const std::size_t n = dlg.collectedSamples().size();
        const auto& view = shown(dlg);
        // The live refit shows nothing up to 20 samples; from the 21st on, the view holds every
        // sample collected, each within 5 % of the unit sphere.
        if (n <= 20) {
            QVERIFY2(view.empty(), qPrintable(QString("%1 samples, %2 shown").arg(n).arg(view.size())));
        } else {
            QCOMPARE(view.size(), n);
            for (const QVector3D& q : view) QVERIFY(std::abs(q.length() - 1.f) < 0.05f);
        }
        saw20 |= n == 20;
        saw21 |= n == 21;
    }
    QCOMPARE(dlg.collectedSamples().size(), want);
    // Proves that the loop passed through both sides of the limit. Had the count jumped from 19 to
    // 22, the checks above could pass without ever testing 20 and 21.
    QVERIFY(saw20 && saw21);
    // Samples are what the device streamed: on its raw ellipsoid (noise aside).
    const Eigen::Vector3f hard(120, -45, 30);
    // Only the offset is removed here, not the distortion, so the radius still changes with
    // direction. The limits are the field of 480 plus or minus 80.
    for (const auto& s : dlg.collectedSamples()) {
        const float r = (Eigen::Vector3f(s[0], s[1], s[2]) - hard).norm();
        QVERIFY(r > 400 && r < 560);
    }

    const std::size_t shownAtStop = shown(dlg).size();
    click(dlg, "push_stop_calib");
    QVERIFY(!dlg.isCollecting());
    // Ticks after the stop add nothing, though the device goes on sending.
    for (int k = 0; k < 2; ++k) {
        // New frames have to arrive first; a tick without any would add nothing even if collection
        // were still running.
        QVERIFY(rig.waitFrames(2));
        dlg.sampleTick();
    }
    QCOMPARE(dlg.collectedSamples().size(), want);
    QCOMPARE(shown(dlg).size(), shownAtStop);

    // One percent of the field, 4.8 raw units: the X field has to read between -124.8 and -115.2.
    const float tolerance = 0.01f * 480.f;
    const double bx = field(dlg, "biasXLineEdit").toDouble();
    const double by = field(dlg, "biasYLineEdit").toDouble();
    const double bz = field(dlg, "biasZLineEdit").toDouble();
    // The offset the device adds: minus the hard iron (120, -45, 30).
    qInfo("bias fields %s %s %s (true -120 45 -30)", qPrintable(field(dlg, "biasXLineEdit")),
          qPrintable(field(dlg, "biasYLineEdit")), qPrintable(field(dlg, "biasZLineEdit")));
    QVERIFY(std::abs(bx + 120) < tolerance && std::abs(by - 45) < tolerance && std::abs(bz + 30) < tolerance);
    const Eigen::Vector3f bias = dlg.fittedBias();
    // The fit returns the centre, about +120 on X, and the form shows its negative, the number the
    // device adds.
    QCOMPARE(field(dlg, "biasXLineEdit"), QString::number(-bias[0], 'g', 6));
    QCOMPARE(field(dlg, "biasZLineEdit"), QString::number(-bias[2], 'g', 6));
    const Eigen::Matrix3f U = dlg.correctionMatrix();
    // The scale fields are reciprocals of the diagonal of U, so they read in raw units: a term of
    // 0.002 shows as 500.
    QCOMPARE(field(dlg, "scaleXLineEdit"), QString::number(1.f / U(0, 0), 'g', 6));
    QCOMPARE(field(dlg, "scaleZLineEdit"), QString::number(1.f / U(2, 2), 'g', 6));
    QCOMPARE(field(dlg, "qualityLineEdit"), QStringLiteral("Good"));
    QCOMPARE(field(dlg, "samplesLineEdit"), QStringLiteral("150"));
    // The grade's numbers: coverage beside the elapsed time, and on the view.
    const magcal::CalibrationResult* r = dlg.currentResult();
    QVERIFY(r && r->valid);
    QVERIFY2(r->coverage.fraction >= magcal::GOOD_COVERAGE, qPrintable(QString::number(r->coverage.fraction)));
    const QString coverage = child<QLabel>(dlg, "label_coverage")->text();
    // The pattern accepts elapsed times from 0:00 to 0:59 only, so collecting the 150 samples must
    // take less than a minute.
    QVERIFY2(QRegularExpression(QStringLiteral("^Coverage: \\d+ % of directions after 0:[0-9]{2}$"))
                 .match(coverage).hasMatch(), qPrintable(coverage));
    QVERIFY(coverage.contains(QString::number(qRound(r->coverage.fraction * 100)) + " %"));
    QCOMPARE(child<QLabel>(dlg, "label_coverage_hint")->text(), QStringLiteral("Enough directions for a good calibration."));
    QVERIFY(child<QLabel>(dlg, "label_fit_details")->text().startsWith(
        QStringLiteral("Samples used: %1, rejected: %2").arg(r->used).arg(r->rejectedCount)));
    const auto* view = child<MagnetoGLWidget>(dlg, "openGLSphere");
    // The view and the result must agree: the covered share and the list of missing directions
    // together make up all COVERAGE_CELLS. Rounding turns the float product back into a whole
    // number of cells.
    QCOMPARE(view->coverageFraction(), r->coverage.fraction);
    QCOMPARE(int(view->missingDirections().size()),
             qRound((1.f - r->coverage.fraction) * magcal::COVERAGE_CELLS));
    QVERIFY(child<QPushButton>(dlg, "push_apply_calib")->isEnabled());
    const QString quality = qualityLine(dlg);
    QCOMPARE(logLines(dlg), (QStringList{"Calibration started...", "Calibration stopped.", quality}));
    QVERIFY(quality.endsWith(", N=150, Good"));

    // Apply: the negated centre and U column by column, echoed by the device.
    rig.sim.clearReceived();
    click(dlg, "push_apply_calib");
    QVERIFY(rig.settle());
    // What the device had received was cleared just before the click, so a count of one also means
    // that the command was not repeated.
    const auto writes = calibrationWrites(rig.sim);
    QCOMPARE(writes.size(), std::size_t(1));
    const std::array<float, 12>& w = writes[0];
    // Twelve floats: the bias in w[0] to w[2], then the matrix in w[3] to w[11]. Term (row, col)
    // is at 3 + 3 · col + row, so (1, 0) is w[4] and (0, 1) is w[6].
    for (int i = 0; i < 3; ++i) QCOMPARE(w[i], -bias[i]);
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) QCOMPARE(w[3 + 3 * col + row], U(row, col));
    QCOMPARE(w[3 + 1], w[3 + 3]);  // the symmetric root: the same in either order on the wire
    QCOMPARE(w[3 + 2], w[3 + 6]);
    QCOMPARE(w[3 + 5], w[3 + 7]);
    // Needed for the three comparisons above to mean something: a purely diagonal matrix would
    // meet them with zeros.
    QVERIFY(w[3 + 1] != 0.f);
    // The form shows every term of what was sent.
    const char* terms[3][3] = {{"matrix00LineEdit", "matrix01LineEdit", "matrix02LineEdit"},
                               {"matrix10LineEdit", "matrix11LineEdit", "matrix12LineEdit"},
                               {"matrix20LineEdit", "matrix21LineEdit", "matrix22LineEdit"}};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            QCOMPARE(field(dlg, terms[row][col]), QString::number(w[3 + 3 * col + row], 'g', 6));
    const imusim::DeviceSettings applied = rig.sim.current();
    for (int i = 0; i < 3; ++i) QCOMPARE(applied.magBias[i], w[i]);
    for (int i = 0; i < 9; ++i) QCOMPARE(applied.magMatrix[i], w[3 + i]);
    // The log names the same numbers as the fields, sign included.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(QString::number(w[i], 'g', 6), field(dlg, (std::string("bias") + "XYZ"[i] + "LineEdit").c_str()));
    QString appliedLine = QStringLiteral("Applied calibration: Bias = [%1, %2, %3], M = [").arg(
        QString::number(w[0], 'f', 4), QString::number(w[1], 'f', 4), QString::number(w[2], 'f', 4));
    // The log lists the matrix row by row, unlike the command, which holds it column by column;
    // the index into w does the conversion. The closing bracket replaces the comma after term (2,
    // 2).
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            appliedLine += QString::number(w[3 + 3 * col + row], 'E', 4) + (row == 2 && col == 2 ? "]" : ", ");
    // Entry 3 follows "started", "stopped" and the quality line. The save message is then entry 4,
    // and closing adds none, which leaves five.
    QCOMPARE(logLines(dlg).value(3), appliedLine);
    QVERIFY(child<QPushButton>(dlg, "push_save_device")->isEnabled());

    // The device's calibrated field is now on the unit sphere in every orientation,
    // and points where the world field points in the device's frame.
    float worst = 0;
    // Length alone cannot prove the correction right: U multiplied by any rotation also puts the
    // field on the unit sphere, but pointing elsewhere. The angle to the expected direction rules
    // that out.
    double worstAngle = 0;
    for (int k = 0; k < 200; ++k) {
        // Starts at 1000, away from the indices counted up from 0 during collection, so that the
        // correction is not tried only on the poses it was fitted to.
        const imusim::Pose pose = spreadPose(k + 1000);
        const std::array<float, 3> m = rig.sim.calibratedFieldFor(rig.sim.rawFieldFor(pose));
        worst = std::max(worst, std::abs(std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]) - 1.f));
        const imusim::Vec3 t = imusim::model::mulT(imusim::model::rotation(pose), imusim::model::worldField(1.0));
        const Eigen::Vector3d got(m[0], m[1], m[2]);
        const Eigen::Vector3d want(t[0], t[1], t[2]);
        // Rounding can push the dot product of two unit vectors just above 1, where acos returns
        // NaN. std::max would then keep the old value and drop that pose without notice.
        worstAngle = std::max(worstAngle, std::acos(std::min(1.0, got.normalized().dot(want.normalized()))));
    }
    qInfo("calibrated field over 200 orientations: largest | |m| - 1 | %.4f, direction off by at most %.3f deg",
          double(worst), worstAngle * 180.0 / M_PI);
    QVERIFY(worst < 0.01f);
    QVERIFY2(worstAngle * 180.0 / M_PI <= 0.5, qPrintable(QString::number(worstAngle * 180.0 / M_PI)));
    // ... and so is what the driver reads from the stream, noise included.
    for (int i = 0; i < 5; ++i) {
        // This first result is thrown away so that the reading checked is a later one. The loop
        // takes an empty vector as "nothing yet" and asks again every 10 ms for up to 5 s; if none
        // comes, the size check fails.
        rig.device()->getMagneticField();
        std::vector<float> m;
        for (int wait = 0; wait < 500 && m.empty(); ++wait) {
            QTest::qWait(10);
            m = rig.device()->getMagneticField();
        }
        QCOMPARE(m.size(), std::size_t(3));
        // Wider than the 0.01 above because of the noise: 2 raw units on a field of 480 are about
        // 0.004 after correction.
        QVERIFY(std::abs(std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]) - 1.f) < 0.03f);
        QTest::qWait(50);
    }

    // Save: the flash holds the correction and a power cycle keeps it.
    click(dlg, "push_save_device");
    QVERIFY(rig.settle());
    QCOMPARE(logLines(dlg).value(4), QStringLiteral("Calibration saved to device flash."));
    QCOMPARE(rig.sim.countCommands(imu::ID_SAVE_SETTINGS), 1);
    rig.sim.restart();
    const imusim::DeviceSettings after = rig.sim.current();
    for (int i = 0; i < 3; ++i) QCOMPARE(after.magBias[i], w[i]);
    for (int i = 0; i < 9; ++i) QCOMPARE(after.magMatrix[i], w[3 + i]);
    QCOMPARE(rig.sim.flash().magBias, applied.magBias);

    // Close: the previous outputs come back, once.
    rig.sim.clearReceived();
    QTest::ignoreMessage(QtDebugMsg, "Close button clicked. Restoring outputs with prevMask = 100");
    click(dlg, "push_close");
    QVERIFY(!dlg.isVisible());
    QVERIFY(rig.settle());
    // The comparison is with the whole list, so a second write of the same mask would fail it too.
    QCOMPARE(masksWritten(rig.sim), std::vector<std::uint16_t>{PREV_MASK});
    QCOMPARE(logLines(dlg).size(), 5);
}

// Covers the range in which a fit is possible but not yet worth showing or sending: at least 6
// samples and at most 20. The sample timer is left running here and does the collecting, so the
// stop has to come before the 21st sample.
void TestCalibrationDialog::stopWithFewSamples_fitsButViewStaysEmpty() {
    Rig rig(config(1.0));
    QVERIFY(rig.open());
    MagnetoCalibrationDialog dlg(rig.session(), nullptr, PREV_MASK);
    dlg.show();
    Turner turner(rig.sim);
    click(dlg, "push_start_calib");
    QTRY_VERIFY_WITH_TIMEOUT(dlg.collectedSamples().size() >= 6, 20000);
    click(dlg, "push_stop_calib");
    const std::size_t n = dlg.collectedSamples().size();
    QVERIFY(n <= 20);
    QVERIFY(shown(dlg).empty());
    for (const char* f : {"biasXLineEdit", "biasYLineEdit", "biasZLineEdit", "scaleXLineEdit", "scaleYLineEdit",
                          "scaleZLineEdit", "avgNormLineEdit", "stdDevLineEdit", "qualityLineEdit"})
        QVERIFY2(!field(dlg, f).isEmpty(), f);
    QCOMPARE(field(dlg, "samplesLineEdit"), QString::number(n));
    const QString quality = qualityLine(dlg);

    // Stopping again refits the same samples and says so again.
    click(dlg, "push_stop_calib");
    // Each stop logs its own pair of lines, which makes five in all; the restart below is checked
    // from index 5 on.
    QCOMPARE(logLines(dlg),
             (QStringList{"Calibration started...", "Calibration stopped.", quality, "Calibration stopped.", quality}));

    // Too few samples: Bad, with its reason, and not to be applied.
    QCOMPARE(field(dlg, "qualityLineEdit"), QStringLiteral("Bad (too few samples: collect at least 50)"));
    QVERIFY(!child<QPushButton>(dlg, "push_apply_calib")->isEnabled());

    // A restart discards the samples and the earlier result; stopping with none
    // changes nothing.
    rig.sim.setOutputs(PREV_MASK);  // no raw field any more; what came before the start is not taken
    QTest::qWait(100);
    click(dlg, "push_start_calib");
    QVERIFY(dlg.collectedSamples().empty());
    // Leaves collection running with no raw field in the stream; the list must still be empty
    // afterwards.
    QTest::qWait(400);
    QVERIFY(dlg.collectedSamples().empty());
    click(dlg, "push_stop_calib");
    QCOMPARE(logLines(dlg).mid(5), (QStringList{"Calibration started...", "Calibration stopped.", "No samples collected!"}));
    for (const char* f : {"biasXLineEdit", "scaleXLineEdit", "avgNormLineEdit", "qualityLineEdit"})
        QVERIFY2(field(dlg, f).isEmpty(), f);
    QCOMPARE(field(dlg, "samplesLineEdit"), QStringLiteral("0"));
    QVERIFY(!child<QPushButton>(dlg, "push_apply_calib")->isEnabled());
}

// The neutral correction would wipe the one the device holds: before a fit,
// Apply is off and sends nothing.
void TestCalibrationDialog::applyBeforeFit_disabledAndSendsNothing() {
    Rig rig;
    QVERIFY(rig.open());
    MagnetoCalibrationDialog dlg(rig.session(), nullptr, PREV_MASK);
    dlg.show();
    QVERIFY(!child<QPushButton>(dlg, "push_apply_calib")->isEnabled());
    // A click on a disabled button does nothing, so the slot is called by name. This shows that
    // the slot itself refuses without a fit and does not depend on the button being off.
    QMetaObject::invokeMethod(&dlg, "applyCalibration");
    QVERIFY(rig.settle());
    QVERIFY(calibrationWrites(rig.sim).empty());
    QCOMPARE(logLines(dlg), QStringList{"No calibration to apply: collect or load samples first."});
    QVERIFY(!child<QPushButton>(dlg, "push_save_device")->isEnabled());
}

// First applies a calibration successfully, then lets the device stop answering that command and
// applies again. Save must go from enabled to disabled, as the last Apply was not confirmed, while
// the fit stays in the dialog unchanged.
void TestCalibrationDialog::applyRefused_logsAndDisablesSave() {
    Rig rig;
    QVERIFY(rig.open());
    MagnetoCalibrationDialog dlg(rig.session(), nullptr, PREV_MASK);
    dlg.show();
    // A fit from the device's own samples, applied: Save is on.
    rig.sim.setRecordedSamples(modelSamples(rig.sim, 120));
    // This is the "Load Calibration" button, which fits the samples recorded in the device. The
    // fit has to be graded Good here, or Apply would not be there to click.
    click(dlg, "pushButton");
    QVERIFY(rig.settle());
    QCOMPARE(field(dlg, "qualityLineEdit"), QStringLiteral("Good"));
    click(dlg, "push_apply_calib");
    QVERIFY(rig.settle());
    QVERIFY(child<QPushButton>(dlg, "push_save_device")->isEnabled());
    const Eigen::Vector3f bias = dlg.fittedBias();
    const Eigen::Matrix3f U = dlg.correctionMatrix();
    QVERIFY((bias - Eigen::Vector3f(120, -45, 30)).norm() < 1.f);

    rig.sim.setNoReply(imu::ID_MAG_CALIBRATION, true);
    rig.sim.clearReceived();
    // Loading and the first Apply have already logged lines; only what the second Apply adds is
    // compared.
    const int before = logLines(dlg).size();
    click(dlg, "push_apply_calib");
    // Its bound stepped through once the device has heard it.
    QTRY_VERIFY_WITH_TIMEOUT(!calibrationWrites(rig.sim).empty(), 10000);
    rig.clock->setStepping(true);
    QVERIFY(rig.settle());
    rig.clock->setStepping(false);
    QVERIFY(rig.heardAll());
    QCOMPARE(logLines(dlg).mid(before), QStringList{"Failed to apply calibration to device."});
    QVERIFY(!child<QPushButton>(dlg, "push_save_device")->isEnabled());
    // Retried until writing one parameter has taken its 5 s (about 50 attempts),
    // short of the driver's 101.
    QTRY_VERIFY_WITH_TIMEOUT(calibrationWrites(rig.sim).size() > 1, 10000);
    const int writes = static_cast<int>(calibrationWrites(rig.sim).size());
    // More than one write proves that the command was repeated, and fewer than MAG_CAL_ATTEMPTS
    // that the time limit ended it, not the number of attempts.
    QVERIFY2(writes > 1 && writes < imu::MAG_CAL_ATTEMPTS, qPrintable(QString::number(writes)));
    QCOMPARE(dlg.fittedBias(), bias);
    QCOMPARE(dlg.correctionMatrix(), U);
}

// Loads and applies first, because Save stays disabled until an Apply has succeeded. The save
// command is then set to a zero status, and the dialog has to report the failure although the
// command itself reached the device.
void TestCalibrationDialog::saveFailed_logs() {
    Rig rig;
    QVERIFY(rig.open());
    MagnetoCalibrationDialog dlg(rig.session(), nullptr, PREV_MASK);
    dlg.show();
    rig.sim.setRecordedSamples(modelSamples(rig.sim, 120));
    click(dlg, "pushButton");
    QVERIFY(rig.settle());
    click(dlg, "push_apply_calib");
    QVERIFY(rig.settle());
    rig.sim.setStatusZero(imu::ID_SAVE_SETTINGS, true);
    click(dlg, "push_save_device");
    QTRY_VERIFY_WITH_TIMEOUT(rig.sim.countCommands(imu::ID_SAVE_SETTINGS) > 0, 10000);
    rig.clock->setStepping(true);
    QVERIFY(rig.settle());
    rig.clock->setStepping(false);
    QVERIFY(rig.heardAll());
    // Loading and applying log lines of their own before this one, so only the last entry is
    // compared.
    QCOMPARE(logLines(dlg).last(), QStringLiteral("Failed to save calibration to device."));
    // Retried until saving has taken its 10 s (about 17 attempts, 0.6 s apart), short of 21.
    QTRY_VERIFY_WITH_TIMEOUT(rig.sim.countCommands(imu::ID_SAVE_SETTINGS) > 1, 10000);
    const int saves = rig.sim.countCommands(imu::ID_SAVE_SETTINGS);
    QVERIFY2(saves > 1 && saves < imu::SAVE_ATTEMPTS, qPrintable(QString::number(saves)));
}

void TestCalibrationDialog::buttons_noTextClippedAt12pt_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("Turkish") << "tr";
}

// With a 12 pt system font every button shows its whole text, in both languages,
// and every button of the row has a mnemonic of its own.
void TestCalibrationDialog::buttons_noTextClippedAt12pt() {
    QFETCH(QString, language);
    QTranslator turkish;
    if (language == QLatin1String("tr")) {
        QVERIFY(turkish.load(QStringLiteral(IMU_LANGUAGES_DIR "/translate_tr.qm")));
        QCoreApplication::installTranslator(&turkish);
    }
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSize(12);
    // Set before the dialog is built, so that its layout is made with the large font. The inner
    // block destroys the dialog before font and translator are put back.
    QApplication::setFont(large);
    {
        MagnetoCalibrationDialog dlg(nullptr, nullptr, PREV_MASK);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Makes sure that the row really runs in its language; without it the Turkish row could
        // measure English captions and pass.
        QCOMPARE(child<QPushButton>(dlg, "push_import_samples")->text(),
                 language == QLatin1String("tr") ? QStringLiteral("Örnekleri &İçe Aktar…")
                                                 : QStringLiteral("&Import Samples…"));
        QSet<QChar> mnemonics;
        for (const char* name : {"push_start_calib", "push_stop_calib", "pushButton", "push_apply_calib",
                                 "push_save_device", "push_export_samples", "push_import_samples", "push_close"}) {
            const QPushButton* b = child<QPushButton>(dlg, name);
            QCOMPARE(b->font().pointSize(), 12);
            const int amp = b->text().indexOf(QLatin1Char('&'));
            QVERIFY2(amp >= 0 && amp + 1 < b->text().size(), qPrintable(b->text()));
            const QChar key = b->text().at(amp + 1).toUpper();
            QVERIFY2(!mnemonics.contains(key), qPrintable(QStringLiteral("%1 used twice").arg(key)));
            mnemonics.insert(key);
            // The ampersand is not drawn, so it must not count towards the width.
            QString shown = b->text();
            shown.remove(amp, 1);
            const int textWidth = b->fontMetrics().horizontalAdvance(shown);
            // The room for the text is the button's content less the style's margin on both sides.
            // The size hint is checked as well, since it covers whatever else the style reserves.
            const int room = b->contentsRect().width() - 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
            QVERIFY2(textWidth <= room,
                     qPrintable(QStringLiteral("%1: text %2 px in %3 px").arg(shown).arg(textWidth).arg(room)));
            QVERIFY2(b->width() >= b->sizeHint().width(),
                     qPrintable(QStringLiteral("%1: %2 px, needs %3").arg(shown).arg(b->width()).arg(b->sizeHint().width())));
        }
    }
    QApplication::setFont(before);
    QCoreApplication::removeTranslator(&turkish);
}

// The legend of the corrected samples, in their colour, against the view's own
// background as drawn: WCAG contrast at least 4.5:1.
void TestCalibrationDialog::legend_readableOnTheView() {
    // Relative luminance: each channel is converted from sRGB to linear light, then weighted by
    // the eye's sensitivity. White gives 1 and black 0, so the highest contrast is (1 + 0.05) / (0
    // + 0.05) = 21.
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    MagnetoGLWidget view;
    view.resize(300, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage frame = view.grabFramebuffer();
    QVERIFY(!frame.isNull());
    // A pixel near the bottom right corner, (297, 297) in a 300 by 300 frame. The position is
    // taken from the frame, as its size in pixels can differ from the widget's on a scaled
    // display.
    const QColor background = frame.pixelColor(frame.width() - 3, frame.height() - 3);
    for (const QColor& ink : {MagnetoGLWidget::correctedLegendColour(), MagnetoGLWidget::rejectedColour()}) {
        // The formula needs the lighter colour on top, so the two are sorted; the check then works
        // for light ink on dark as well as the reverse.
        const double lighter = std::max(luminance(ink), luminance(background));
        const double darker = std::min(luminance(ink), luminance(background));
        const double contrast = (lighter + 0.05) / (darker + 0.05);
        QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3:1").arg(ink.name(), background.name()).arg(contrast)));
    }
}

// The class with Q_OBJECT is declared in a .cpp, so its generated moc code has to be included
// below it; without that the program does not link.
QTEST_MAIN(TestCalibrationDialog)
#include "test_calibration_dialog.moc"
