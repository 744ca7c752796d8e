#pragma once
// Asks before a profile is applied: each setting it would write, with the
// device's value and the profile's. OK applies, Cancel writes nothing.

#include <QDialog>

#include <vector>

#include "profile/profile_diff.h"

class QLabel;
class QPushButton;
class QTableWidget;

class ProfileChangesDialog : public QDialog {
    Q_OBJECT
public:
    ProfileChangesDialog(const std::vector<profile::Difference>& changes, const QString& fileName, QWidget* parent);

    // The name of a setting as the settings dialog shows it.
    static QString settingName(profile::Setting s);

protected:
    void changeEvent(QEvent* event) override;

private:
    // Every text on show, on construction and after each language change.
    void retranslateTexts();

    std::vector<profile::Difference> changes;
    QString fileName;
    QLabel* label;
    QTableWidget* table;
    QLabel* note;
    QPushButton* apply;
};
