/*
 * Shows a list of setting differences as a three-column table and returns the user's choice as the
 * dialog's accepted or rejected result; it writes nothing itself. The constructor builds the
 * widgets without texts, and retranslateTexts fills them all in, both then and after a language
 * change. The dialog keeps copies of the differences and the file name for that purpose.
 */
#include "profile_changes_dialog.h"

#include "screen_fit.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

ProfileChangesDialog::ProfileChangesDialog(const std::vector<profile::Difference>& changes,
                                           const QString& fileName, QWidget* parent)
    : QDialog(parent), changes(changes), fileName(fileName) {
    auto* layout = new QVBoxLayout(this);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label_profile_changes"));
    label->setWordWrap(true);
    layout->addWidget(label);

    table = new QTableWidget(static_cast<int>(changes.size()), 3, this);
    table->setObjectName(QStringLiteral("table_profile_changes"));
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    // Each cell gets an empty item now, because item() returns null for a cell without one and
    // retranslateTexts writes through that pointer unchecked.
    for (int row = 0; row < table->rowCount(); ++row)
        for (int column = 0; column < 3; ++column)
            table->setItem(row, column, new QTableWidgetItem);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table);

    note = new QLabel(this);
    note->setObjectName(QStringLiteral("label_profile_note"));
    note->setWordWrap(true);
    layout->addWidget(note);

    // Not the standard OK button: a button box gives its standard buttons their
    // own texts back on every language change.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    // The accept role is what ties this button to the accepted signal below. Its text stays empty
    // until retranslateTexts runs.
    apply = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    apply->setObjectName(QStringLiteral("push_apply_profile"));
    // Pressing Enter applies the profile.
    apply->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Has to follow the creation of the widgets, since it writes to the label, the table, the note
    // and the button.
    retranslateTexts();
    screenfit::keepOnScreen(this);
}

void ProfileChangesDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslateTexts();
    QDialog::changeEvent(event);
}

void ProfileChangesDialog::retranslateTexts() {
    setWindowTitle(tr("Load Profile"));
    label->setText(tr("Applying %1 writes these settings to the device:").arg(fileName));
    table->setHorizontalHeaderLabels({tr("Setting"), tr("Device"), tr("Profile")});
    table->setAccessibleName(tr("Settings the profile changes"));
    // Row n shows changes[n]. This holds because the rows are made from the same list, which stays
    // as it is, and sorting is not turned on for the table.
    for (int row = 0; row < table->rowCount(); ++row) {
        const profile::Difference& d = changes[static_cast<std::size_t>(row)];
        table->item(row, 0)->setText(settingName(d.setting));
        // The device cannot be asked for these, so they are written every time.
        table->item(row, 1)->setText(d.deviceKnown ? d.deviceValue : tr("not reported"));
        // The correction's value is marked as a bias; other settings show the profile's value as
        // it stands.
        const bool correction = d.setting == profile::Setting::Correction;
        table->item(row, 2)->setText(correction ? tr("bias %1").arg(d.profileValue) : d.profileValue);
    }
    note->setText(tr("The device does not report its zero threshold or magnetometer correction; "
                     "a profile's values for them are always written."));
    apply->setText(tr("Apply"));
}

// Static, so other code can name a setting without a dialog. The switch has no default, which lets
// compilers warn when a new enumerator lacks a name; a value outside the cases gives an empty
// string.
QString ProfileChangesDialog::settingName(profile::Setting s) {
    switch (s) {
    case profile::Setting::DataRate: return tr("Data rate (Hz)");
    case profile::Setting::Outputs: return tr("Outputs");
    case profile::Setting::BaudRate: return tr("Baud rate");
    case profile::Setting::ZeroThreshold: return tr("Zero threshold");
    case profile::Setting::Correction: return tr("Magnetometer correction");
    }
    return QString();
}
