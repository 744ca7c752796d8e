#pragma once
// Shared by the dialog tests: a simulated device wired to a real driver over a
// pseudo-terminal, and a catcher that records and dismisses message boxes.

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

#include "driver/ImuDriver.h"
#include "tests/common/sim_link.h"
#include "tools/imu-sim/device_sim.h"


inline imusim::SimConfig simConfig(std::uint32_t baud, std::uint16_t rate, std::uint16_t outputs) {
    imusim::SimConfig c;
    c.settings.baudRate = baud;
    c.settings.dataRate = rate;
    c.settings.outputs = outputs;
    return c;
}

struct SeenBox {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QWidget* parent = nullptr;
    bool modal = false;
    int buttonCount = 0;
    bool okButton = false;
    bool busyCursor = false;  // an override cursor was still set when the box came up
};

// Polls the active modal widget from the event loop (message boxes run their own
// nested loop), records each message box once and presses its OK button.
class BoxCatcher : public QObject {
public:
    BoxCatcher() {
        QObject::connect(&timer, &QTimer::timeout, this, [this] { poll(); });
        timer.start(20);
    }
    QList<SeenBox> seen;

    bool waitFor(int count, int timeoutMs = 10000) {
        QElapsedTimer t;
        t.start();
        while (seen.size() < count && t.elapsed() < timeoutMs) QTest::qWait(20);
        return seen.size() >= count;
    }

private:
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("seenByTest").toBool()) return;
        box->setProperty("seenByTest", true);
        SeenBox s;
        s.icon = box->icon();
        s.title = box->windowTitle();
        s.text = box->text();
        s.parent = box->parentWidget();
        s.modal = box->isModal();
        s.buttonCount = box->buttons().size();
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        s.okButton = ok != nullptr;
        s.busyCursor = QGuiApplication::overrideCursor() != nullptr;
        seen << s;
        if (ok)
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            box->reject();
    }
    QTimer timer;
};
