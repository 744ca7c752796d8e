/*
 * Formats a finished calibration result as text and writes it into the dialog's widgets; the
 * functions keep no state, so what appears depends only on the arguments. Showing a result fills
 * the parameter fields first and then calls the label step, which can also run alone on the same
 * result. The collecting view is split the same way, and each view overwrites or clears what the
 * other wrote, so they can alternate in any order. The text helpers build on each other: the
 * reason goes into the grade, and the elapsed time into the coverage line.
 */
#include "calibration_presenter.h"

#include <QVector3D>

#include <cmath>

#include "ui_magneto_calibration_dialog.h"

using magcal::CalibrationResult;
using magcal::Reason;

namespace {

QString number(float v) { return QString::number(v, 'g', 6); }

// The device axis nearest to a direction, with its sign: "+Z", "-X", ...
QString axisName(const Eigen::Vector3d& d, int* axis, bool* positive) {
    int k = 0;
    // The component with the largest magnitude wins and its own sign is kept: (0.1, -0.9, 0.3)
    // gives axis 1, positive false and "-Y".
    d.cwiseAbs().maxCoeff(&k);
    *axis = k;
    *positive = d[k] >= 0.0;
    return QString(*positive ? QStringLiteral("+") : QStringLiteral("-")) + QChar("XYZ"[k]);
}

}  // namespace

// The wording matches magcal::reasonText, so change both together. The limits 50, 40 % and 8 % are
// plain text here and do not follow the constants that the checks use.
QString CalibrationPresenter::reasonText(Reason reason) {
    switch (reason) {
    case Reason::None: return QString();
    case Reason::SampleNotFinite: return tr("a sample is not a finite number: check the raw field output");
    case Reason::TooFewSamples: return tr("too few samples: collect at least 50");
    case Reason::ResultNotFinite: return tr("the fit failed: turn the device slowly about every axis");
    case Reason::NotEllipsoid: return tr("not an ellipsoid: turn the device about every axis");
    case Reason::NotConverged: return tr("the fit did not settle: turn the device slowly about every axis");
    case Reason::CentreUndetermined: return tr("centre not determined: turn the device about every axis");
    case Reason::LowCoverage: return tr("coverage below 40 %: turn the device through more directions");
    case Reason::FieldChanged:
        return tr("the field changed during the collection: collect again away from the change (a magnet, motor or "
                  "metal moved)");
    case Reason::LargeSpread:
        return tr("corrected magnitudes spread by 8 % or more: keep magnets and metal away and turn slowly");
    }
    // Reached only by a value outside the enumerators; without a default label a compiler can warn
    // when a new reason has no text.
    return QString();
}

QString CalibrationPresenter::reasonText(const CalibrationResult& r) {
    // The measured share replaces the fixed limit here: a fraction of 0.314 reads as 31 %.
    if (r.reason == Reason::LowCoverage)
        return tr("the samples cover only %1 % of directions: turn the device about every axis")
            .arg(qRound(r.coverage.fraction * 100.f));
    return reasonText(r.reason);
}

QString CalibrationPresenter::gradeText(const CalibrationResult& r) {
    QString grade;
    switch (r.grade) {
    case magcal::Grade::Good: grade = tr("Good"); break;
    case magcal::Grade::Acceptable: grade = tr("Acceptable"); break;
    case magcal::Grade::Bad: grade = tr("Bad (%1)").arg(reasonText(r)); break;
    }
    // The second arg() also scans the grade already inserted, so a reason text must not contain a
    // percent sign directly followed by a digit.
    if (r.rejectedCount > 0) grade = tr("%1, %2 rejected").arg(grade).arg(r.rejectedCount);
    return grade;
}

QString CalibrationPresenter::elapsedText(qint64 ms) {
    // Whole seconds, rounded down, and minutes that never roll over into hours: 125999 ms gives
    // "2:05" and 3725000 ms gives "62:05".
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString CalibrationPresenter::coverageText(const CalibrationResult& r, qint64 elapsedMs) {
    const int percent = qRound(r.coverage.fraction * 100.f);
    // Must come before the percentage is used: without a valid fit the fraction is that of an
    // empty set of directions, not a measurement.
    if (!r.coverage.known) return tr("Coverage: unknown: the samples do not pin down a centre yet");
    if (elapsedMs < 0) return tr("Coverage: %1 % of directions").arg(percent);
    return tr("Coverage: %1 % of directions after %2").arg(percent).arg(elapsedText(elapsedMs));
}

// The field points mostly downward (mid latitudes, northern hemisphere), so a
// device axis sees the field when it points down.
QString CalibrationPresenter::hintText(const CalibrationResult& r) {
    if (!r.coverage.known) return tr("Turn the device slowly about every axis.");
    // Full coverage does not imply a usable result: a field that changed half-way is still graded
    // Bad, and more turning would not cure that.
    if (r.coverage.fraction >= magcal::GOOD_COVERAGE) {
        if (r.grade == magcal::Grade::Bad) return tr("Directions are covered; the grade says what to change.");
        return tr("Enough directions for a good calibration.");
    }
    // A zero direction must stop here, because axisName would still return some axis with a plus
    // sign for it.
    if (r.coverage.largestGapCells == 0 || r.coverage.largestGap.isZero())
        return tr("Turn the device slowly about every axis.");
    int axis = 0;
    bool positive = true;
    const QString name = axisName(r.coverage.largestGap, &axis, &positive);
    // Z gets its own wording for turning the device over. A gap at (0.1, 0.2, -0.9) gives "-Z" and
    // asks for right side up, while (0.8, -0.1, 0.3) gives "+X" and asks for the +X side down.
    if (axis == 2 && positive) return tr("Largest gap around +Z: turn the device upside down.");
    if (axis == 2) return tr("Largest gap around -Z: turn the device right side up.");
    return tr("Largest gap around %1: tip the device's %1 side down.").arg(name);
}

QString CalibrationPresenter::detailsText(const CalibrationResult& r) {
    const QString centre = std::isfinite(r.biasUncertaintyRadii())
                               ? tr("%1 % of the radius").arg(QString::number(r.biasUncertaintyRadii() * 100.0, 'g', 2))
                               : tr("undetermined");
    QString passes = QString::number(r.fit.passes);
    if (!r.fit.converged) passes = tr("%1, not converged").arg(passes);
    // The last arg() call fills %5 and %6 in one pass, so the percent sign inside the centre text
    // is not scanned again.
    QString details = tr("Samples used: %1, rejected: %2, repeats dropped: %3 · relative spread: %4 · bias "
                         "uncertainty: %5 · passes: %6")
        .arg(r.used)
        .arg(r.rejectedCount)
        .arg(r.duplicates)
        .arg(QString::number(r.spread, 'f', 4))
        .arg(centre, passes);
    // The shift between the halves has a meaning only for this reason, which is set after both
    // halves were fitted and compared.
    if (r.reason == Reason::FieldChanged)
        details += tr(" · the centre moved by %1 % of the radius between the halves")
                       .arg(QString::number(r.halfShiftRadii() * 100.0, 'f', 1));
    return details;
}

// The offset as the device adds it: corrected = M · (raw + offset), so the field,
// the log and the wire carry the same numbers.
Eigen::Vector3f CalibrationPresenter::sentOffset(const CalibrationResult& r) { return -r.bias; }

QString CalibrationPresenter::biasUncertaintyText(const CalibrationResult& r) {
    if (!std::isfinite(r.biasUncertainty)) return tr("undetermined");
    return tr("± %1 (%2 % of the radius)")
        .arg(QString::number(r.biasUncertainty, 'g', 3), QString::number(r.biasUncertaintyRadii() * 100.0, 'g', 2));
}

QString CalibrationPresenter::radiusText(const CalibrationResult& r) {
    // The spread is the radius times the standard deviation of the corrected magnitudes: 480.2
    // with 0.004 gives 1.92, shown as "480.2 ± 1.9".
    if (!std::isfinite(r.radius)) return QString();
    return tr("%1 ± %2").arg(QString::number(r.radius, 'g', 5), QString::number(r.radiusSpread, 'g', 2));
}

QString CalibrationPresenter::warningText(const CalibrationResult& r) {
    if (!r.offsetWarning()) return QString();
    return tr("The offset is %1 times the field radius: a magnet or steel part may be near the sensor.")
        .arg(QString::number(r.offsetRadii, 'f', 1));
}

void CalibrationPresenter::show(Ui_MagnetoCalibrationDialog& form, const CalibrationResult& r, qint64 elapsedMs) {
    const Eigen::Vector3f scale = r.scale();
    // The bias fields show the negated centre: a fitted centre of (12, -3, 40) appears as -12, 3,
    // -40.
    const Eigen::Vector3f offset = sentOffset(r);
    form.biasXLineEdit->setText(number(offset[0]));
    form.biasYLineEdit->setText(number(offset[1]));
    form.biasZLineEdit->setText(number(offset[2]));
    form.scaleXLineEdit->setText(number(scale[0]));
    form.scaleYLineEdit->setText(number(scale[1]));
    form.scaleZLineEdit->setText(number(scale[2]));
    QLineEdit* const matrix[3][3] = {{form.matrix00LineEdit, form.matrix01LineEdit, form.matrix02LineEdit},
                                     {form.matrix10LineEdit, form.matrix11LineEdit, form.matrix12LineEdit},
                                     {form.matrix20LineEdit, form.matrix21LineEdit, form.matrix22LineEdit}};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            matrix[row][col]->setText(number(r.U(row, col)));
            // Back to the start, so that a number longer than its field shows its sign and leading
            // digits.
            matrix[row][col]->setCursorPosition(0);
        }
    form.avgNormLineEdit->setText(QString::number(r.mean, 'f', 4));
    form.stdDevLineEdit->setText(QString::number(r.std, 'f', 4));
    // The three counts add up to the whole input: 180 used, 5 rejected and 15 repeats show 200.
    form.samplesLineEdit->setText(QString::number(r.used + r.rejectedCount + r.duplicates));
    form.radiusLineEdit->setText(radiusText(r));
    form.biasUncertaintyLineEdit->setText(biasUncertaintyText(r));
    form.biasUncertaintyLineEdit->setCursorPosition(0);
    const QString grade = gradeText(r);
    form.qualityLineEdit->setText(grade);
    form.qualityLineEdit->setCursorPosition(0);
    // The grade may carry a full sentence of reason, too long for the field.
    form.qualityLineEdit->setToolTip(grade);

    showLabels(form, r, elapsedMs);
}

void CalibrationPresenter::showLabels(Ui_MagnetoCalibrationDialog& form, const CalibrationResult& r,
                                      qint64 elapsedMs) {
    form.label_coverage->setText(coverageText(r, elapsedMs));
    form.label_coverage_hint->setText(hintText(r));
    form.label_fit_details->setText(detailsText(r));
    form.label_warning->setText(warningText(r));
    // The same test decides whether warningText is empty, so text and visibility agree.
    form.label_warning->setVisible(r.offsetWarning());
    // Both vectors hold one entry per input sample, repeats included, so their indices match.
    form.residualStrip->setResiduals(r.residual, r.rejected);

    const magcal::SphereCells& cells = magcal::SphereCells::instance();
    std::vector<QVector3D> missing;
    for (int i = 0; i < cells.count(); ++i) {
        // A cell past the end of the covered list counts as missing, so an empty list marks the
        // whole sphere without reading out of range.
        if (i < static_cast<int>(r.coverage.covered.size()) && r.coverage.covered[i]) continue;
        const Eigen::Vector3d& c = cells.centre(i);
        missing.emplace_back(float(c[0]), float(c[1]), float(c[2]));
    }
    form.openGLSphere->setCoverage(missing, r.coverage.fraction);
}

void CalibrationPresenter::showCollecting(Ui_MagnetoCalibrationDialog& form, int n, qint64 elapsedMs) {
    for (QLineEdit* e : {form.biasXLineEdit, form.biasYLineEdit, form.biasZLineEdit, form.scaleXLineEdit,
                         form.scaleYLineEdit, form.scaleZLineEdit, form.avgNormLineEdit, form.stdDevLineEdit,
                         form.qualityLineEdit, form.radiusLineEdit, form.biasUncertaintyLineEdit,
                         form.matrix00LineEdit, form.matrix01LineEdit, form.matrix02LineEdit, form.matrix10LineEdit,
                         form.matrix11LineEdit, form.matrix12LineEdit, form.matrix20LineEdit, form.matrix21LineEdit,
                         form.matrix22LineEdit})
        e->clear();
    // Clearing a line edit leaves its tooltip, which would still show the previous grade.
    form.qualityLineEdit->setToolTip(QString());
    form.samplesLineEdit->setText(QString::number(n));
    showCollectingLabels(form, n, elapsedMs);
}

void CalibrationPresenter::showCollectingLabels(Ui_MagnetoCalibrationDialog& form, int n, qint64 elapsedMs) {
    form.label_coverage->setText(tr("Collecting: %1 samples after %2").arg(n).arg(elapsedText(elapsedMs)));
    form.label_coverage_hint->setText(tr("Turn the device slowly about every axis."));
    form.label_fit_details->clear();
    form.label_warning->clear();
    // Stays hidden until showLabels sets the visibility from a result.
    form.label_warning->hide();
    form.residualStrip->clear();
    // No cells and a fraction below zero, which no measured coverage can have.
    form.openGLSphere->setCoverage({}, -1.f);
}
