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
    d.cwiseAbs().maxCoeff(&k);
    *axis = k;
    *positive = d[k] >= 0.0;
    return QString(*positive ? QStringLiteral("+") : QStringLiteral("-")) + QChar("XYZ"[k]);
}

}  // namespace

QString CalibrationPresenter::reasonText(Reason reason) {
    switch (reason) {
    case Reason::None: return QString();
    case Reason::SampleNotFinite: return tr("a sample is not a finite number");
    case Reason::TooFewSamples: return tr("too few samples: collect at least 50");
    case Reason::ResultNotFinite: return tr("the fit is not a finite number");
    case Reason::NotEllipsoid: return tr("not an ellipsoid: turn the device about every axis");
    case Reason::NotConverged: return tr("did not converge");
    case Reason::CentreUndetermined: return tr("centre not determined: turn the device about every axis");
    case Reason::LowCoverage: return tr("coverage below 40 %: turn the device through more directions");
    case Reason::LargeSpread: return tr("corrected magnitudes spread by 8 % or more");
    }
    return QString();
}

QString CalibrationPresenter::gradeText(const CalibrationResult& r) {
    switch (r.grade) {
    case magcal::Grade::Good: return tr("Good");
    case magcal::Grade::Acceptable: return tr("Acceptable");
    case magcal::Grade::Bad: break;
    }
    return tr("Bad (%1)").arg(reasonText(r.reason));
}

QString CalibrationPresenter::elapsedText(qint64 ms) {
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString CalibrationPresenter::coverageText(const CalibrationResult& r, qint64 elapsedMs) {
    const int percent = qRound(r.coverage.fraction * 100.f);
    if (!r.coverage.known) return tr("Coverage: unknown until the fit is an ellipsoid");
    if (elapsedMs < 0) return tr("Coverage: %1 % of directions").arg(percent);
    return tr("Coverage: %1 % of directions after %2").arg(percent).arg(elapsedText(elapsedMs));
}

// The field points mostly downward (mid latitudes, northern hemisphere), so a
// device axis sees the field when it points down.
QString CalibrationPresenter::hintText(const CalibrationResult& r) {
    if (r.coverage.fraction >= magcal::GOOD_COVERAGE) return tr("Enough directions for a good calibration.");
    if (r.coverage.largestGapCells == 0 || r.coverage.largestGap.isZero())
        return tr("Turn the device slowly about every axis.");
    int axis = 0;
    bool positive = true;
    const QString name = axisName(r.coverage.largestGap, &axis, &positive);
    if (axis == 2 && positive) return tr("Largest gap around +Z: turn the device upside down.");
    if (axis == 2) return tr("Largest gap around -Z: turn the device right side up.");
    return tr("Largest gap around %1: tip the device's %1 side down.").arg(name);
}

QString CalibrationPresenter::detailsText(const CalibrationResult& r) {
    const QString centre = std::isfinite(r.centreUncertainty)
                               ? tr("%1 % of the radius").arg(QString::number(r.centreUncertainty * 100.0, 'g', 2))
                               : tr("undetermined");
    QString passes = QString::number(r.fit.passes);
    if (!r.fit.converged) passes = tr("%1, not converged").arg(passes);
    return tr("Samples used: %1, rejected: %2 · relative spread: %3 · centre uncertainty: %4 · passes: %5")
        .arg(r.used)
        .arg(r.rejectedCount)
        .arg(QString::number(r.spread, 'f', 4))
        .arg(centre, passes);
}

void CalibrationPresenter::show(Ui_MagnetoCalibrationDialog& form, const CalibrationResult& r, qint64 elapsedMs) {
    const Eigen::Vector3f scale = r.scale();
    form.biasXLineEdit->setText(number(r.bias[0]));
    form.biasYLineEdit->setText(number(r.bias[1]));
    form.biasZLineEdit->setText(number(r.bias[2]));
    form.scaleXLineEdit->setText(number(scale[0]));
    form.scaleYLineEdit->setText(number(scale[1]));
    form.scaleZLineEdit->setText(number(scale[2]));
    form.avgNormLineEdit->setText(QString::number(r.mean, 'f', 4));
    form.stdDevLineEdit->setText(QString::number(r.std, 'f', 4));
    form.samplesLineEdit->setText(QString::number(r.used + r.rejectedCount));
    const QString grade = gradeText(r);
    form.qualityLineEdit->setText(grade);
    form.qualityLineEdit->setCursorPosition(0);
    form.qualityLineEdit->setToolTip(grade);

    showLabels(form, r, elapsedMs);
}

void CalibrationPresenter::showLabels(Ui_MagnetoCalibrationDialog& form, const CalibrationResult& r,
                                      qint64 elapsedMs) {
    form.label_coverage->setText(coverageText(r, elapsedMs));
    form.label_coverage_hint->setText(hintText(r));
    form.label_fit_details->setText(detailsText(r));

    const magcal::SphereCells& cells = magcal::SphereCells::instance();
    std::vector<QVector3D> missing;
    for (int i = 0; i < cells.count(); ++i) {
        if (i < static_cast<int>(r.coverage.covered.size()) && r.coverage.covered[i]) continue;
        const Eigen::Vector3d& c = cells.centre(i);
        missing.emplace_back(float(c[0]), float(c[1]), float(c[2]));
    }
    form.openGLSphere->setCoverage(missing, r.coverage.fraction);
}

void CalibrationPresenter::showCollecting(Ui_MagnetoCalibrationDialog& form, int n, qint64 elapsedMs) {
    for (QLineEdit* e : {form.biasXLineEdit, form.biasYLineEdit, form.biasZLineEdit, form.scaleXLineEdit,
                         form.scaleYLineEdit, form.scaleZLineEdit, form.avgNormLineEdit, form.stdDevLineEdit,
                         form.qualityLineEdit})
        e->clear();
    form.qualityLineEdit->setToolTip(QString());
    form.samplesLineEdit->setText(QString::number(n));
    showCollectingLabels(form, n, elapsedMs);
}

void CalibrationPresenter::showCollectingLabels(Ui_MagnetoCalibrationDialog& form, int n, qint64 elapsedMs) {
    form.label_coverage->setText(tr("Collecting: %1 samples after %2").arg(n).arg(elapsedText(elapsedMs)));
    form.label_coverage_hint->setText(tr("Turn the device slowly about every axis."));
    form.label_fit_details->clear();
    form.openGLSphere->setCoverage({}, -1.f);
}
