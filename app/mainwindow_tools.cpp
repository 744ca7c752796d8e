// The Tools menu and what it opens. The menu is made here rather than in the
// form so that every tool adds its entry without touching the others'.

#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QMenu>
#include <QMenuBar>

#include "dialogs/noise_dialog.h"
#include "session/device_session.h"

QMenu* MainWindow::toolsMenu() {
    if (auto* existing = menuBar()->findChild<QMenu*>(QStringLiteral("menuTools"), Qt::FindDirectChildrenOnly))
        return existing;
    auto* menu = new QMenu(tr("Tools"), menuBar());
    menu->setObjectName(QStringLiteral("menuTools"));
    menuBar()->insertMenu(ui->menuHelp->menuAction(), menu);
    return menu;
}

void MainWindow::createNoiseAnalysisAction() {
    noiseAnalysisAction = toolsMenu()->addAction(tr("Noise Analysis\u2026"));
    noiseAnalysisAction->setObjectName(QStringLiteral("actionNoiseAnalysis"));
    connect(noiseAnalysisAction, &QAction::triggered, this, &MainWindow::openNoiseAnalysis);
}

void MainWindow::retranslateTools() {
    toolsMenu()->setTitle(tr("Tools"));
    if (noiseAnalysisAction) noiseAnalysisAction->setText(tr("Noise Analysis\u2026"));
}

// One dialog at a time, not modal: the window stays usable while it collects.
void MainWindow::openNoiseAnalysis() {
    if (!noiseDialog) {
        noiseDialog = new NoiseDialog(&session->feed(), this);
        noiseDialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    noiseDialog->setDeviceConnected(connected);
    noiseDialog->show();
    noiseDialog->raise();
    noiseDialog->activateWindow();
}
