/*
 * Builds the main window around one DeviceSession and connects the views, menus, dialogs, recorder
 * and ROS 2 parts to it. The information and settings dialogs ask guardConnected() and then run
 * modally, while a calibration first sends the session an opener whose reply arrives in
 * calibrationOpenerFinished(). updateUiConnectionState() switches the device actions for all of
 * these, and for replay and watched topics. Later parts are built with pointers to earlier ones,
 * and the destructor takes the feed's users apart in a set order, so both sequences matter.
 */
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsView>
#include <QIcon>
#include <QKeySequence>
#include <QScreen>
#include <QMessageBox>
#include <QSplitter>

#include <boost/system/system_error.hpp>

#include "app/app_log.h"
#include "app/app_settings.h"
#include "app/diagnostics.h"
#include "app/log_ring.h"
#include "app/mnemonics.h"
#include "app/spoken_value.h"
#include "app/recording_controller.h"
#include "replay/replay_player.h"
#include "app/link_health.h"
#include "app/live_views.h"
#include "app/plot_choice.h"
#include "views/rpy_plotter.h"
#include "calibration/magneto_calibration_dialog.h"
#include "ros2/ros2_publisher.h"
#include "ros2/ros2_subscriber.h"
#include "dialogs/about_dialog.h"
#include "dialogs/screen_fit.h"
#include "dialogs/device_info_dialog.h"
#include "dialogs/help_dialog.h"
#include "dialogs/noise_dialog.h"
#include "dialogs/settings_dialog.h"
#include "session/device_session.h"
#include "views/gl_renderer.h"
#include "views/pose_gl_widget.h"

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui(new Ui::MainWindow) {
    // Before anything logs: the report of Save Diagnostics holds what came since.
    logring::install();
    ui->setupUi(this);
    ui->label_header_logo->setFixedSize(60, 35);
    mnemonics::installForApplication();
    setWindowIcon(QIcon::fromTheme(QStringLiteral("com.example.VeyraImuConfig"),
                                   QIcon(QStringLiteral(":/images/desktop/com.example.VeyraImuConfig.svg"))));
    setUpShortcuts();
    applyAccessibleNames();
    fitValueLabels();
    // The values scroll sideways rather than widen the window past a small screen.
    screenfit::scrollItems(ui->verticalLayout_device_data, 0, 1, true);

    // The session makes and starts the driver, and the feed its stream goes to.
    session = new DeviceSession(this, newWindowPauseClock());
    connect(session, &DeviceSession::finished, this, &MainWindow::onSessionFinished);
    connect(session, &DeviceSession::stepStarted, this, &MainWindow::onSessionStep);

    languagePath = catalogFolder();
    createLanguageMenu();
    createNoiseAnalysisAction();
    // Comes before sizeHint() is asked below, because the length of the texts in the window goes
    // into it.
    loadLanguage(AppSettings::language());
    // A first start fills most of the screen; a remembered size is kept, but
    // never larger than the screen the window opens on.
    if (QScreen* s = screen()) resize(sizeHint().expandedTo(s->availableGeometry().size() * 3 / 4));
    // Runs after the resize, so a remembered size replaces the first-start size; with nothing
    // remembered that size stays. keepOnScreen() comes last to act on whichever of the two won.
    AppSettings::restoreWindow(*this);
    screenfit::keepOnScreen(this);

    connect(this, &MainWindow::dataRateWrite, this, &MainWindow::rateWrite);
    connect(this, &MainWindow::DataQuaternionWrite, this, &MainWindow::QuaternionWrite);
    connect(this, &MainWindow::DataEulerWrite, this, &MainWindow::EulerWrite);
    connect(this, &MainWindow::DataAccelerationWrite, this, &MainWindow::AccelerationWrite);
    connect(this, &MainWindow::DataAngularRateWrite, this, &MainWindow::AngularRateWrite);
    connect(this, &MainWindow::DataMagneticFieldWrite, this, &MainWindow::MagneticFieldWrite);
    connect(this, &MainWindow::DataCovarianceWrite, this, &MainWindow::CovarianceWrite);
    connect(this, &MainWindow::DataPressureWrite, this, &MainWindow::PressureWrite);

    std::function<QStringList()> names;
    currentPortSource(&names, &deviceDirectory);
    availablePortNames = std::move(names);

    rpyPlotter = new RpyPlotter(this);
    rpyPlotter->attach(ui->graphicsView_rpy);
    plotChoice = new PlotChoice(ui->comboBox_plot, ui->comboBox_plotWindow, ui->toolButton_plotPause, rpyPlotter,
                                this);
    // Zero or less keeps the refresh interval PlotChoice sets itself.
    if (timing.plotOfferMs > 0) plotChoice->setRefreshMs(timing.plotOfferMs);
    // The plot's frame cap depends on the renderer's name, which is known only when the pose view
    // reports it. With the plotter as context object, the connection ends when the plotter is
    // destroyed.
    connect(ui->PoseWidget, &OrbitGLWidget::rendererFound, rpyPlotter,
            [plotter = rpyPlotter](const QString& renderer) { plotter->setFrameCap(plotFrameCapFor(renderer)); });
    createLiveDisplay();
    linkLine = new LinkHealthLine(session->feed(), ui->statusbar, this);
    createLinkWatch();

    connect(ui->actionShowDeviceInfo_2, &QAction::triggered, this, &MainWindow::openDeviceInfo);
    connect(ui->actionOpenSettings, &QAction::triggered, this, &MainWindow::openSettings);
    connect(ui->actionCalibration, &QAction::triggered, this, &MainWindow::openMagnetoCalibration);

    // Passes true although the constructor has opened no port: the device actions stay clickable,
    // and guardConnected() then tells the user to connect first.
    updateUiConnectionState(true);

    connect(ui->actionAboutDialog, &QAction::triggered, this, &MainWindow::openAbout);
    connect(ui->actionHelpDialog, &QAction::triggered, this, &MainWindow::openHelp);
    connect(ui->actionSaveDiagnostics, &QAction::triggered, this, &MainWindow::saveDiagnostics);

    recording = new RecordingController(session->feed(), this, ui->menuConnection);
    connect(this, &MainWindow::connectionUp, recording, &RecordingController::onConnectionUp);
    createReplay();
    createRos2Actions();
    // Last in the menu, below the entries the recorder adds.
    ui->menuConnection->addSeparator();
    ui->menuConnection->addAction(ui->actionQuit);
    connect(ui->actionQuit, &QAction::triggered, this, &QWidget::close);
    connect(ui->actionResetSettings, &QAction::triggered, this, &MainWindow::resetSettings);
    // The port and rate are stored on connectionUp and not when a port is chosen. The members are
    // read at that moment, so they must be set before the signal is emitted.
    connect(this, &MainWindow::connectionUp, this, [this] { AppSettings::rememberConnection(portPath, baudRate); });
}

void MainWindow::setUpShortcuts() {
    // Standard keys take the bindings of the platform, so the actual key combinations can differ
    // between desktops.
    ui->actionScan->setShortcut(QKeySequence::Refresh);
    ui->actionConnect_2->setShortcut(QKeySequence::Open);
    ui->actionDisconnect_4->setShortcut(QKeySequence::Close);
    ui->actionQuit->setShortcut(QKeySequence::Quit);
    ui->actionHelpDialog->setShortcut(QKeySequence::HelpContents);
}

// Screen readers hear each value with its caption, in the language on show.
void MainWindow::applyAccessibleNames() {
    const std::pair<QLabel*, QLabel*> values[] = {
        {ui->quaternionLabel, ui->label_quat},          {ui->eulerLabel, ui->label_euler},
        {ui->covarianceLabel, ui->label_covariance},    {ui->magneticFieldLabel, ui->label_magfield},
        {ui->linearAccelerationLabel, ui->label_linAcceleration},
        {ui->angularRateLabel, ui->label_angularRate}, {ui->pressureLabel, ui->label_pressure}};
    // The spoken caption is copied from the visible caption label, so this has to run again after
    // the texts change language.
    for (const auto& [caption, value] : values) spokenvalue::setCaption(value, caption->text());
    // These two labels have no caption label beside them, so their captions are given here.
    spokenvalue::setCaption(ui->label_status, tr("Connection status"));
    spokenvalue::setCaption(ui->label_datarate, tr("Data rate"));
    ui->PoseWidget->setAccessibleName(tr("Orientation view"));
    ui->PoseWidget->setAccessibleDescription(tr("The device's orientation in 3D; drag to turn the view."));
    ui->graphicsView_rpy->setAccessibleName(tr("Roll, pitch and yaw plot"));
}

// Each value label is as wide as the widest text of its kind, in the font in use,
// so a larger system font widens the pane instead of cutting the last value off,
// and the layout does not jump as the values change.
void MainWindow::fitValueLabels() {
    // Sample values with a sign, where one can occur, and many digits. They are formatted by
    // formatValues() and measured in each label's own font. Only a minimum width is set, so a text
    // wider than its sample can still widen the label.
    const std::pair<QLabel*, std::vector<float>> widest[] = {
        {ui->label_quat, {-0.123457f, -0.654321f, -0.543211f, -0.512346f}},
        {ui->label_euler, {-123.456f, -65.4321f, -170.123f}},
        {ui->label_covariance, {1.23457e-05f, 1.23457e-05f, 1.23457e-05f}},
        {ui->label_magfield, {-1234.57f, -1234.57f, -1234.57f}},
        {ui->label_linAcceleration, {-12.3457f, -12.3457f, -12.3457f}},
        {ui->label_angularRate, {-12.3457f, -12.3457f, -12.3457f}},
        {ui->label_pressure, {1013.25f}}};
    for (const auto& [label, values] : widest)
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(formatValues(values)) + 2);
}

void MainWindow::resetSettings() {
    // Cancel is the default button, so pressing Enter by habit forgets nothing.
    const auto answer = QMessageBox::question(
        this, tr("Reset Settings"),
        tr("Forget the remembered language, window size and layout, last port and rate and "
           "the last folders? The next start is like the first one."),
        QMessageBox::Reset | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer != QMessageBox::Reset) return;
    AppSettings::reset();
    // Closing the window would write its layout again.
    settingsForgotten = true;
}

// Either path may be empty; the command line calls this when at least one of them is given.
void MainWindow::recordWhenConnected(const QString& csvPath, const QString& capturePath) {
    recording->recordWhenConnected(csvPath, capturePath);
}

// Takes the parts down by hand, because the base class would delete the child objects only after
// this class's members are gone. The settings are saved while the widgets and the open line can
// still be asked, and the ROS 2 objects and the recorder go while the session and its feed still
// exist.
MainWindow::~MainWindow() {
    // Its thread feeds the session's feed.
    replayPlayer.reset();
    if (!settingsForgotten) {
        AppSettings::saveWindow(*this);
        // The settings dialog may have moved the line to another speed since.
        const unsigned int lineBaud = connected ? session->feed().counts().lineBaud : 0;
        // A rate of 0 means no connection or no open line, and the pair remembered earlier is then
        // kept. The count is read before shutdown(), which closes the port.
        if (lineBaud != 0) AppSettings::rememberConnection(portPath, static_cast<int>(lineBaud));
    }
    // Both hold the session's feed.
    ros2Publisher.reset();
    ros2Watch.reset();
    // The session's thread may be inside a driver command: it ends first, closes
    // the port and stops the driver.
    session->shutdown();
    // The recorder's sinks are in the session's feed, which goes with the
    // session, before the window's later children.
    delete recording;
    recording = nullptr;
    // The session object outlives shutdown(), so its feed can still be told to drop the window's
    // reader.
    session->feed().removeReader(liveReader);
    delete ui;
    ui = nullptr;
}

// The argument is what the caller would allow, and a replay or a watched topic overrides it: true
// with a recording playing still disables the device actions. Call it whenever one of these
// conditions changes.
void MainWindow::updateUiConnectionState(bool enabled) {
    // A recording playing in the window, or a remote topic watched, is no device to talk to.
    enabled = enabled && !replayPlayer && !ros2Watch;
    ui->actionShowDeviceInfo_2->setEnabled(enabled);
    ui->actionOpenSettings->setEnabled(enabled);
    ui->actionCalibration->setEnabled(enabled);
    // Gets the real connection state and not the argument: while the calibration opener runs, the
    // actions are off but the device is still connected.
    if (noiseDialog) noiseDialog->setDeviceConnected(connected);
    showWatchReason();
    syncRos2Publisher();
    // Comes last so that the setEnabled() calls above do not undo the marking for a replay.
    if (replayPlayer) markDeviceCommandsForReplay(true);
}

// Shows the warning itself, so callers just return on false.
bool MainWindow::guardConnected() {
    if (connected) return true;
    QMessageBox::warning(this, tr("Not connected"), tr("Please connect to a device first."));
    return false;
}

void MainWindow::warnDeviceError(const QString& what, const std::exception& error) {
    // Both texts go into one arg() call, so a percent sign in the device's message is not taken
    // for a placeholder.
    QMessageBox::warning(this, tr("Device error"),
                         tr("%1\n\nThe device reported: %2").arg(what, QString::fromLocal8Bit(error.what())));
}

void MainWindow::openDeviceInfo() {
    if (!guardConnected()) return;
    // The try block covers the constructor as well as exec(). An exception leaving this slot would
    // pass into Qt's event loop, which does not support that.
    try {
        DeviceInfoDialog dialog(session, this);
        dialog.exec();
    } catch (const boost::system::system_error& e) {
        warnDeviceError(tr("The device information could not be read."), e);
    } catch (const std::exception& e) {
        warnDeviceError(tr("The device information could not be read."), e);
    }
}

void MainWindow::openSettings() {
    if (!guardConnected()) return;
    try {
        SettingsDialog dialog(session, this);
        connect(&dialog, &SettingsDialog::settingsSaved, this, [this](const std::vector<profile::Setting>& written) {
            qCInfo(imuAppLog, "settings saved: %s", qUtf8Printable(SettingsDialog::savedText(written)));
            // The list is captured by value, so the notice can produce its text after the dialog
            // is gone.
            showNotice([written] { return SettingsDialog::savedText(written); });
        });
        dialog.exec();
    } catch (const boost::system::system_error& e) {
        warnDeviceError(tr("The device settings could not be read or written."), e);
    } catch (const std::exception& e) {
        warnDeviceError(tr("The device settings could not be read or written."), e);
    }
}

// With a recording playing, the calibration works on the recording and needs no device. Otherwise
// it only starts the opener here; the dialog follows once the session has replied.
void MainWindow::openMagnetoCalibration() {
    if (replayPlayer) {
        openRecordingCalibration();
        return;
    }
    // A ticket other than 0 means an opener is already running, and a second request is dropped.
    if (!guardConnected() || openerTicket) return;
    // No other dialog opens while the opener runs: the calibration would appear on top of it.
    updateUiConnectionState(false);
    openerTicket = session->openCalibration();
}

// Receives the opener's result. Done alone continues past the switch to the dialog; each other
// outcome returns, Cancelled without a message.
void MainWindow::calibrationOpenerFinished(const SessionReply& reply) {
    // Cleared first, so that every early return below leaves the calibration ready to be tried
    // again.
    openerTicket = 0;
    // Ends the lock set by openMagnetoCalibration(). It uses the present state, since the device
    // may have gone while the opener ran.
    updateUiConnectionState(connected);
    const QString title = tr("Magnetometer Calibration");
    switch (reply.outcome) {
    case SessionReply::Outcome::Done: break;
    case SessionReply::Outcome::Cancelled: return;
    case SessionReply::Outcome::Disconnected:
        QMessageBox::warning(this, title, tr("The device was disconnected."));
        return;
    case SessionReply::Outcome::Error:
        QMessageBox::warning(this, tr("Device error"),
                             tr("%1\n\nThe device reported: %2")
                                 .arg(tr("The magnetometer calibration could not talk to the device."),
                                      reply.errorText));
        return;
    case SessionReply::Outcome::Failed:
    case SessionReply::Outcome::TimedOut:
        // The task in the reply tells which step failed: reading the settings, or else switching
        // on the raw magnetic field.
        if (reply.task == DeviceTask::ReadSettings)
            QMessageBox::warning(this, title,
                                 tr("The device did not report its settings, so the calibration "
                                    "was not started."));
        else
            QMessageBox::warning(this, title,
                                 tr("The device did not switch on its raw magnetic field, so the "
                                    "calibration was not started."));
        return;
    }
    // The state is checked again because the user or the device may have acted between request and
    // reply. The saved outputs can be sent back only while a device is connected.
    if (!connected || QApplication::activeModalWidget()) {
        // Another dialog came first; the device gets its own selection back.
        if (connected) session->setOutputs(reply.savedOutputs);
        return;
    }
    MagnetoCalibrationDialog dialog(session, this, reply.savedOutputs);
    dialog.setFileFolder(AppSettings::calibrationFolder());
    dialog.exec();
    // The folder is remembered however the dialog ended, as the result of exec() is not looked at.
    AppSettings::setCalibrationFolder(dialog.fileFolder());
}

void MainWindow::openHelp() {
    HelpDialog dialog(this);
    dialog.exec();
}

void MainWindow::saveDiagnostics() {
    // The time in the suggested name, down to the second, keeps successive reports from proposing
    // the same file.
    const QString suggested = QDir::home().filePath(
        QStringLiteral("imu-config-diagnostics-%1.txt").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    const QString path = QFileDialog::getSaveFileName(this, tr("Save Diagnostics"), suggested, tr("Text files (*.txt)"));
    // An empty path means the file dialog was cancelled.
    if (!path.isEmpty()) saveDiagnosticsTo(path);
}

// Gathers the facts, builds the report and writes it without asking for a path. A failure is shown
// here as well as returned, so callers need not report it again.
bool MainWindow::saveDiagnosticsTo(const QString& path) {
    DiagnosticsFacts facts;
    facts.programVersion = QCoreApplication::applicationVersion();
    facts.renderer = glRenderer();
    facts.language = currentLanguage;
    // When not connected the port stays empty, which the report prints as "not connected".
    if (connected) {
        facts.port = portPath;
        facts.baudRate = baudRate;
    }
    facts.status = ui->label_status->text();
    QString error;
    if (!writeDiagnostics(path, diagnosticsReport(facts, AppSettings::describe(), logring::recentLines()), &error)) {
        QMessageBox::warning(this, tr("Save Diagnostics"), tr("Could not write %1:\n%2").arg(path, error));
        return false;
    }
    // Logged after the recent lines were collected, so a report does not contain the message about
    // its own saving.
    qCInfo(imuAppLog, "diagnostics written to %s", qUtf8Printable(path));
    const QString name = QFileInfo(path).fileName();
    // Captures only the file name, by value, so the text does not depend on this call's variables.
    showNotice([name] { return tr("Diagnostics saved to %1").arg(name); });
    return true;
}

void MainWindow::openAbout() {
    AboutDialog dialog(this);
    const QString renderer = glRenderer();
    dialog.setRenderer(renderer, isSoftwareRenderer(renderer), frameCapFor(renderer));
    dialog.exec();
}

// The pose view's own context once it has drawn; before that (a window never
// exposed) a context made for the purpose.
QString MainWindow::glRenderer() {
    const QString drawn = ui->PoseWidget->renderer();
    if (!drawn.isEmpty())
        return drawn;
    // The probe runs at most once per window. Its answer is kept even when empty, because being
    // unset is a different state from holding an empty name.
    if (!probedRenderer)
        probedRenderer = probeGlRenderer();
    return *probedRenderer;
}
