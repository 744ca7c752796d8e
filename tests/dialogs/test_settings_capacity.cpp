// The settings dialog says, beside the output selection and before Save, when the
// chosen outputs at the chosen data rate need more than the chosen baud rate carries.

#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "dialogs/settings_dialog.h"

namespace {

// The position in this list is the bit number in the output mask: entry 0 stands for 0x01 and
// entry 7 for 0x80. Reordering the names would check the wrong boxes.
const char* const kBoxes[] = {"check_ang_rates", "check_lin_acc", "check_quaternion", "check_pressure",
                              "check_covariance", "check_euler", "check_mag", "check_sync"};

// Sets the form as a user would: 0x0C checks entries 2 and 3, quaternion and pressure, and
// unchecks the rest. A text missing from a list gives index -1 and an empty current text, which
// the last check reports.
void choose(SettingsDialog& d, int outputs, const QString& rate, const QString& baud) {
    for (int bit = 0; bit < 8; ++bit)
        d.findChild<QCheckBox*>(kBoxes[bit])->setChecked((outputs >> bit) & 1);
    auto* rates = d.findChild<QComboBox*>("comboBox_quaternion_rate");
    auto* bauds = d.findChild<QComboBox*>("comboBox_baud");
    rates->setCurrentIndex(rates->findText(rate));
    bauds->setCurrentIndex(bauds->findText(baud));
    QVERIFY(rates->currentText() == rate && bauds->currentText() == baud);
}

}  // namespace

class TestSettingsCapacity : public QObject {
    Q_OBJECT
private slots:
    void note_outputsRateBaud_data();
    void note_outputsRateBaud();
    void note_followsSelection();
};

void TestSettingsCapacity::note_outputsRateBaud_data() {
    QTest::addColumn<int>("outputs");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("baud");
    QTest::addColumn<QString>("note");  // empty: no note shown
    // The line carries a tenth of its baud rate in bytes, so 230400 baud gives 23.04 kB/s. All
    // outputs need about 93 bytes a sample, hence 93 kB/s at 1000 Hz.
    QTest::newRow("all, 1000 Hz, 230400")
        << 0x7F << "1000 Hz" << "230400" << "Needs about 93 kB/s; 230400 baud carries 23 kB/s.";
    // Sync adds nothing to the need: 0xFF gives the same 93 kB/s as 0x7F. The line falls just
    // short with 92.16 kB/s.
    QTest::newRow("all and sync, 1000 Hz, 921600")
        << 0xFF << "1000 Hz" << "921600" << "Needs about 93 kB/s; 921600 baud carries 92 kB/s.";
    QTest::newRow("all, 1000 Hz, 1000000") << 0x7F << "1000 Hz" << "1000000" << "";
    // Half the rate needs half as much, about 46.5 kB/s, still above the 46.08 kB/s that 460800
    // baud carries.
    QTest::newRow("all, 500 Hz, 460800")
        << 0x7F << "500 Hz" << "460800" << "Needs about 47 kB/s; 460800 baud carries 46 kB/s.";
    QTest::newRow("all, 200 Hz, 230400") << 0x7F << "200 Hz" << "230400" << "";
    QTest::newRow("default three, 500 Hz, 115200")
        << 0x64 << "500 Hz" << "115200" << "Needs about 25 kB/s; 115200 baud carries 12 kB/s.";
    // At 200 Hz the three outputs need about 10 kB/s, which fits into 11.52 kB/s, so no note is
    // expected.
    QTest::newRow("default three, 200 Hz, 115200") << 0x64 << "200 Hz" << "115200" << "";
    QTest::newRow("quaternion, 1000 Hz, 230400") << 0x04 << "1000 Hz" << "230400" << "";
    QTest::newRow("quaternion and pressure, 500 Hz, 115200")
        << 0x0C << "500 Hz" << "115200" << "Needs about 14 kB/s; 115200 baud carries 12 kB/s.";
    // 12.0 against 11.52: whole numbers would show both as 12.
    QTest::newRow("rates and pressure, 500 Hz, 115200")
        << 0x09 << "500 Hz" << "115200" << "Needs about 12.0 kB/s; 115200 baud carries 11.5 kB/s.";
    QTest::newRow("nothing, 1000 Hz, 115200") << 0x00 << "1000 Hz" << "115200" << "";
}

void TestSettingsCapacity::note_outputsRateBaud() {
    QFETCH(int, outputs);
    QFETCH(QString, rate);
    QFETCH(QString, baud);
    QFETCH(QString, note);
    SettingsDialog dialog(nullptr, nullptr);
    // A child of a hidden window is not visible, so without show() the visibility check would fail
    // for each row that expects a note.
    dialog.show();
    choose(dialog, outputs, rate, baud);
    auto* label = dialog.findChild<QLabel*>("label_capacity");
    QVERIFY(label);
    QCOMPARE(label->text(), note);
    QCOMPARE(label->isVisible(), !note.isEmpty());
}

void TestSettingsCapacity::note_followsSelection() {
    SettingsDialog dialog(nullptr, nullptr);
    dialog.show();
    auto* label = dialog.findChild<QLabel*>("label_capacity");
    // The quaternion alone fits at 1000 Hz. With the Euler angles the need grows to about 36 kB/s,
    // above 23.04 kB/s but below the 46.08 kB/s of 460800 baud.
    choose(dialog, 0x04, "1000 Hz", "230400");
    QVERIFY(!label->isVisible());
    // One more output tips it over; a faster line takes it back.
    dialog.findChild<QCheckBox*>("check_euler")->setChecked(true);
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), QStringLiteral("Needs about 36 kB/s; 230400 baud carries 23 kB/s."));
    auto* bauds = dialog.findChild<QComboBox*>("comboBox_baud");
    bauds->setCurrentIndex(bauds->findText("460800"));
    QVERIFY(!label->isVisible());
}

QTEST_MAIN(TestSettingsCapacity)
#include "test_settings_capacity.moc"
