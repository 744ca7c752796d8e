/*
 * Turns the live feed's running counters into a status-bar text once a second. The timer calls
 * refresh(), which passes the counts kept from the previous tick, the current ones and the
 * measured time to linkRates(). The first tick of a connection only stores a starting point, so
 * the label appears one tick later; a closed line or a call to setRemote() starts this over.
 */
#include "link_health.h"

#include <QLabel>
#include <QStatusBar>

LinkRates linkRates(const LiveCounts& before, const LiveCounts& now, double seconds, unsigned baud) {
    LinkRates r;
    r.dropped = now.dropped;
    // Written as a negation so that NaN returns here as well as zero and negative times; the drop
    // count is already set.
    if (!(seconds > 0))
        return r;
    // A reconnect in between starts the counters again.
    const bool restarted = now.bytes < before.bytes || now.samples < before.samples;
    // If either counter fell, both are counted from zero: 9000 bytes before and 500 now give 500
    // received, not a negative difference.
    const LiveCounts from = restarted ? LiveCounts{} : before;
    r.bytesPerSecond = double(now.bytes - from.bytes) / seconds;
    r.framesPerSecond = double(now.samples - from.samples) / seconds;
    if (baud > 0)
        r.lineFullPercent = 100.0 * r.bytesPerSecond / (double(baud) / 10.0);
    return r;
}

LinkHealthLine::LinkHealthLine(const LiveFeed& feed, QStatusBar* bar, QObject* parent)
    : QObject(parent), feed_(feed), label_(new QLabel(bar)) {
    label_->setObjectName(QStringLiteral("label_link"));
    label_->hide();
    bar->addPermanentWidget(label_);
    // The line may be cut on a narrow screen rather than widen the window past it.
    label_->setMinimumWidth(label_->fontMetrics().averageCharWidth() * 20);
    connect(&timer_, &QTimer::timeout, this, &LinkHealthLine::refresh);
    timer_.start(1000);
}

QString LinkHealthLine::format(const LinkRates& r) {
    return tr("Link: %1 kB/s, %2 frames/s, %3 dropped, line %4 % full")
        .arg(r.bytesPerSecond / 1000.0, 0, 'f', 1)
        .arg(qRound(r.framesPerSecond))
        .arg(r.dropped)
        .arg(qRound(r.lineFullPercent));
}

// Clearing connected_ makes the next refresh() take a new starting point, so no rate spans two
// sources.
void LinkHealthLine::setRemote(bool remote) {
    remote_ = remote;
    connected_ = false;
    label_->hide();
}

void LinkHealthLine::refresh() {
    const LiveCounts now = feed_.counts();
    // No line open: nothing to tell.
    if (now.lineBaud == 0 && !remote_) {
        connected_ = false;
        label_->hide();
        return;
    }
    if (!connected_) {
        // The first second of a connection gives the rates their start.
        connected_ = true;
        last_ = now;
        sinceLast_.start();
        return;
    }
    // The real interval is used because timer ticks can be late: 1500 bytes in 1500 ms still make
    // 1000 bytes a second.
    const double seconds = double(sinceLast_.restart()) / 1000.0;
    const LinkRates rates = linkRates(last_, now, seconds, now.lineBaud);
    label_->setText(remote_ ? tr("Link: ROS 2, %1 frames/s").arg(qRound(rates.framesPerSecond)) : format(rates));
    label_->show();
    last_ = now;
}
