// The window on ROS 2: Connection → Publish to ROS 2 (the session's feed as
// the IMU's topics while a device is connected) and Connection → Watch ROS 2
// Topic… (a remote IMU's topics into the window's feed, so the views show it
// as they show a local device).
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QMenu>

#include "app/app_settings.h"
#include "app/link_health.h"
#include "app/ros2_watch_dialog.h"
#include "app/spoken_value.h"
#include "ros2/message_definitions.h"
#include "ros2/ros2_publisher.h"
#include "ros2/ros2_subscriber.h"
#include "session/device_session.h"
#include "session/link_supervisor.h"

namespace {

// The options of both directions: ROS 2's domain from the environment, the
// default names and profile.
bool ros2OptionsFromEnvironment(ros2::Ros2Options& options, QString* error) {
    std::string why;
    if (!ros2::domainFromEnvironment(options.domainId, &why)) {
        *error = QString::fromStdString(why);
        return false;
    }
    return true;
}

}  // namespace

void MainWindow::createRos2Actions() {
    ui->menuConnection->addSeparator();
    ros2PublishAction = ui->menuConnection->addAction(QString());
    ros2PublishAction->setObjectName(QStringLiteral("actionPublishRos2"));
    ros2PublishAction->setCheckable(true);
    ros2PublishAction->setChecked(AppSettings::ros2Publishing());
    connect(ros2PublishAction, &QAction::toggled, this, [this](bool on) {
        if (!ros2PublishOnce) AppSettings::setRos2Publishing(on);
        ros2PublishOnce = false;
        ros2PublishError.clear();
        syncRos2Publisher();
        if (connected && !statusHeld) showConnectedStatus();
    });
    ros2WatchAction = ui->menuConnection->addAction(QString());
    ros2WatchAction->setObjectName(QStringLiteral("actionWatchRos2"));
    connect(ros2WatchAction, &QAction::triggered, this, &MainWindow::chooseRos2Topic);
    ros2StopWatchAction = ui->menuConnection->addAction(QString());
    ros2StopWatchAction->setObjectName(QStringLiteral("actionStopWatchingRos2"));
    ros2StopWatchAction->setEnabled(false);
    connect(ros2StopWatchAction, &QAction::triggered, this, [this] {
        stopWatching();
        showStatus([] { return tr("Not connected"); });
    });
    retranslateRos2Actions();
}

void MainWindow::retranslateRos2Actions() {
    if (!ros2PublishAction) return;
    ros2PublishAction->setText(tr("Publish to ROS 2"));
    ros2PublishAction->setStatusTip(tr("Publish the connected device's values as ROS 2 topics over DDS"));
    ros2WatchAction->setText(tr("Watch ROS 2 Topic…"));
    ros2StopWatchAction->setText(tr("Stop Watching"));
    showWatchReason();
}

void MainWindow::publishToRos2ThisRun() {
    if (ros2PublishAction->isChecked()) return;
    ros2PublishOnce = true;
    ros2PublishAction->setChecked(true);
}

// Publishing follows the device: it runs while one is connected and the item
// is on, and ends with the connection.
void MainWindow::syncRos2Publisher() {
    if (!ros2PublishAction) return;
    const bool wanted = ros2PublishAction->isChecked() && connected;
    if (!wanted) {
        if (ros2Publisher) ros2Publisher->stop();
        ros2Publisher.reset();
        ros2PublishError.clear();  // the next connection tries again
        return;
    }
    if (ros2Publisher || !ros2PublishError.isEmpty()) return;
    ros2::Ros2Options options;
    QString error;
    if (!ros2OptionsFromEnvironment(options, &error)) {
        ros2PublishError = error;
        return;
    }
    auto publisher = std::make_unique<ros2::Ros2Publisher>(session->feed(), options);
    if (!publisher->start()) {
        ros2PublishError = QString::fromStdString(publisher->errorText());
        return;
    }
    ros2Publisher = std::move(publisher);
}

// What the status line adds for ROS 2 while connected; empty when not publishing.
QString MainWindow::ros2PublishStatus() const {
    if (!ros2PublishAction || !ros2PublishAction->isChecked()) return {};
    if (!ros2PublishError.isEmpty()) return tr("ROS 2 publishing failed: %1").arg(ros2PublishError);
    if (!ros2Publisher) return {};
    const std::string ns = ros2Publisher->options().ns;
    const QString topics = QStringList{QString::fromStdString(ros2msg::rosTopic(ns, ros2msg::Kind::Imu)),
                                       QString::fromStdString(ros2msg::rosTopic(ns, ros2msg::Kind::MagneticField)),
                                       QString::fromStdString(ros2msg::rosTopic(ns, ros2msg::Kind::FluidPressure))}
                               .join(QStringLiteral(", "));
    return tr("publishing %1 to ROS 2, subscribers: %2").arg(topics).arg(ros2Publisher->subscribers());
}

int MainWindow::ros2Subscribers() const { return ros2Publisher ? ros2Publisher->subscribers() : -1; }

void MainWindow::chooseRos2Topic() {
    ros2::Ros2Options options;
    QString error;
    if (!ros2OptionsFromEnvironment(options, &error)) {
        showNotice([error] { return tr("Cannot watch ROS 2: %1").arg(error); });
        return;
    }
    Ros2WatchDialog dialog(options.domainId, this);
    if (dialog.exec() != QDialog::Accepted || dialog.chosenDdsTopic().isEmpty()) return;
    watchRos2Topic(dialog.chosenDdsTopic());
}

// The feed the views read takes the remote topic's samples; a device that was
// connected is let go first, so that only one source feeds it.
bool MainWindow::watchRos2Topic(const QString& ddsTopic) {
    if (connected || probeTicket) on_actionDisconnect_4_triggered();
    stopWatching();
    closeRecording();  // one source feeds the window at a time
    ros2::Ros2Options options;
    QString error;
    if (!ros2OptionsFromEnvironment(options, &error)) {
        showStatus([error] { return tr("Cannot watch ROS 2: %1").arg(error); });
        return false;
    }
    options.imuDdsTopic = ddsTopic.toStdString();
    // Best effort takes reliable and best-effort writers alike.
    options.bestEffort = true;
    session->feed().restart();
    auto watch = std::make_unique<ros2::Ros2Subscriber>(session->feed(), options);
    if (!watch->start()) {
        const QString why = QString::fromStdString(watch->errorText());
        showStatus([why] { return tr("Cannot watch ROS 2: %1").arg(why); });
        return false;
    }
    ros2Watch = std::move(watch);
    watchedTopic = QString::fromStdString(ros2msg::rosNameOfDdsTopic(options.imuDdsTopic));
    ros2StopWatchAction->setEnabled(true);
    linkLine->setRemote(true);
    updateUiConnectionState(false);
    showWatchStatus();
    return true;
}

void MainWindow::stopWatching() {
    if (!ros2Watch) return;
    ros2Watch->stop();
    ros2Watch.reset();
    watchedTopic.clear();
    ros2StopWatchAction->setEnabled(false);
    linkLine->setRemote(false);
    updateUiConnectionState(false);
}

void MainWindow::showWatchStatus() {
    const QString topic = watchedTopic;
    const int publishers = ros2Watch ? ros2Watch->publishers() : 0;
    showStatus([topic, publishers] { return tr("Watching %1 on ROS 2, publishers: %2").arg(topic).arg(publishers); });
}

// The device's commands need a device: while a topic is watched they say why they are off.
void MainWindow::showWatchReason() {
    const QString reason = ros2Watch ? tr("Not available while watching a ROS 2 topic") : QString();
    for (QAction* action : {ui->actionShowDeviceInfo_2, ui->actionOpenSettings, ui->actionCalibration}) {
        action->setToolTip(reason.isEmpty() ? action->text() : reason);
        action->setStatusTip(reason);
    }
}
