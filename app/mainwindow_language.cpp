// The Language menu and the main window's retranslation.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>

#include "app/app_settings.h"
#include "app/spoken_value.h"

void MainWindow::createLanguageMenu() {
    languageGroup = new QActionGroup(this);
    languageGroup->setExclusive(true);

    // Each name is translated once, here, so it always reads in its own language.
    QAction* english = ui->menuLanguage->addAction(tr("English"));
    english->setCheckable(true);
    english->setData(QStringLiteral("en"));
    languageGroup->addAction(english);

    QAction* turkish = ui->menuLanguage->addAction(tr("Türkçe"));
    turkish->setCheckable(true);
    turkish->setData(QStringLiteral("tr"));
    languageGroup->addAction(turkish);

    connect(languageGroup, &QActionGroup::triggered, this, &MainWindow::slotLanguageChanged);

    const auto actions = ui->menuLanguage->actions();
    for (QAction* action : actions) {
        if (action->isCheckable()) action->setChecked(action->data().toString() == QLatin1String("en"));
    }
}

// Beside the program in the build tree; in share/imu-config once installed.
QString MainWindow::catalogFolder() {
    const QString dir = QCoreApplication::applicationDirPath();
    const QString beside = dir + QStringLiteral("/languages");
    const QString installed = QDir::cleanPath(dir + QStringLiteral("/../share/imu-config/languages"));
    if (!QFileInfo(beside).isDir() && QFileInfo(installed).isDir()) return installed;
    return beside;
}

void MainWindow::loadLanguage(const QString& code) {
    if (code == currentLanguage) return;
    currentLanguage = code;
    QLocale::setDefault(QLocale(code));

    const QString catalog = languagePath + QStringLiteral("/translate_") + code + QStringLiteral(".qm");
    QCoreApplication::removeTranslator(&translator);
    // A missing catalog leaves the English source texts; nothing to report.
    if (translator.load(catalog)) QCoreApplication::installTranslator(&translator);
    // Qt's own catalog gives the standard buttons ("OK", "Cancel") in the same
    // language; English needs none.
    QCoreApplication::removeTranslator(&qtTranslator);
    if (code != QLatin1String("en") &&
        qtTranslator.load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTranslator);

    const auto actions = ui->menuLanguage->actions();
    for (QAction* action : actions) {
        if (action->isCheckable()) action->setChecked(action->data().toString() == code);
    }
}

void MainWindow::slotLanguageChanged(QAction* action) {
    if (!action) return;
    loadLanguage(action->data().toString());
    AppSettings::setLanguage(currentLanguage);
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange && ui) {
        ui->retranslateUi(this);
        applyAccessibleNames();
        retranslateTools();
        if (openRecordingAction) retranslateReplay();
        retranslateRos2Actions();
        // The form's "Status: Not connected" is true only while nothing else is to say.
        if (connected && !noticeShown)
            showConnectedStatus();
        else if (statusText)
            spokenvalue::show(ui->label_status, statusText());
    }
    if ((event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) && ui)
        fitValueLabels();
    QMainWindow::changeEvent(event);
}
