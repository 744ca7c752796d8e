#pragma once
// Placeholder until the dialog lands; keeps the constructor the window uses.
#include <QDialog>

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
};
