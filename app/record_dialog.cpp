/*
 * Builds a form with one row per output path and hands the paths back through csvPath() and
 * rawPath(); no file is created or written here. Edits and ticks of the check box run
 * updateState(), which decides whether OK can be pressed. OK goes through accept(), which asks
 * before a file is replaced. The raw path starts beside the CSV path and follows a browsed CSV
 * path while the raw row is unticked.
 */
#include "record_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString defaultCsvPath() {
    return QDir::home().filePath(QStringLiteral("imu-recording.csv"));
}

// Keeps the folder and swaps the last extension: /data/run.1.csv gives /data/run.1.imucap, since
// completeBaseName() cuts only at the last dot.
QString captureBeside(const QString& csv) {
    const QFileInfo info(csv);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".imucap"));
}

}  // namespace

RecordDialog::RecordDialog(QWidget* parent) : QDialog(parent) {
    csvLabel = new QLabel(this);
    csvEdit = new QLineEdit(defaultCsvPath(), this);
    csvEdit->setObjectName(QStringLiteral("lineEdit_csv"));
    csvBrowse = new QPushButton(this);
    csvBrowse->setObjectName(QStringLiteral("push_browseCsv"));
    rawCheck = new QCheckBox(this);
    rawCheck->setObjectName(QStringLiteral("check_raw"));
    rawEdit = new QLineEdit(captureBeside(csvEdit->text()), this);
    rawEdit->setObjectName(QStringLiteral("lineEdit_raw"));
    rawBrowse = new QPushButton(this);
    rawBrowse->setObjectName(QStringLiteral("push_browseRaw"));
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    csvLabel->setBuddy(csvEdit);

    auto* grid = new QGridLayout;
    grid->addWidget(csvLabel, 0, 0);
    grid->addWidget(csvEdit, 0, 1);
    grid->addWidget(csvBrowse, 0, 2);
    grid->addWidget(rawCheck, 1, 0);
    grid->addWidget(rawEdit, 1, 1);
    grid->addWidget(rawBrowse, 1, 2);
    grid->setColumnMinimumWidth(1, 360);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    connect(csvBrowse, &QPushButton::clicked, this, &RecordDialog::browseCsv);
    connect(rawBrowse, &QPushButton::clicked, this, &RecordDialog::browseRaw);
    connect(rawCheck, &QCheckBox::toggled, this, &RecordDialog::updateState);
    // textChanged also fires for setText(), unlike textEdited, so paths set by setFolder() and the
    // browse methods update the OK button too.
    connect(csvEdit, &QLineEdit::textChanged, this, &RecordDialog::updateState);
    connect(rawEdit, &QLineEdit::textChanged, this, &RecordDialog::updateState);
    connect(buttons, &QDialogButtonBox::accepted, this, &RecordDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    retranslate();
    // The connections cover later changes only; this first call disables the raw row, whose box
    // starts unticked.
    updateState();
}

// An empty or missing folder leaves both paths as they stand. Otherwise both are replaced,
// including anything typed there.
void RecordDialog::setFolder(const QString& folder) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
    csvEdit->setText(QDir(folder).filePath(QFileInfo(defaultCsvPath()).fileName()));
    rawEdit->setText(captureBeside(csvEdit->text()));
}

QString RecordDialog::csvPath() const { return csvEdit->text().trimmed(); }

// The field keeps its text while the box is unticked, but callers then get an empty path, so
// accept() does not ask about a file that will not be recorded.
QString RecordDialog::rawPath() const { return rawCheck->isChecked() ? rawEdit->text().trimmed() : QString(); }

void RecordDialog::browseCsv() {
    // The chooser is told not to ask about an existing file because accept() does; otherwise the
    // user would be asked twice.
    const QString path = QFileDialog::getSaveFileName(this, tr("Record to File"), csvEdit->text(),
                                                      tr("CSV files (*.csv);;All files (*)"), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    // Empty when the chooser was cancelled; the old path stays.
    if (path.isEmpty()) return;
    csvEdit->setText(path);
    // Once the raw row is ticked its path may be the user's own choice, so it no longer follows
    // the CSV path.
    if (!rawCheck->isChecked()) rawEdit->setText(captureBeside(path));
}

void RecordDialog::browseRaw() {
    const QString path = QFileDialog::getSaveFileName(this, tr("Record raw bytes"), rawEdit->text(),
                                                      tr("Raw captures (*.imucap);;All files (*)"), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (!path.isEmpty()) rawEdit->setText(path);
}

// A path typed or left at its default is not confirmed by the file chooser, and
// an earlier recording would be lost without a word.
void RecordDialog::accept() {
    for (const QString& path : {csvPath(), rawPath()}) {
        if (path.isEmpty() || !QFileInfo::exists(path)) continue;
        const auto answer = QMessageBox::question(this, tr("Record to File"),
                                                  tr("%1 already exists. Replace it?").arg(path),
                                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        // Any answer but Yes, for either file, returns to the open dialog with both paths kept for
        // editing.
        if (answer != QMessageBox::Yes) return;
    }
    QDialog::accept();
}

void RecordDialog::updateState() {
    rawEdit->setEnabled(rawCheck->isChecked());
    rawBrowse->setEnabled(rawCheck->isChecked());
    const bool raw = !rawPath().isEmpty();
    const bool rawWanted = rawCheck->isChecked();
    // OK needs at least one path, and a ticked raw row must not be blank. With the CSV blank and
    // raw ticked and filled, (false || true) && (false || true) enables it; with the CSV filled
    // and raw ticked but blank, (false || false) disables it.
    buttons->button(QDialogButtonBox::Ok)->setEnabled((!rawWanted || raw) && (!csvPath().isEmpty() || raw));
}

void RecordDialog::retranslate() {
    setWindowTitle(tr("Record to File"));
    csvLabel->setText(tr("Decoded data (CSV):"));
    csvBrowse->setText(tr("Browse…"));
    rawCheck->setText(tr("Record raw bytes:"));
    rawBrowse->setText(tr("Browse…"));
    rawCheck->setToolTip(tr("Also save the bytes exactly as read from the port, for replay with imu-sim --replay."));
}

void RecordDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}
