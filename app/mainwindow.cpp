#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>

#include <pthread.h>

#include <boost/system/system_error.hpp>

#include "app/recording_controller.h"
#include "app/link_health.h"
#include "app/plot_choice.h"
#include "app/quaternion_funnel.h"
#include "app/rpy_plotter.h"
#include "calibration/magneto_calibration_dialog.h"
#include "dialogs/about_dialog.h"
#include "dialogs/device_info_dialog.h"
#include "dialogs/help_dialog.h"
#include "dialogs/settings_dialog.h"
#include "driver/ImuDriver.h"
#include "session/device_session.h"
#include "views/pose_gl_widget.h"

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui(new Ui::MainWindow) {
    ui->setupUi(this);
    ui->label_header_logo->setFixedSize(60, 35);

    // No QObject parent: the driver's threads hold shared references to it, so the
    // shared pointers alone decide when it goes, after stop() has ended them.
    imuDevice.reset(new imu(nullptr));
    imuDevice->start();
    session = new DeviceSession(imuDevice, this);
    connect(session, &DeviceSession::finished, this, &MainWindow::onSessionFinished);
    connect(session, &DeviceSession::stepStarted, this, &MainWindow::onSessionStep);

    languagePath = catalogFolder();
    createLanguageMenu();
    loadLanguage(QStringLiteral("en"));

    connect(this, &MainWindow::dataRateWrite, this, &MainWindow::rateWrite);
    connect(this, &MainWindow::DataQuaternionWrite, this, &MainWindow::QuaternionWrite);
    connect(this, &MainWindow::DataEulerWrite, this, &MainWindow::EulerWrite);
    connect(this, &MainWindow::DataAccelerationWrite, this, &MainWindow::AccelerationWrite);
    connect(this, &MainWindow::DataAngularRateWrite, this, &MainWindow::AngularRateWrite);
    connect(this, &MainWindow::DataMagneticFieldWrite, this, &MainWindow::MagneticFieldWrite);
    connect(this, &MainWindow::DataCovarianceWrite, this, &MainWindow::CovarianceWrite);
    connect(this, &MainWindow::DataPressureWrite, this, &MainWindow::PressureWrite);

    // Port source before the thread starts: nothing else is read by both threads.
    std::function<QStringList()> names;
    currentPortSource(&names, &deviceDirectory);
    availablePortNames = std::move(names);

    // Before the update thread, which feeds the plot through the selector.
    rpyPlotter = new RpyPlotter(this);
    rpyPlotter->attach(ui->graphicsView_rpy);
    plotChoice = new PlotChoice(ui->comboBox_plot, rpyPlotter, this);
    connect(this, &MainWindow::plotSample, rpyPlotter, &RpyPlotter::addValues);
    // From the I/O thread, without an event per frame unless the plot shows it.
    connect(
        imuDevice.get(), &imu::MagneticFieldRawUpdated, this,
        [choice = plotChoice, plotter = rpyPlotter](float x, float y, float z) {
            choice->noteSeen(RpyPlotter::Measurement::RawMagneticField);
            if (choice->shown() == RpyPlotter::Measurement::RawMagneticField)
                QMetaObject::invokeMethod(plotter, [plotter, x, y, z] {
                    plotter->addValues(int(RpyPlotter::Measurement::RawMagneticField), x, y, z);
                }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);

    rateTimer.start();
    updateThread = std::thread(&MainWindow::updateImuData, this);
    pthread_setname_np(updateThread.native_handle(), "imu-update");  // for top -H and profilers

    // The plot takes every quaternion, the pose view only the newest of each batch.
    auto* quaternions = new QuaternionFunnel(
        [plotter = rpyPlotter](float x, float y, float z, float w) { plotter->addQuaternion(x, y, z, w); },
        [pose = ui->PoseWidget](float x, float y, float z, float w) { pose->setQuaternion(x, y, z, w); }, this);
    connect(imuDevice.get(), &imu::quaternionUpdated, quaternions, &QuaternionFunnel::push, Qt::DirectConnection);
    new LinkHealthLine(imuDevice, ui->statusbar, this);
    createLinkWatch();

    connect(ui->actionShowDeviceInfo_2, &QAction::triggered, this, &MainWindow::openDeviceInfo);
    connect(ui->actionOpenSettings, &QAction::triggered, this, &MainWindow::openSettings);
    connect(ui->actionCalibration, &QAction::triggered, this, &MainWindow::openMagnetoCalibration);

    updateUiConnectionState(true);

    connect(ui->actionAboutDialog, &QAction::triggered, this, &MainWindow::openAbout);
    connect(ui->actionHelpDialog, &QAction::triggered, this, &MainWindow::openHelp);

    recording = new RecordingController(imuDevice, this, ui->menuConnection);
    connect(this, &MainWindow::connectionUp, recording, &RecordingController::onConnectionUp);
}

void MainWindow::recordWhenConnected(const QString& csvPath, const QString& capturePath) {
    recording->recordWhenConnected(csvPath, capturePath);
}

MainWindow::~MainWindow() {
    // The session's thread may be inside a driver command: it ends first.
    session->shutdown();
    stopUpdates = true;
    if (updateThread.joinable()) updateThread.join();
    imuDevice->stop();
    try {
        imuDevice->disconnect();
    } catch (const std::exception&) {
        // A port that fails to close is closed all the same; nothing to report on exit.
    }
    delete ui;
    ui = nullptr;
}

void MainWindow::updateUiConnectionState(bool enabled) {
    ui->actionShowDeviceInfo_2->setEnabled(enabled);
    ui->actionOpenSettings->setEnabled(enabled);
    ui->actionCalibration->setEnabled(enabled);
}

bool MainWindow::guardConnected() {
    if (connected) return true;
    QMessageBox::warning(this, tr("Not connected"), tr("Please connect to a device first."));
    return false;
}

void MainWindow::warnDeviceError(const QString& what, const std::exception& error) {
    QMessageBox::warning(this, tr("Device error"),
                         tr("%1\n\nThe device reported: %2").arg(what, QString::fromLocal8Bit(error.what())));
}

void MainWindow::openDeviceInfo() {
    if (!guardConnected()) return;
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
        dialog.exec();
    } catch (const boost::system::system_error& e) {
        warnDeviceError(tr("The device settings could not be read or written."), e);
    } catch (const std::exception& e) {
        warnDeviceError(tr("The device settings could not be read or written."), e);
    }
}

void MainWindow::openMagnetoCalibration() {
    if (!guardConnected() || openerTicket) return;
    // No other dialog opens while the opener runs: the calibration would appear on top of it.
    updateUiConnectionState(false);
    openerTicket = session->openCalibration();
}

void MainWindow::calibrationOpenerFinished(const SessionReply& reply) {
    openerTicket = 0;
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
    if (!connected || QApplication::activeModalWidget()) {
        // Another dialog came first; the device gets its own selection back.
        if (connected) session->setOutputs(reply.savedOutputs);
        return;
    }
    MagnetoCalibrationDialog dialog(session, this, reply.savedOutputs);
    dialog.exec();
}

void MainWindow::openHelp() {
    HelpDialog dialog(this);
    dialog.exec();
}

void MainWindow::openAbout() {
    AboutDialog dialog(this);
    dialog.exec();
}
