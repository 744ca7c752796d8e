// The calibration dialog's sample files: Export Samples... and Import Samples...,
// in the format imu-magfit reads.

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "magneto_calibration_dialog.h"
#include "sample_file.h"
#include "ui_magneto_calibration_dialog.h"

QString MagnetoCalibrationDialog::chooseFile(bool save) {
    // Qt's own dialog: the same everywhere, and tests can drive it.
    QFileDialog chooser(this, save ? tr("Export Samples") : tr("Import Samples"));
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    chooser.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    chooser.setNameFilters({tr("Sample files (*.txt *.csv)"), tr("All files (*)")});
    if (save) chooser.setDefaultSuffix(QStringLiteral("txt"));
    if (!sampleFolder.isEmpty()) chooser.setDirectory(sampleFolder);
    if (chooser.exec() != QDialog::Accepted) return QString();
    const QString path = chooser.selectedFiles().value(0);
    if (!path.isEmpty()) sampleFolder = QFileInfo(path).absolutePath();
    return path;
}

void MagnetoCalibrationDialog::exportSamples() {
    if (samples.empty()) {
        log(tr("No samples to export."));
        return;
    }
    const QString path = chooseFile(true);
    if (!path.isEmpty()) exportSamplesTo(path);
}

void MagnetoCalibrationDialog::importSamples() {
    if (collecting || loading) return;
    const QString path = chooseFile(false);
    if (!path.isEmpty()) importSamplesFrom(path);
}

bool MagnetoCalibrationDialog::exportSamplesTo(const QString& path) {
    std::string error;
    if (!magcal::writeSampleFile(QFile::encodeName(path).toStdString(), samples, error)) {
        log(tr("Cannot write %1: %2").arg(path, QString::fromLocal8Bit(error.c_str())));
        return false;
    }
    log(tr("Exported %1 samples to %2").arg(samples.size()).arg(path));
    return true;
}

// Like a load from the device: the file's samples replace the collected ones and
// are fitted and graded at once.
bool MagnetoCalibrationDialog::importSamplesFrom(const QString& path) {
    if (collecting || loading) return false;
    magcal::SampleSet read;
    magcal::SampleFileError error;
    if (!magcal::readSampleFile(QFile::encodeName(path).toStdString(), read, error)) {
        switch (error.kind) {
        case magcal::SampleFileError::CannotOpen:
            log(tr("Cannot read %1: %2").arg(path, QString::fromLocal8Bit(error.text.c_str())));
            break;
        case magcal::SampleFileError::NotThreeNumbers:
            log(tr("%1: line %2 is not three numbers: %3")
                    .arg(path)
                    .arg(error.line)
                    .arg(QString::fromUtf8(error.text.c_str())));
            break;
        case magcal::SampleFileError::TooFewSamples:
        case magcal::SampleFileError::None:
            log(tr("%1: fewer than %2 samples").arg(path).arg(magcal::MIN_FILE_SAMPLES));
            break;
        }
        return false;
    }
    samples = std::move(read);
    collectedForMs = -1;
    log(tr("Imported %1 samples from %2").arg(samples.size()).arg(path));
    refitAndShow();
    stopAndReport();
    return true;
}
