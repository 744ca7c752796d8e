#pragma once
// Reads and writes the connected device's data rate, baud rate and output mask.
// Every driver call runs on the GUI thread and blocks it until the driver returns.

#include <QDialog>

#include <functional>

class imu;
class QEvent;
class QLabel;
namespace Ui {
class SettingsDialog;
}

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // device is borrowed and may be null.
    SettingsDialog(imu* device, QWidget* parent);
    ~SettingsDialog() override;

    // Runs step and turns a serial error or any other standard exception into a
    // critical box parented to parent, shown at once or from the event loop
    // (showLater). Returns false when it caught one.
    static bool runReportingSerialErrors(QWidget* parent, const std::function<void()>& step,
                                         bool showLater = false);

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void onSaveClicked();
    void onFactoryClicked();
    void onCancelClicked();
    void onPresetChanged(int index);
    void updateCapacityNote();

private:
    void populateCombosIfEmpty();
    void loadFromDeviceToUi();
    unsigned short buildOutputsMask() const;
    void applyOutputsMask(unsigned short mask);
    bool parseRate(unsigned short& rate) const;
    bool parseBaud(unsigned int& baud) const;
    void warn(const QString& title, const QString& text);
    void addCapacityNote();

    Ui::SettingsDialog* ui;
    imu* driver;
    QLabel* capacityNote = nullptr;
};
