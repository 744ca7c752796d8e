#pragma once
// One line under a dialog's form while it waits for the device: what is being
// done and for how long, with Cancel; afterwards what went wrong, with an
// optional Try Again. Hidden when there is nothing to say.

#include <QElapsedTimer>
#include <QWidget>

#include "session/device_task.h"

class QBoxLayout;
class QLabel;
class QPushButton;
class QTimer;

class DeviceWorkPanel : public QWidget {
    Q_OBJECT
public:
    // Inserted into layout before the item at index (-1: at the end).
    DeviceWorkPanel(QBoxLayout* layout, int index, QWidget* parent);

    void showBusy(DeviceTask task);
    void showMessage(const QString& text, bool offerRetry);
    void clear();
    QString text() const;

signals:
    void cancelRequested();
    void retryRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void retranslate();

    QLabel* label;
    QPushButton* cancelButton;
    QPushButton* retryButton;
    QTimer* ticker;
    QElapsedTimer elapsed;
    bool busy = false;
    DeviceTask task = DeviceTask::ReadSettings;
    QString message;
};
