#include "profile_changes_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

ProfileChangesDialog::ProfileChangesDialog(const std::vector<profile::Difference>& changes,
                                           const QString& fileName, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(tr("Load Profile"));
    auto* layout = new QVBoxLayout(this);
    label = new QLabel(tr("Applying %1 writes these settings to the device:").arg(fileName), this);
    label->setObjectName(QStringLiteral("label_profile_changes"));
    label->setWordWrap(true);
    layout->addWidget(label);

    table = new QTableWidget(static_cast<int>(changes.size()), 3, this);
    table->setObjectName(QStringLiteral("table_profile_changes"));
    table->setHorizontalHeaderLabels({tr("Setting"), tr("Device"), tr("Profile")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    for (int row = 0; row < static_cast<int>(changes.size()); ++row) {
        const profile::Difference& d = changes[static_cast<std::size_t>(row)];
        table->setItem(row, 0, new QTableWidgetItem(settingName(d.setting)));
        // The device cannot be asked for these, so they are written every time.
        table->setItem(row, 1, new QTableWidgetItem(d.deviceKnown ? d.deviceValue : tr("not reported")));
        const bool correction = d.setting == profile::Setting::Correction;
        table->setItem(row, 2, new QTableWidgetItem(correction ? tr("bias %1").arg(d.profileValue) : d.profileValue));
    }
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table);

    auto* note = new QLabel(tr("The device does not report its zero threshold or magnetometer correction; "
                               "a profile's values for them are always written."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Apply"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(520, 320);
}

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
