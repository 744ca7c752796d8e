#pragma once
// Connection → Watch ROS 2 Topic…: the sensor_msgs/msg/Imu topics seen on the
// ROS 2 domain, refreshed while the dialog is open, to pick one to watch.

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>

class QDialogButtonBox;
class QLabel;
class QListWidget;
class QTimer;

namespace ros2 {
class TopicDiscovery;
}

class Ros2WatchDialog : public QDialog {
    Q_OBJECT
public:
    explicit Ros2WatchDialog(std::uint32_t domainId, QWidget* parent = nullptr);
    ~Ros2WatchDialog() override;

    // The DDS name of the chosen topic ("rt/imu/data"); empty when none is.
    QString chosenDdsTopic() const;

private:
    void refresh();

    std::unique_ptr<ros2::TopicDiscovery> discovery;
    QLabel* note = nullptr;
    QListWidget* list = nullptr;
    QDialogButtonBox* buttons = nullptr;
    QTimer* refreshTimer = nullptr;
    std::uint32_t domain = 0;
};
