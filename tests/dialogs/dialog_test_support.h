#pragma once
// Shared by the dialog tests: a simulated device wired to a real driver over a
// pseudo-terminal, and a log of the message boxes met, each answered with OK.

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

#include "driver/imu_driver.h"
#include "tests/common/modal_driver.h"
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

// Each message box the modal driver meets is recorded, then answered with OK.
// Other modal widgets are left alone.
class BoxLog {
public:
    QList<SeenBox> seen;

    bool waitFor(int count, int timeoutMs = 10000) {
        return QTest::qWaitFor([&] { return seen.size() >= count; }, timeoutMs);
    }

private:
    void answer(QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) return;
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
    ModalDriver driver_{[this](QWidget* w) { answer(w); }};
};
