/*
 * Steers a ReplayPlayer that the bar does not own. The controls call the player directly, and
 * refresh() reads its position and playing state back on a timer, so the display follows the
 * player. The player counts in seconds from startSeconds() to endSeconds(), the slider in steps
 * from 0 to SLIDER_STEPS, and seeking and refreshing convert between the two. Without a player the
 * bar is hidden, the timer stands still and the handlers leave early.
 */
#include "replay_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <cmath>

#include "replay/replay_player.h"

namespace {
// The slider's scale does not depend on the recording's length: one step is 1/10000 of it, 0.36 s
// in an hour.
constexpr int SLIDER_STEPS = 10000;
constexpr int TICK_MS = 100;
const double kSpeeds[] = {0.25, 0.5, 1.0, 2.0, 4.0, 8.0};
}  // namespace

ReplayBar::ReplayBar(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    playButton = new QToolButton(this);
    playButton->setObjectName(QStringLiteral("replay_play"));
    speedBox = new QComboBox(this);
    speedBox->setObjectName(QStringLiteral("replay_speed"));
    // The speed travels as item data, so the handlers never parse the translated text, which
    // retranslate() fills in.
    for (double s : kSpeeds) speedBox->addItem(QString(), s);
    // Index 2 of kSpeeds is 1.0, normal speed.
    speedBox->setCurrentIndex(2);
    slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(QStringLiteral("replay_position"));
    slider->setRange(0, SLIDER_STEPS);
    timeLabel = new QLabel(this);
    timeLabel->setObjectName(QStringLiteral("replay_time"));
    timeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fileLabel = new QLabel(this);
    loopBox = new QCheckBox(this);
    loopBox->setObjectName(QStringLiteral("replay_loop"));
    closeButton = new QToolButton(this);
    closeButton->setObjectName(QStringLiteral("replay_close"));
    closeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    row->addWidget(playButton);
    row->addWidget(speedBox);
    row->addWidget(slider, 1);
    row->addWidget(timeLabel);
    row->addWidget(loopBox);
    row->addWidget(fileLabel);
    row->addWidget(closeButton);

    ticker = new QTimer(this);
    ticker->setInterval(TICK_MS);
    connect(ticker, &QTimer::timeout, this, &ReplayBar::refresh);
    connect(playButton, &QToolButton::clicked, this, &ReplayBar::togglePlay);
    connect(speedBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int) {
        if (current) current->setSpeed(speedBox->currentData().toDouble());
    });
    connect(loopBox, &QCheckBox::toggled, this, [this](bool on) {
        if (current) current->setLoop(on);
    });
    // While the handle is held, refresh() leaves the slider alone; otherwise each tick would pull
    // it back to the playing position. The seek comes once, on release.
    connect(slider, &QSlider::sliderPressed, this, [this] { dragging = true; });
    connect(slider, &QSlider::sliderReleased, this, [this] {
        dragging = false;
        if (!current) return;
        const double span = current->endSeconds() - current->startSeconds();
        // For a recording from 100 s to 160 s, slider value 2500 seeks to 100 + 60 * 2500 / 10000
        // = 115 s.
        current->seek(current->startSeconds() + span * slider->value() / SLIDER_STEPS);
    });
    // Keyboard and page steps on the slider seek too.
    connect(slider, &QSlider::actionTriggered, this, [this](int action) {
        // SliderMove is what a drag reports, and the release handler seeks for that.
        if (!current || action == QAbstractSlider::SliderMove) return;
        // actionTriggered comes before the slider takes its new value, so the value is read once
        // control is back in the event loop. By then the player may be gone or a drag begun, hence
        // the second check.
        QTimer::singleShot(0, this, [this] {
            if (!current || dragging) return;
            const double span = current->endSeconds() - current->startSeconds();
            current->seek(current->startSeconds() + span * slider->value() / SLIDER_STEPS);
        });
    });
    connect(closeButton, &QToolButton::clicked, this, &ReplayBar::closeRequested);
    retranslate();
    setVisible(false);
}

void ReplayBar::setPlayer(ReplayPlayer* player, const QString& fileName) {
    current = player;
    file = fileName;
    if (current) {
        // A new player takes over the speed and loop setting the bar already shows.
        current->setSpeed(speedBox->currentData().toDouble());
        current->setLoop(loopBox->isChecked());
        connect(current, &ReplayPlayer::ended, this, &ReplayBar::refresh);
        ticker->start();
    } else {
        ticker->stop();
    }
    setVisible(current != nullptr);
    // Also puts the new file name into its label.
    retranslate();
    refresh();
}

// False leaves the key to the caller. Arrows are taken only while paused; Space is taken whenever
// there is a player.
bool ReplayBar::handleKey(int key) {
    if (!current) return false;
    if (key == Qt::Key_Space) {
        togglePlay();
        return true;
    }
    if (current->isPlaying() || (key != Qt::Key_Left && key != Qt::Key_Right)) return false;
    if (key == Qt::Key_Right)
        current->stepForward();
    else
        current->stepBack();
    // Shows the step after 50 ms, sooner than a full tick.
    QTimer::singleShot(TICK_MS / 2, this, &ReplayBar::refresh);
    return true;
}

void ReplayBar::togglePlay() {
    if (!current) return;
    if (current->isPlaying()) {
        current->pause();
    } else {
        // Played to the end: Play starts again from the beginning.
        if (current->position() >= current->endSeconds()) current->seek(current->startSeconds());
        current->play();
    }
    QTimer::singleShot(0, this, &ReplayBar::refresh);
}

// Negative times show as zero. Tenths are cut, not rounded, so they never reach 10: 75.68 s gives
// 1:15.6. Minutes do not wrap, so an hour is 60:00.0.
QString ReplayBar::clock(double seconds) {
    const double s = std::max(0.0, seconds);
    const int whole = int(s);
    return QStringLiteral("%1:%2.%3")
        .arg(whole / 60)
        .arg(whole % 60, 2, 10, QLatin1Char('0'))
        .arg(int((s - whole) * 10), 1, 10);
}

QString ReplayBar::timeText() const {
    if (!current) return QString();
    return tr("%1 / %2").arg(clock(current->position() - current->startSeconds()),
                             clock(current->endSeconds() - current->startSeconds()));
}

void ReplayBar::refresh() {
    if (!current) return;
    const bool playing = current->isPlaying();
    playButton->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    playButton->setToolTip(playing ? tr("Pause (Space)") : tr("Play (Space)"));
    playButton->setAccessibleName(playing ? tr("Pause") : tr("Play"));
    timeLabel->setText(timeText());
    if (!dragging) {
        const double span = current->endSeconds() - current->startSeconds();
        // A recording with no length would divide by zero, so it stays at the left end.
        const double at = span > 0 ? (current->position() - current->startSeconds()) / span : 0;
        // Keeps a position set by the timer from being signalled like a change made by the user.
        const QSignalBlocker quiet(slider);
        // The reverse of the seek: 15 s into 60 s is 0.25, step 2500.
        slider->setValue(int(std::lround(at * SLIDER_STEPS)));
    }
}

void ReplayBar::retranslate() {
    // Relies on the box holding kSpeeds in the same order. QLocale writes the decimal sign of the
    // default locale.
    for (int i = 0; i < speedBox->count(); ++i)
        speedBox->setItemText(i, tr("%1×").arg(QLocale().toString(kSpeeds[i])));
    speedBox->setToolTip(tr("Playing speed"));
    speedBox->setAccessibleName(tr("Playing speed"));
    slider->setAccessibleName(tr("Position in the recording"));
    slider->setToolTip(tr("Position in the recording; the arrow keys step one sample while paused"));
    loopBox->setText(tr("&Loop"));
    closeButton->setToolTip(tr("Close the recording"));
    closeButton->setAccessibleName(tr("Close the recording"));
    fileLabel->setText(file);
    // The play button's texts depend on whether the player is playing, so refresh() renews them.
    refresh();
}

void ReplayBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
