#include "link_health.h"

#include <QLabel>
#include <QStatusBar>

LinkRates linkRates(const imu::LinkStats& before, const imu::LinkStats& now, double seconds, unsigned baud) {
    LinkRates r;
    r.dropped = now.dropped;
    if (!(seconds > 0))
        return r;
    // A reconnect in between starts the counters again.
    const bool restarted = now.bytes < before.bytes || now.frames < before.frames;
    const imu::LinkStats from = restarted ? imu::LinkStats{} : before;
    r.bytesPerSecond = double(now.bytes - from.bytes) / seconds;
    r.framesPerSecond = double(now.frames - from.frames) / seconds;
    if (baud > 0)
        r.lineFullPercent = 100.0 * r.bytesPerSecond / (double(baud) / 10.0);
    return r;
}

LinkHealthLine::LinkHealthLine(boost::shared_ptr<imu> device, QStatusBar* bar, QObject* parent)
    : QObject(parent), device_(std::move(device)), label_(new QLabel(bar)) {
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

void LinkHealthLine::refresh() {
    if (!device_->isConnected()) {
        connected_ = false;
        label_->hide();
        return;
    }
    const imu::LinkStats now = device_->linkStats();
    if (!connected_) {
        // The first second of a connection gives the rates their start.
        connected_ = true;
        last_ = now;
        sinceLast_.start();
        return;
    }
    const double seconds = double(sinceLast_.restart()) / 1000.0;
    label_->setText(format(linkRates(last_, now, seconds, device_->getLineBaudRate())));
    label_->show();
    last_ = now;
}
