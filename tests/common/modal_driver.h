#pragma once
// Answers modal widgets as they appear. Polls from the event loop because a modal
// dialog or message box runs a nested loop of its own: each new visible one is
// recorded by class name and handed to the handler once.

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

class ModalDriver {
public:
    explicit ModalDriver(std::function<void(QWidget*)> handler) : handler_(std::move(handler)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    QStringList seen() const { return seen_; }

private:
    void poll() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == current_ || !w->isVisible()) return;
        current_ = w;
        seen_.append(QString::fromLatin1(w->metaObject()->className()));
        handler_(w);
    }
    std::function<void(QWidget*)> handler_;
    QTimer timer_;
    QPointer<QWidget> current_;
    QStringList seen_;
};
