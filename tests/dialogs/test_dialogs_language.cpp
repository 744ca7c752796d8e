// A language change reaching both open dialogs re-labels them at once and keeps
// every selection.

#include <QCheckBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTranslator>
#include <QtTest>

#include "dialog_test_support.h"
#include "dialogs/device_info_dialog.h"
#include "settings_helpers.h"

namespace {

// A catalog of a few strings, enough to see which texts follow the language.
class FewStrings : public QTranslator {
public:
    // A QTranslator without a loaded catalog reports itself empty, and installTranslator() then
    // returns false and sends no language change. This override makes the table below count as a
    // catalog.
    bool isEmpty() const override { return false; }
    // The key is context, bar, source text: "DeviceInfoDialog|Close" gives "Kapat". The %1 marks
    // stay in the translations for the dialogs to fill in. A text that is not in the table yields
    // a null string, and Qt then falls back to the source text.
    QString translate(const char* context, const char* source, const char*, int) const override {
        static const QHash<QString, QString> table = {
            {"SettingsDialog|Settings", "Ayarlar"},
            {"SettingsDialog|Serial Port Settings", "Seri Port Ayarları"},
            {"SettingsDialog|Baud Rate", "Baud Hızı"},
            {"SettingsDialog|Custom", "Özel"},
            {"SettingsDialog|Quaternion only", "Yalnız kuaterniyon"},
            {"SettingsDialog|Pressure", "Basınç"},
            {"SettingsDialog|Save to Device", "Cihaza Kaydet"},
            {"SettingsDialog|%1 (device)", "%1 (cihaz)"},
            {"SettingsDialog|%1 Hz (device)", "%1 Hz (cihaz)"},
            {"SettingsDialog|Raw Magnetic Field", "Ham Manyetik Alan"},
            {"SettingsDialog|Load Profile…", "Profil Yükle…"},
            {"DeviceInfoDialog|Device Info", "Cihaz Bilgisi"},
            {"DeviceInfoDialog|Serial No (S/N)", "Seri No (S/N)"},
            {"DeviceInfoDialog|Received from device", "Cihazdan alınan"},
            {"DeviceInfoDialog|Close", "Kapat"},
            {"DeviceInfoDialog|Data rate: %1 Hz", "Veri hızı: %1 Hz"},
        };
        // The source is decoded as UTF-8 so that the ellipsis in "Load Profile…" matches its key.
        return table.value(QString::fromLatin1(context) + '|' + QString::fromUtf8(source));
    }
};

}  // namespace

// Each test installs its own translator and removes it again, so the next one starts in English.
class TestDialogsLanguage : public QObject {
    Q_OBJECT
private slots:
    void languageChange_relabelsBothDialogs_keepsSelections();
    void languageChange_relabelsDeviceValues_keepsThemChosen();
};

void TestDialogsLanguage::languageChange_relabelsDeviceValues_keepsThemChosen() {
    // 0x164 is 0x100 + 0x40 + 0x20 + 0x04; the 0x100 bit is the raw magnetic field box checked
    // further down.
    SimLink link(simConfig(38400, 25, 0x164));
    QVERIFY(link.open());
    SettingsDialog settings(link.session(), nullptr);
    // The "(device)" entries depend on what was read, so the session has to finish first.
    QVERIFY(link.settle());
    QCOMPARE(combo(&settings, "comboBox_baud")->currentText(), QString("38400 (device)"));
    QCOMPARE(combo(&settings, "comboBox_quaternion_rate")->currentText(), QString("25 Hz (device)"));
    FewStrings turkish;
    QVERIFY(QCoreApplication::installTranslator(&turkish));
    QCoreApplication::processEvents();
    // The entry is built anew from the translated pattern and the same number: "%1 (cihaz)" with
    // 38400.
    QCOMPARE(combo(&settings, "comboBox_baud")->currentText(), QString("38400 (cihaz)"));
    QCOMPARE(combo(&settings, "comboBox_quaternion_rate")->currentText(), QString("25 Hz (cihaz)"));
    QCOMPARE(settings.findChild<QCheckBox*>("check_mag_raw")->text(), QString("Ham Manyetik Alan"));
    QVERIFY(settings.findChild<QCheckBox*>("check_mag_raw")->isChecked());
    QCOMPARE(button(&settings, "push_load_profile")->text(), QString("Profil Yükle…"));
    // Removing a translator sends a language change too, so the labels must find their way back to
    // the source texts.
    QCoreApplication::removeTranslator(&turkish);
    QCoreApplication::processEvents();
    QCOMPARE(combo(&settings, "comboBox_baud")->currentText(), QString("38400 (device)"));
}

void TestDialogsLanguage::languageChange_relabelsBothDialogs_keepsSelections() {
    SimLink link(simConfig(115200, 100, 0x64));
    QVERIFY(link.open());
    SettingsDialog settings(link.session(), nullptr);
    DeviceInfoDialog info(link.session(), nullptr);
    settings.show();
    info.show();
    QVERIFY(QTest::qWaitForWindowExposed(&settings));
    QVERIFY(QTest::qWaitForWindowExposed(&info));
    // The user's choices come after the device's settings are on show.
    QVERIFY(QTest::qWaitFor([&] { return button(&settings, "push_save")->isEnabled(); }, 10000));
    combo(&settings, "comboBox_baud")->setCurrentIndex(2);
    combo(&settings, "comboBox_quaternion_rate")->setCurrentIndex(3);
    // The preset comes before the click because choosing one replaces the whole mask. It leaves
    // 0x47, and the sync box adds 0x80 to make 0xC7.
    combo(&settings, "comboBox_preset")->setCurrentIndex(3);
    clickBox(&settings, "check_sync");
    QCOMPARE(shownMask(&settings), 0xC7);

    FewStrings turkish;
    QVERIFY(QCoreApplication::installTranslator(&turkish));
    QCoreApplication::processEvents();  // the change events are posted to each window

    QCOMPARE(settings.windowTitle(), QString("Ayarlar"));
    QCOMPARE(info.windowTitle(), QString("Cihaz Bilgisi"));
    QCOMPARE(settings.findChild<QGroupBox*>("groupBox_serial")->title(), QString("Seri Port Ayarları"));
    QCOMPARE(settings.findChild<QLabel*>("label_baud")->text(), QString("Baud Hızı"));
    QCOMPARE(settings.findChild<QCheckBox*>("check_pressure")->text(), QString("Basınç"));
    QCOMPARE(button(&settings, "push_save")->text(), QString("Cihaza Kaydet"));
    QCOMPARE(combo(&settings, "comboBox_preset")->itemText(0), QString("Özel"));
    QCOMPARE(combo(&settings, "comboBox_preset")->itemText(1), QString("Yalnız kuaterniyon"));
    // This name is not in the table, so it must stay English among translated neighbours.
    QCOMPARE(combo(&settings, "comboBox_preset")->itemText(2), QString("Euler angles only"));
    QCOMPARE(info.findChild<QLabel*>("label_sn")->text(), QString("Seri No (S/N)"));
    QCOMPARE(info.findChild<QGroupBox*>("group_received")->title(), QString("Cihazdan alınan"));
    QCOMPARE(info.findChild<QPushButton*>("push_close")->text(), QString("Kapat"));

    // Selections and check states stay.
    QCOMPARE(combo(&settings, "comboBox_baud")->currentIndex(), 2);
    QCOMPARE(combo(&settings, "comboBox_quaternion_rate")->currentIndex(), 3);
    // The extra sync box does not turn the preset into "Custom", neither before nor after the
    // change of language.
    QCOMPARE(combo(&settings, "comboBox_preset")->currentIndex(), 3);
    QCOMPARE(shownMask(&settings), 0xC7);

    // The refreshed lines follow; presets match their translated names.
    QTRY_COMPARE_WITH_TIMEOUT(info.findChild<QPlainTextEdit*>("plainText_received")->toPlainText(),
                              QString("Veri hızı: 100 Hz\nOutputs: 0x64"), 3000);
    // Choosing by index under the Turkish names must still set the right boxes: quaternion only is
    // 0x04, which also clears the sync box set earlier. Index 0 then clears every box.
    combo(&settings, "comboBox_preset")->setCurrentIndex(1);
    QCOMPARE(shownMask(&settings), 0x04);
    combo(&settings, "comboBox_preset")->setCurrentIndex(0);
    QCOMPARE(shownMask(&settings), 0);

    QCoreApplication::removeTranslator(&turkish);
    QCoreApplication::processEvents();
    QCOMPARE(settings.windowTitle(), QString("Settings"));
    QCOMPARE(info.windowTitle(), QString("Device Info"));
    QCOMPARE(combo(&settings, "comboBox_preset")->itemText(0), QString("Custom"));
    // The way back to English must keep the choice made while the names were Turkish.
    QCOMPARE(combo(&settings, "comboBox_preset")->currentIndex(), 0);
}

QTEST_MAIN(TestDialogsLanguage)
#include "test_dialogs_language.moc"
