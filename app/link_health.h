#pragma once
// A compact line in the status bar while connected: bytes a second received,
// frames a second, frames dropped since connecting, and how full the line is.
// Reads the driver's lock-free counters once a second on the GUI thread.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <boost/shared_ptr.hpp>

#include "driver/imu_driver.h"

class QLabel;
class QStatusBar;

// Rates between two readings of the counters.
struct LinkRates {
    double bytesPerSecond = 0;
    double framesPerSecond = 0;
    std::uint64_t dropped = 0;  // since connecting
    double lineFullPercent = 0;  // received bytes a second against baud / 10
};
LinkRates linkRates(const imu::LinkStats& before, const imu::LinkStats& now, double seconds, unsigned baud);

class LinkHealthLine : public QObject {
    Q_OBJECT
public:
    LinkHealthLine(boost::shared_ptr<imu> device, QStatusBar* bar, QObject* parent);

    QLabel* label() const { return label_; }
    static QString format(const LinkRates& rates);

private:
    void refresh();

    boost::shared_ptr<imu> device_;
    QLabel* label_;
    QTimer timer_;
    QElapsedTimer sinceLast_;
    imu::LinkStats last_;
    bool connected_ = false;
};
