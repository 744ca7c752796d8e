#include "about_dialog.h"
AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {}
