#pragma once
// Puts a calibration result on the calibration dialog's form: parameters and the
// whole matrix sent, grade with its reason, coverage with the hint for where to
// turn next, the numbers behind the grade, the residual of every sample, and the
// missing directions on the sphere view. GUI thread only.

#include <QCoreApplication>
#include <QString>

#include "calibration_result.h"

class Ui_MagnetoCalibrationDialog;

class CalibrationPresenter {
    Q_DECLARE_TR_FUNCTIONS(MagnetoCalibrationDialog)
public:
    // elapsedMs: time since the collection started, or negative when the samples
    // came from the device or a file.
    static void show(Ui_MagnetoCalibrationDialog& form, const magcal::CalibrationResult& r, qint64 elapsedMs);
    // No result yet: every field empty; n samples so far.
    static void showCollecting(Ui_MagnetoCalibrationDialog& form, int n, qint64 elapsedMs);
    // The labels alone (coverage, hint, details), as after a language change.
    static void showLabels(Ui_MagnetoCalibrationDialog& form, const magcal::CalibrationResult& r, qint64 elapsedMs);
    static void showCollectingLabels(Ui_MagnetoCalibrationDialog& form, int n, qint64 elapsedMs);

    static QString gradeText(const magcal::CalibrationResult& r);  // "Good", "Bad (reason)"
    static QString reasonText(magcal::Reason reason);
    static QString reasonText(const magcal::CalibrationResult& r);  // names the coverage measured
    static QString radiusText(const magcal::CalibrationResult& r);   // "480.2 ± 1.9"
    static QString biasUncertaintyText(const magcal::CalibrationResult& r);  // "± 1.3 (0.27 % of the radius)"
    // What Apply sends as the offset and the bias fields show: minus the fitted centre.
    static Eigen::Vector3f sentOffset(const magcal::CalibrationResult& r);
    static QString warningText(const magcal::CalibrationResult& r);  // empty unless the offset is large
    static QString coverageText(const magcal::CalibrationResult& r, qint64 elapsedMs);
    static QString hintText(const magcal::CalibrationResult& r);
    static QString detailsText(const magcal::CalibrationResult& r);
    static QString elapsedText(qint64 ms);
};
