#pragma once
// Reads and drives the settings dialog's form by object name, as a user sees it.

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QtTest>

#include <utility>

#include "dialogs/settings_dialog.h"

struct BoxValue {
    const char* name;
    unsigned short value;
};
// The box-to-bit map as the device defines the output mask.
inline const BoxValue kBoxes[] = {
    {"check_ang_rates", 0x01}, {"check_lin_acc", 0x02},     {"check_quaternion", 0x04},
    {"check_pressure", 0x08},  {"check_covariance", 0x10}, {"check_euler", 0x20},
    {"check_mag", 0x40},       {"check_sync", 0x80},      {"check_mag_raw", 0x100},
};

// What each save the dialog reported says, as the main window's status line shows it.
struct SavedLog {
    explicit SavedLog(SettingsDialog* dialog) {
        QObject::connect(dialog, &SettingsDialog::settingsSaved,
                         [this](const std::vector<profile::Setting>& written) { texts << SettingsDialog::savedText(written); });
    }
    QStringList texts;
};

inline QComboBox* combo(QWidget* w, const char* name) { return w->findChild<QComboBox*>(name); }
inline QPushButton* button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(name); }

// The mask the check boxes show.
inline unsigned short shownMask(QWidget* dialog) {
    unsigned short mask = 0;
    for (const BoxValue& b : kBoxes)
        if (dialog->findChild<QCheckBox*>(b.name)->isChecked()) mask |= b.value;
    return mask;
}

inline void setShownMask(QWidget* dialog, unsigned short mask) {
    for (const BoxValue& b : kBoxes) dialog->findChild<QCheckBox*>(b.name)->setChecked(mask & b.value);
}

inline void click(QWidget* dialog, const char* name) {
    QTest::mouseClick(button(dialog, name), Qt::LeftButton);
}

// Replaces the current item's text, as a form with other lists would offer it.
inline void setCurrentText(QComboBox* c, const QString& text) { c->setItemText(c->currentIndex(), text); }

// Clicks a check box on its indicator (its centre may lie beyond the label).
inline void clickBox(QWidget* dialog, const char* name) {
    QCheckBox* box = dialog->findChild<QCheckBox*>(name);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
}
