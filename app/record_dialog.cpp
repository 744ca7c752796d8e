/*
 * Asks where to record decoded data, as CSV or MCAP, and whether to keep the raw bytes as well.
 * The path field leads: each change of its text lets followPath() set the format from the ending
 * and updateState() decide whether OK is available, while picking a format rewrites the ending
 * through formatChosen(). The dialog creates no file itself; csvPath() and rawPath() give the
 * result, and accept() asks before an existing file is replaced.
 */
#include "record_dialog.h"

#include <QCheckBox>
#include <QComboBox>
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

// The values are the row numbers in formatBox, so the order here and the order of the rows must
// stay the same.
enum Format { CSV, MCAP };

bool isMcap(const QString& path) { return path.trimmed().endsWith(QLatin1String(".mcap"), Qt::CaseInsensitive); }

QString withSuffix(const QString& path, Format format) {
    const QFileInfo info(path.trimmed());
    const QString suffix = format == MCAP ? QStringLiteral(".mcap") : QStringLiteral(".csv");
    // A known ending is swapped and an unknown one kept as part of the name: "run.csv" becomes
    // "run.mcap", but "run.v2" becomes "run.v2.mcap".
    const QString base = info.suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0 || isMcap(path)
                             ? info.completeBaseName() : info.fileName();
    return info.dir().filePath(base + suffix);
}

QString captureBeside(const QString& csv) {
    const QFileInfo info(csv);
    // "/data/run.csv" gives "/data/run.imucap"; just the last ending is dropped, so "a.b.csv"
    // gives "a.b.imucap".
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".imucap"));
}

}  // namespace

RecordDialog::RecordDialog(QWidget* parent) : QDialog(parent) {
    formatLabel = new QLabel(this);
    formatBox = new QComboBox(this);
    formatBox->setObjectName(QStringLiteral("comboBox_format"));
    // The rows start without text because retranslate() names them by index, which needs them to
    // exist.
    formatBox->addItem(QString());
    formatBox->addItem(QString());
    formatLabel->setBuddy(formatBox);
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
    grid->addWidget(formatLabel, 0, 0);
    grid->addWidget(formatBox, 0, 1, 1, 2);
    grid->addWidget(csvLabel, 1, 0);
    grid->addWidget(csvEdit, 1, 1);
    grid->addWidget(csvBrowse, 1, 2);
    grid->addWidget(rawCheck, 2, 0);
    grid->addWidget(rawEdit, 2, 1);
    grid->addWidget(rawBrowse, 2, 2);
    grid->setColumnMinimumWidth(1, 360);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    connect(csvBrowse, &QPushButton::clicked, this, &RecordDialog::browseCsv);
    connect(rawBrowse, &QPushButton::clicked, this, &RecordDialog::browseRaw);
    connect(rawCheck, &QCheckBox::toggled, this, &RecordDialog::updateState);
    connect(csvEdit, &QLineEdit::textChanged, this, &RecordDialog::updateState);
    connect(csvEdit, &QLineEdit::textChanged, this, &RecordDialog::followPath);
    // activated is not emitted when followPath() sets the index in code, so the path and the
    // format do not keep changing each other.
    connect(formatBox, qOverload<int>(&QComboBox::activated), this, &RecordDialog::formatChosen);
    connect(rawEdit, &QLineEdit::textChanged, this, &RecordDialog::updateState);
    connect(buttons, &QDialogButtonBox::accepted, this, &RecordDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    retranslate();
    // No signal has come yet, so the raw fields would otherwise stay enabled beside an unticked
    // box.
    updateState();
}

void RecordDialog::setFolder(const QString& folder) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
    // Goes back to the default name in the new folder but keeps the chosen format: "/data" with
    // MCAP gives "/data/imu-recording.mcap". An empty or missing folder has left both paths as
    // they were.
    csvEdit->setText(withSuffix(QDir(folder).filePath(QFileInfo(defaultCsvPath()).fileName()),
                                Format(formatBox->currentIndex())));
    // Has to follow the line above, since the capture's name is taken from the new path.
    rawEdit->setText(captureBeside(csvEdit->text()));
}

QString RecordDialog::csvPath() const { return csvEdit->text().trimmed(); }

// Empty while the box is unticked, even though the field still holds a path; accept() and
// updateState() take that as no raw capture.
QString RecordDialog::rawPath() const { return rawCheck->isChecked() ? rawEdit->text().trimmed() : QString(); }

void RecordDialog::browseCsv() {
    const QString filter = formatBox->currentIndex() == MCAP ? tr("MCAP files (*.mcap);;All files (*)")
                                                             : tr("CSV files (*.csv);;All files (*)");
    // The chooser does not ask about overwriting because accept() does, and the user would be
    // asked twice.
    const QString path = QFileDialog::getSaveFileName(this, tr("Record to File"), csvEdit->text(), filter, nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty()) return;
    csvEdit->setText(path);
    // The raw path follows the new name while the box is unticked; once ticked, it may be the
    // user's own choice and is left alone.
    if (!rawCheck->isChecked()) rawEdit->setText(captureBeside(path));
}

// The format decides the name's ending; a name typed with another ending decides the format.
void RecordDialog::formatChosen() {
    // Nothing to do when the ending already fits. The test is for .mcap alone, so "run.txt" fits
    // CSV and keeps its name, while choosing MCAP turns it into "run.txt.mcap". An empty path is
    // left empty, or it would become a name made of just the ending.
    if (csvPath().isEmpty() || isMcap(csvPath()) == (formatBox->currentIndex() == MCAP)) return;
    csvEdit->setText(withSuffix(csvPath(), Format(formatBox->currentIndex())));
}

// Any ending other than .mcap, or none, selects CSV.
void RecordDialog::followPath() { formatBox->setCurrentIndex(isMcap(csvPath()) ? MCAP : CSV); }

void RecordDialog::browseRaw() {
    const QString path = QFileDialog::getSaveFileName(this, tr("Record raw bytes"), rawEdit->text(),
                                                      tr("Raw captures (*.imucap);;All files (*)"), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (!path.isEmpty()) rawEdit->setText(path);
}

// A path typed or left at its default is not confirmed by the file chooser, and
// an earlier recording would be lost without a word.
void RecordDialog::accept() {
    // Each existing file gets its own question, the decoded one first. No is the default button,
    // and one refusal returns with the dialog still open, so the path can be changed.
    for (const QString& path : {csvPath(), rawPath()}) {
        if (path.isEmpty() || !QFileInfo::exists(path)) continue;
        const auto answer = QMessageBox::question(this, tr("Record to File"),
                                                  tr("%1 already exists. Replace it?").arg(path),
                                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) return;
    }
    QDialog::accept();
}

void RecordDialog::updateState() {
    rawEdit->setEnabled(rawCheck->isChecked());
    rawBrowse->setEnabled(rawCheck->isChecked());
    const bool raw = !rawPath().isEmpty();
    const bool rawWanted = rawCheck->isChecked();
    // With the box unticked, raw is false and a decoded path is needed. With it ticked, a raw path
    // is needed and is enough: the decoded path may be empty, for a recording of raw bytes alone.
    // Ticked with an empty raw field keeps OK off even when the decoded path is filled in.
    buttons->button(QDialogButtonBox::Ok)->setEnabled((!rawWanted || raw) && (!csvPath().isEmpty() || raw));
}

void RecordDialog::retranslate() {
    setWindowTitle(tr("Record to File"));
    formatLabel->setText(tr("Format:"));
    // Renaming a row leaves the current index alone, so a language change does not lose the chosen
    // format.
    formatBox->setItemText(CSV, tr("CSV (spreadsheets, imu-magfit)"));
    formatBox->setItemText(MCAP, tr("MCAP (ROS 2 messages: Foxglove, PlotJuggler, ros2 bag)"));
    csvLabel->setText(tr("Decoded data:"));
    csvBrowse->setText(tr("Browse…"));
    rawCheck->setText(tr("Record raw bytes:"));
    rawBrowse->setText(tr("Browse…"));
    rawCheck->setToolTip(tr("Also save the bytes exactly as read from the port, for replay with imu-sim --replay."));
}

void RecordDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}
