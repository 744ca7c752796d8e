// The link line in the status bar while connected: bytes and frames a second, frames
// dropped since connecting, how full the line is; and its rates from two readings.

#include <QRegularExpression>
#include <QStatusBar>
#include <QtTest>

#include <cmath>

#include "app/link_health.h"
#include "window_fixture.h"

using namespace mwtest;

namespace {

struct Shown {
    double kBps = -1;
    int frames = -1;
    int dropped = -1;
    int full = -1;
};

// "Link: 9.8 kB/s, 200 frames/s, 0 dropped, line 11 % full"
Shown parse(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^Link: ([0-9.]+) kB/s, ([0-9]+) frames/s, ([0-9]+) dropped, line ([0-9]+) % full$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return {};
    return {m.captured(1).toDouble(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()};
}

// The next text the line shows, after the one it shows now.
QString nextText(QLabel* line) {
    line->setText(QStringLiteral("-"));
    waitFor([&] { return line->text() != QLatin1String("-"); }, 4000);
    return line->text();
}

}  // namespace

class LinkHealthTest : public QObject {
    Q_OBJECT
private slots:
    void rates_fromTwoReadings_data();
    void rates_fromTwoReadings();
    void line_whileConnected_showsStreamAndExactDrops_data();
    void line_whileConnected_showsStreamAndExactDrops();
    void line_afterDisconnect_isHidden();
};

void LinkHealthTest::rates_fromTwoReadings_data() {
    QTest::addColumn<QList<double>>("before");  // bytes, frames, dropped
    QTest::addColumn<QList<double>>("now");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("text");
    QTest::newRow("1000 Hz of 93 bytes at 921600")
        << QList<double>{1000, 10, 0} << QList<double>{94000, 1010, 2} << 1.0 << 921600
        << "Link: 93.0 kB/s, 1000 frames/s, 2 dropped, line 101 % full";
    QTest::newRow("over two seconds")
        << QList<double>{0, 0, 0} << QList<double>{9800, 200, 0} << 2.0 << 115200
        << "Link: 4.9 kB/s, 100 frames/s, 0 dropped, line 43 % full";
    QTest::newRow("reconnected in between: counts from zero")
        << QList<double>{50000, 900, 5} << QList<double>{4900, 100, 0} << 1.0 << 460800
        << "Link: 4.9 kB/s, 100 frames/s, 0 dropped, line 11 % full";
    QTest::newRow("no time: no rates") << QList<double>{0, 0, 0} << QList<double>{100, 1, 1} << 0.0 << 115200
                                       << "Link: 0.0 kB/s, 0 frames/s, 1 dropped, line 0 % full";
}

void LinkHealthTest::rates_fromTwoReadings() {
    QFETCH(QList<double>, before);
    QFETCH(QList<double>, now);
    QFETCH(double, seconds);
    QFETCH(int, baud);
    QFETCH(QString, text);
    const auto stats = [](const QList<double>& v) {
        LiveCounts s;
        s.bytes = std::uint64_t(v[0]);
        s.samples = std::uint64_t(v[1]);
        s.dropped = std::uint64_t(v[2]);
        return s;
    };
    QCOMPARE(LinkHealthLine::format(linkRates(stats(before), stats(now), seconds, unsigned(baud))), text);
}

void LinkHealthTest::line_whileConnected_showsStreamAndExactDrops_data() {
    QTest::addColumn<int>("hz");
    QTest::addColumn<int>("outputs");
    QTest::addColumn<int>("frameBytes");
    QTest::addColumn<int>("corrupt");
    QTest::newRow("200 Hz, quaternion, Euler, field") << 200 << 0x0064 << 49 << 3;
    QTest::newRow("1000 Hz, all outputs") << 1000 << 0x007F << 93 << 25;
}

void LinkHealthTest::line_whileConnected_showsStreamAndExactDrops() {
    QFETCH(int, hz);
    QFETCH(int, outputs);
    QFETCH(int, frameBytes);
    QFETCH(int, corrupt);
    ConnectedWindow c(deviceAt(921600, std::uint16_t(hz), std::uint16_t(outputs)));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    auto* line = c.window.statusBar()->findChild<QLabel*>(QStringLiteral("label_link"));
    QVERIFY(line);
    QVERIFY(waitFor([&] { return line->isVisible(); }, 4000));

    const Shown first = parse(nextText(line));
    QVERIFY2(first.frames >= 0, qPrintable(line->text()));
    // How many frames a loaded machine lets through in a second is not this
    // test's business; that the figures belong together is: bytes per frame are
    // the frame's size, and the line is as full as the bytes say.
    QVERIFY2(first.frames > 0, qPrintable(line->text()));
    const double bytesPerFrame = first.kBps * 1000.0 / first.frames;
    QVERIFY2(std::abs(bytesPerFrame - frameBytes) <= 0.1 * frameBytes, qPrintable(line->text()));
    const int full = qRound(100.0 * first.kBps * 1000.0 / 92160.0);
    QVERIFY2(std::abs(first.full - full) <= 1, qPrintable(line->text()));

    // Exactly as many more dropped as the device sent corrupted: a loaded host may
    // let the device's queue fill, and a frame that never left it is lost to nobody.
    const std::uint64_t corruptedBefore = c.port->dataFramesCorrupted();
    imusim::Faults faults;
    faults.corruptNextFrames = corrupt;
    c.port->setFaults(faults);
    QVERIFY(waitFor([&] { return c.port->faults().corruptNextFrames == 0; }, 5000));
    nextText(line);  // the second in which they went may be half over
    const Shown after = parse(nextText(line));
    const int sentCorrupted = int(c.port->dataFramesCorrupted() - corruptedBefore);
    QVERIFY2(sentCorrupted > 0 && sentCorrupted <= corrupt, qPrintable(QString::number(sentCorrupted)));
    QCOMPARE(after.dropped, first.dropped + sentCorrupted);
}

void LinkHealthTest::line_afterDisconnect_isHidden() {
    ConnectedWindow c(deviceAt(921600, 100, 0x0064));
    QVERIFY2(c.connected(), qPrintable(status(c.window)));
    auto* line = c.window.statusBar()->findChild<QLabel*>(QStringLiteral("label_link"));
    QVERIFY(waitFor([&] { return line->isVisible(); }, 4000));
    action(c.window, "actionDisconnect_4")->trigger();
    QVERIFY(waitFor([&] { return !line->isVisible(); }, 4000));
}

QTEST_MAIN(LinkHealthTest)
#include "tst_link_health.moc"
