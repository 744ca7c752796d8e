#pragma once
// A compact line in the status bar while connected: bytes a second received,
// frames a second, frames dropped since connecting, and how full the line is.
// Reads the live feed's counters once a second on the GUI thread.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include "session/live_feed.h"

class QLabel;
class QStatusBar;

// Rates between two readings of the counters.
struct LinkRates {
    double bytesPerSecond = 0;
    double framesPerSecond = 0;
    std::uint64_t dropped = 0;  // since connecting
    double lineFullPercent = 0;  // received bytes a second against baud / 10
};
LinkRates linkRates(const LiveCounts& before, const LiveCounts& now, double seconds, unsigned baud);

class LinkHealthLine : public QObject {
    Q_OBJECT
public:
    // The feed outlives the line.
    LinkHealthLine(const LiveFeed& feed, QStatusBar* bar, QObject* parent);

    QLabel* label() const { return label_; }
    static QString format(const LinkRates& rates);
    // The feed's samples come from ROS 2 topics, with no line of ours: the
    // line shows their rate while on.
    void setRemote(bool remote);

private:
    void refresh();

    const LiveFeed& feed_;
    QLabel* label_;
    QTimer timer_;
    QElapsedTimer sinceLast_;
    LiveCounts last_;
    bool connected_ = false;
    bool remote_ = false;
};
