#pragma once
// Placeholder until the dialog lands; keeps the constructor the window uses.
#include <QDialog>

class HelpDialog : public QDialog {
    Q_OBJECT
public:
    explicit HelpDialog(QWidget* parent = nullptr);
};
