/*
 * Lists the IMU topics that a TopicDiscovery reports and lets the user pick one. A timer calls
 * refresh(), which compares the discovered names with the list and rebuilds it when they differ.
 * Each row shows the ROS name and carries the DDS name as user data, which is what
 * chosenDdsTopic() returns. The Watch button follows the current row.
 */
#include "ros2_watch_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ros2/message_definitions.h"
#include "ros2/topic_discovery.h"

namespace {
// Discovery announces a writer within a fraction of a second on a LAN.
constexpr int REFRESH_MS = 500;
}  // namespace

Ros2WatchDialog::Ros2WatchDialog(std::uint32_t domainId, QWidget* parent)
    : QDialog(parent), discovery(std::make_unique<ros2::TopicDiscovery>(domainId)), domain(domainId) {
    setObjectName(QStringLiteral("ros2WatchDialog"));
    setWindowTitle(tr("Watch ROS 2 Topic"));
    auto* layout = new QVBoxLayout(this);
    note = new QLabel(this);
    note->setObjectName(QStringLiteral("ros2WatchNote"));
    note->setWordWrap(true);
    layout->addWidget(note);
    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("ros2TopicList"));
    list->setAccessibleName(tr("IMU topics"));
    layout->addWidget(list);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Watch"));
    // No row is current yet; the currentRowChanged handler below enables the button.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(list, &QListWidget::currentRowChanged, this,
            [this](int row) { buttons->button(QDialogButtonBox::Ok)->setEnabled(row >= 0); });
    resize(440, 300);

    // On failure the dialog stays open with the reason. No timer starts, the list stays empty and
    // Watch stays disabled.
    if (!discovery->start()) {
        note->setText(tr("Cannot look for ROS 2 topics: %1").arg(QString::fromStdString(discovery->errorText())));
        return;
    }
    refreshTimer = new QTimer(this);
    connect(refreshTimer, &QTimer::timeout, this, &Ros2WatchDialog::refresh);
    refreshTimer->start(REFRESH_MS);
    refresh();
}

// Defined here because unique_ptr needs the complete TopicDiscovery to delete it, and the header
// only declares that type.
Ros2WatchDialog::~Ros2WatchDialog() = default;

QString Ros2WatchDialog::chosenDdsTopic() const {
    const QListWidgetItem* item = list->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

// The list follows the network; the choice stays on its topic while it is there.
void Ros2WatchDialog::refresh() {
    // Read before clear() removes the items that hold it.
    const QString chosen = chosenDdsTopic();
    const std::vector<std::string> topics = discovery->imuTopics();
    QStringList names;
    for (const std::string& t : topics) names << QString::fromStdString(t);
    QStringList shown;
    for (int i = 0; i < list->count(); ++i) shown << list->item(i)->data(Qt::UserRole).toString();
    // An unchanged list is left alone, so the selection and scroll position survive the refresh. A
    // different order counts as a change.
    if (shown != names) {
        list->clear();
        for (const QString& dds : names) {
            auto* item = new QListWidgetItem(QString::fromStdString(ros2msg::rosNameOfDdsTopic(dds.toStdString())), list);
            item->setData(Qt::UserRole, dds);
        }
        // If the chosen topic has gone, indexOf() gives -1. A sole topic is then selected by
        // itself; among several, none is, and the user must choose.
        const int again = int(names.indexOf(chosen));
        list->setCurrentRow(again >= 0 ? again : (names.size() == 1 ? 0 : -1));
    }
    if (names.isEmpty())
        note->setText(tr("Looking for sensor_msgs/msg/Imu topics on ROS 2 domain %1…").arg(domain));
    else
        note->setText(tr("sensor_msgs/msg/Imu topics on ROS 2 domain %1:").arg(domain));
}
