// The calibration dialog's sample files: Export Samples... and Import Samples...,
// in the format imu-magfit reads.

#include <QFile>

#include <charconv>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "magneto_calibration_dialog.h"
#include "sample_file.h"
#include "sample_import.h"
#include "ui_magneto_calibration_dialog.h"

// Blocks until the user decides, and returns an empty string when the chooser is dismissed.
// Callers must treat that as "do nothing". exec() runs its own event loop, so timers, device
// replies and import signals still reach this dialog while the chooser is open.
QString MagnetoCalibrationDialog::chooseFile(bool save) {
    // Qt's own dialog: the same everywhere, and tests can drive it.
    QFileDialog chooser(this, save ? tr("Export Samples") : tr("Import Samples"));
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    chooser.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    chooser.setNameFilters({tr("Sample files (*.txt *.csv)"), tr("All files (*)")});
    // A name typed without an extension gets .txt, so the import filter finds the file again.
    if (save) chooser.setDefaultSuffix(QStringLiteral("txt"));
    if (chooser.exec() != QDialog::Accepted) return QString();
    return chooser.selectedFiles().value(0);
}

void MagnetoCalibrationDialog::exportSamples() {
    // Tested before the chooser opens, so nobody picks a name for nothing. exportSamplesTo makes
    // no such test itself.
    if (samples.empty()) {
        log(tr("No samples to export."));
        return;
    }
    const QString path = chooseFile(true);
    if (!path.isEmpty()) exportSamplesTo(path);
}

void MagnetoCalibrationDialog::importSamples() {
    // Only keeps the chooser from opening in vain. The state can change while it is open, so
    // importSamplesFrom tests again, and it also refuses while an apply or save is pending.
    if (collecting || loading || isImporting()) return;
    const QString path = chooseFile(false);
    if (!path.isEmpty()) importSamplesFrom(path);
}

// The result on show goes along as comments (the reader skips them), so the file
// says what was fitted and sent: the bias and all nine terms of the matrix.
bool MagnetoCalibrationDialog::exportSamplesTo(const QString& path) {
    std::vector<std::string> comments;
    if (haveResult) {
        auto exact = [](float v) {
            char buffer[32];
            // Without a precision argument to_chars writes the shortest text that reads back as
            // the same float, and it uses a point as decimal separator whatever the locale. It
            // adds no terminating NUL, so the string is built from the two pointers.
            const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
            return std::string(buffer, r.ptr);
        };
        std::string line = "bias: " + exact(result.bias[0]) + ' ' + exact(result.bias[1]) + ' ' + exact(result.bias[2]);
        comments.push_back(line);
        line = "matrix (row by row, corrected = matrix * (raw - bias)):";
        // Row-major order: i = 5 gives row 1, column 2. The space goes before each number, which
        // also separates the first one from the colon.
        for (int i = 0; i < 9; ++i) line += ' ' + exact(result.U(i / 3, i % 3));
        comments.push_back(line);
        comments.push_back(std::string("grade: ") + magcal::gradeText(result.grade));
    }
    std::string error;
    // The path goes out in the encoding the file system uses, and the system's error text is
    // decoded from the local 8-bit encoding below.
    if (!magcal::writeSampleFile(QFile::encodeName(path).toStdString(), samples, error, comments)) {
        log(tr("Cannot write %1: %2").arg(path, QString::fromLocal8Bit(error.c_str())));
        return false;
    }
    log(tr("Exported %1 samples to %2").arg(samples.size()).arg(path));
    return true;
}

// Builds the reader and its progress row, hidden until an import starts. The form must already be
// set up, because the row goes into its root layout. Until this has run, importer is null:
// isImporting() is false and importSamplesFrom refuses. A second call would add a second row and
// reader.
void MagnetoCalibrationDialog::makeImportLine() {
    importer = new SampleImport(this);
    importLine = new QWidget(this);
    importLine->setObjectName(QStringLiteral("import_line"));
    importLabel = new QLabel(importLine);
    importLabel->setObjectName(QStringLiteral("label_import"));
    importCancel = new QPushButton(tr("Cancel Import"), importLine);
    importCancel->setObjectName(QStringLiteral("push_import_cancel"));
    auto* row = new QHBoxLayout(importLine);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(importLabel, 1);
    row->addWidget(importCancel);
    form->verticalLayout_root->addWidget(importLine);
    importLine->hide();
    connect(importCancel, &QPushButton::clicked, this, &MagnetoCalibrationDialog::cancelImport);
    connect(importer, &SampleImport::finished, this, &MagnetoCalibrationDialog::onImportFinished);
    connect(importer, &SampleImport::progress, this, &MagnetoCalibrationDialog::onImportProgress);
}

bool MagnetoCalibrationDialog::isImporting() const { return importer && importer->isRunning(); }

// Like a load from the device: the file's samples replace the collected ones and
// are fitted and graded at once, once the reader has them.
bool MagnetoCalibrationDialog::importSamplesFrom(const QString& path) {
    // start() stands last in the chain on purpose: the earlier tests short-circuit, so the reader
    // never starts while a collection, load or device command could touch the same samples. After
    // a refusal the progress row stays as it was.
    if (collecting || loading || commandTicket || !importer || !importer->start(path)) return false;
    importLabel->setText(tr("Reading %1 ...").arg(path));
    importLine->show();
    updateButtons();
    return true;
}

void MagnetoCalibrationDialog::onImportProgress(qint64 bytesRead, qint64 fileSize) {
    // Without a known size there is no percentage to give, so the amount read is shown instead.
    // With one, 1500 of 4000 bytes gives 150000 / 4000 = 37, and qMin holds the figure at 100
    // should more bytes be read than the size announced.
    if (fileSize > 0)
        importLabel->setText(tr("Reading %1: %2 %").arg(importer->path()).arg(qMin<qint64>(100, bytesRead * 100 / fileSize)));
    else
        importLabel->setText(tr("Reading %1: %2 kB").arg(importer->path()).arg(bytesRead / 1024));
}

void MagnetoCalibrationDialog::cancelImport() {
    // Without a running import there is nothing to stop, and the log must not claim a
    // cancellation.
    if (!isImporting()) return;
    importer->cancel();
    importLine->hide();
    log(tr("Import of %1 cancelled.").arg(importer->path()));
    updateButtons();
}

void MagnetoCalibrationDialog::onImportFinished(bool ok) {
    importLine->hide();
    updateButtons();
    // A failed import returns before samples is touched, so the earlier samples and their fit stay
    // in place.
    if (!ok) {
        logImportError();
        return;
    }
    samples = importer->samples();
    // Otherwise the length of an earlier collection would be taken for that of the imported
    // samples.
    collectedForMs = -1;
    const QString path = importer->path();
    if (importer->info().skippedRows > 0)
        log(tr("Imported %1 samples from %2 (%3 rows without the raw field skipped)")
                .arg(samples.size())
                .arg(path)
                .arg(importer->info().skippedRows));
    else
        log(tr("Imported %1 samples from %2").arg(samples.size()).arg(path));
    // The fit works on the samples member, so this has to follow the assignment above, and the
    // report comes last because it needs the new result.
    refitAndShow();
    stopAndReport();
}

void MagnetoCalibrationDialog::logImportError() {
    const magcal::SampleFileError& error = importer->error();
    const QString path = importer->path();
    // Text quoted from the sample file is decoded as UTF-8. The CannotOpen case holds a system
    // message instead and decodes it separately.
    const QString quote = QString::fromUtf8(error.text.c_str());
    switch (error.kind) {
    case magcal::SampleFileError::CannotOpen:
        log(tr("Cannot read %1: %2").arg(path, QString::fromLocal8Bit(error.text.c_str())));
        break;
    case magcal::SampleFileError::NotThreeNumbers:
        log(tr("%1: line %2 is not three numbers: %3").arg(path).arg(error.line).arg(quote));
        break;
    case magcal::SampleFileError::NotRegularFile:
        log(tr("%1 is not a regular file: choose a file of samples.").arg(path));
        break;
    case magcal::SampleFileError::LineTooLong:
        log(tr("%1: line %2 is longer than %3 bytes: %4").arg(path).arg(error.line).arg(magcal::MAX_LINE_BYTES).arg(quote));
        break;
    case magcal::SampleFileError::TooManySamples:
        log(tr("%1: more than %2 samples").arg(path).arg(magcal::MAX_FILE_SAMPLES));
        break;
    case magcal::SampleFileError::NotText:
        log(tr("%1: line %2 is not text (NUL bytes): the file is binary or UTF-16; save it as UTF-8 text.")
                .arg(path)
                .arg(error.line));
        break;
    case magcal::SampleFileError::NoSuchColumn:
        log(tr("%1: no column %2").arg(path, quote));
        break;
    case magcal::SampleFileError::NoRawField:
        log(tr("%1: the recording has no raw magnetic field: switch the raw field on in Settings before recording")
                .arg(path));
        break;
    // Silent because cancelImport has already logged the cancellation.
    case magcal::SampleFileError::Cancelled:
        break;
    case magcal::SampleFileError::TooFewSamples:
    case magcal::SampleFileError::None:
        log(tr("%1: fewer than %2 samples").arg(path).arg(magcal::MIN_FILE_SAMPLES));
        break;
    }
}
