// Bytes a second the chosen outputs need at a data rate, against what a baud rate
// carries.

#include <QtTest>

#include "driver/imu_driver.h"
#include "driver/link_capacity.h"

namespace {
// Mask with output n set, for n from 0 to 15; from 16 on the narrowing would leave 0.
constexpr std::uint16_t bit(int n) { return static_cast<std::uint16_t>(1u << n); }
}

class LinkCapacityTest : public QObject {
    Q_OBJECT
private slots:
    void frameBytes_perOutputs_data();
    void frameBytes_perOutputs();
    void line_outputsRateBaud_data();
    void line_outputsRateBaud();
};

// A frame costs 6 bytes around its items: start, type, two for the length and two for the
// checksum. An item adds one identifier byte and four per float, so a quaternion takes 17, a
// pressure 5 and a three-axis value 13. No outputs at all means no frame, hence 0 and not 6.
void LinkCapacityTest::frameBytes_perOutputs_data() {
    QTest::addColumn<int>("outputs");
    QTest::addColumn<int>("bytes");
    QTest::newRow("nothing") << 0 << 0;
    QTest::newRow("quaternion") << int(bit(imu::OUT_QUATERNION)) << 6 + 17;
    QTest::newRow("pressure") << int(bit(imu::OUT_PRESSURE)) << 6 + 5;
    QTest::newRow("sync only: an empty frame") << int(bit(imu::OUT_SYNC)) << 6;
    QTest::newRow("quaternion, Euler, field") << 0x0064 << 6 + 17 + 13 + 13;
    // 17 for the quaternion, 5 for the pressure, five times 13 for the others and 6 around them
    // make 93. The sync bit adds nothing, and the raw field adds another 13.
    QTest::newRow("all seven outputs") << 0x007F << 93;
    QTest::newRow("all seven and sync") << 0x00FF << 93;
    QTest::newRow("with the raw field") << 0x017F << 106;
}

void LinkCapacityTest::frameBytes_perOutputs() {
    QFETCH(int, outputs);
    QFETCH(int, bytes);
    QCOMPARE(linkcap::dataFrameBytes(static_cast<std::uint16_t>(outputs)), bytes);
}

// Needed is frame bytes times rate; carried is the baud rate divided by ten, as a byte takes ten
// bits on a line with one start and one stop bit. All outputs at 1000 Hz need 93 * 1000 = 93000,
// just over the 92160 of 921600 baud; a quaternion alone needs 23000, just under the 23040 of
// 230400.
void LinkCapacityTest::line_outputsRateBaud_data() {
    QTest::addColumn<int>("outputs");
    QTest::addColumn<int>("hz");
    QTest::addColumn<int>("baud");
    QTest::addColumn<double>("needed");
    QTest::addColumn<double>("carried");
    QTest::addColumn<bool>("exceeds");
    QTest::newRow("all, 1000 Hz, 230400") << 0x007F << 1000 << 230400 << 93000.0 << 23040.0 << true;
    QTest::newRow("all, 1000 Hz, 921600") << 0x007F << 1000 << 921600 << 93000.0 << 92160.0 << true;
    QTest::newRow("all, 1000 Hz, 1000000") << 0x007F << 1000 << 1000000 << 93000.0 << 100000.0 << false;
    QTest::newRow("all, 500 Hz, 460800") << 0x007F << 500 << 460800 << 46500.0 << 46080.0 << true;
    QTest::newRow("all, 200 Hz, 230400") << 0x007F << 200 << 230400 << 18600.0 << 23040.0 << false;
    QTest::newRow("default three, 500 Hz, 115200") << 0x0064 << 500 << 115200 << 24500.0 << 11520.0 << true;
    QTest::newRow("default three, 200 Hz, 115200") << 0x0064 << 200 << 115200 << 9800.0 << 11520.0 << false;
    QTest::newRow("quaternion, 1000 Hz, 230400") << 0x0004 << 1000 << 230400 << 23000.0 << 23040.0 << false;
    QTest::newRow("quaternion, 1000 Hz, 115200") << 0x0004 << 1000 << 115200 << 23000.0 << 11520.0 << true;
    QTest::newRow("nothing, 1000 Hz, 115200") << 0 << 1000 << 115200 << 0.0 << 11520.0 << false;
}

void LinkCapacityTest::line_outputsRateBaud() {
    QFETCH(int, outputs);
    QFETCH(int, hz);
    QFETCH(int, baud);
    QFETCH(double, needed);
    QFETCH(double, carried);
    QFETCH(bool, exceeds);
    const auto mask = static_cast<std::uint16_t>(outputs);
    QCOMPARE(linkcap::neededBytesPerSecond(mask, unsigned(hz)), needed);
    QCOMPARE(linkcap::carriedBytesPerSecond(unsigned(baud)), carried);
    QCOMPARE(linkcap::exceedsLine(mask, unsigned(hz), unsigned(baud)), exceeds);
}

QTEST_GUILESS_MAIN(LinkCapacityTest)
#include "tst_link_capacity.moc"
