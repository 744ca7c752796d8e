// imu-ctl against a device that answers wrongly or not at all: each case waits
// out the command's bound, so they run beside the other imu-ctl tests.

#include <QtTest>

#include "driver/imu_driver.h"
#include "imuctl_support.h"
#include "tools/imu-sim/device_sim.h"

using namespace imuctltest;

class TestImuCtlFaults : public QObject {
    Q_OBJECT
private slots:
    // What the device did is said, and a device that answers wrongly is written
    // to no more often than a silent one (a few sends in the step's bound, not
    // hundreds).
    void deviceFault_saysWhatTheDeviceDid_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("code");  // the command or written parameter the fault is for
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("says");
        QTest::newRow("outputs: no reply") << "no reply" << int(imu::ID_OUTPUTS) << QStringList{"set", "outputs=0x24"}
                                           << "writing the outputs failed: no answer in time";
        QTest::newRow("outputs: wrong echo") << "wrong echo" << int(imu::ID_OUTPUTS) << QStringList{"set", "outputs=0x24"}
                                             << "writing the outputs failed: the device answered with 0x8024";
        QTest::newRow("rate: wrong echo") << "wrong echo" << int(imu::ID_DATA_RATE) << QStringList{"set", "rate=50"}
                                          << "writing the data rate failed: the device answered with 51 Hz";
        QTest::newRow("save: status zero") << "status zero" << int(imu::ID_SAVE_SETTINGS) << QStringList{"save"}
                                           << "saving to flash failed: the device answered with status 0 (refused)";
    }
    void deviceFault_saysWhatTheDeviceDid() {
        QFETCH(QString, fault);
        QFETCH(int, code);
        QFETCH(QStringList, command);
        QFETCH(QString, says);
        imusim::DeviceSim sim(device(115200, 100, 0x0064));
        if (fault == "no reply") sim.setNoReply(code, true);
        if (fault == "wrong echo") sim.setWrongEcho(code, true);
        if (fault == "status zero") sim.setStatusZero(code, true);
        QVERIFY(sim.start());
        const Run r = ctl(QStringList{"--port", port(sim), "--baud", "115200"} + command);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("imu-ctl: " + says), qPrintable(r.err));
        const int sends = code == imu::ID_SAVE_SETTINGS ? sim.countCommands(code) : sim.countCommands(imu::ID_WRITE, code);
        QVERIFY2(sends >= 1 && sends <= 12, qPrintable(QString::number(sends)));
        QCOMPARE(sim.flash().outputs, 0x64);
    }

};

QTEST_MAIN(TestImuCtlFaults)
#include "test_imuctl_faults.moc"
