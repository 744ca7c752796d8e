// The Language menu with a Turkish catalog beside the executable (the tests' own
// small catalog, built into <test dir>/languages).
#include <QFileInfo>
#include <QGroupBox>
#include <QMenu>
#include <QtTest>

#include "window_fixture.h"

using namespace mwtest;

// Triggers entries of the Language menu and checks what the window shows, first straight after the
// change and then, in the Turkish test, once the window's own updates have run. Each test builds
// its own MainWindow, triggers an entry and calls deliverLanguageChange() before reading any text.
// Qt Test runs initTestCase() once beforehand and cleanup() after each test.
class LanguageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { usePorts({}, QStringLiteral("/nonexistent/")); }
    // The default locale is process-wide and outlives the window, so a choice made in one test
    // could otherwise reach the next.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void turkish_translatesFormAndResetsItsTexts();
    void turkishTwice_secondChoiceDoesNothing();
    void englishAfterTurkish_showsSourceTexts();

private:
    // Qt posts LanguageChange to the windows; this delivers those events at once without running
    // timers, so texts can be compared before a periodic update overwrites them.
    static void deliverLanguageChange() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange); }
    // Index 0 is English, 1 is Turkish. An index out of range gives a null pointer, which the
    // callers would dereference.
    static QAction* languageEntry(MainWindow& w, int index) {
        return w.findChild<QMenu*>(QStringLiteral("menuLanguage"))->actions().value(index);
    }
};

void LanguageTest::initTestCase() {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/languages");
    QVERIFY2(QFileInfo::exists(folder + QStringLiteral("/translate_tr.qm")), qPrintable(folder));
    // English has no catalog here: its texts are the source strings. A failure here keeps the
    // tests from running.
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/translate_en.qm")));
}

void LanguageTest::turkish_translatesFormAndResetsItsTexts() {
    MainWindow w;
    w.show();
    // The form's own text has a "Status: " prefix, so this wait shows that an update has already
    // replaced it.
    QVERIFY(waitFor([&] { return status(w) == QLatin1String("Not connected"); }, 3000));
    for (const char* name : kValueLabels) label(w, name)->setText(QStringLiteral("0.25"));

    languageEntry(w, 1)->trigger();
    deliverLanguageChange();
    QCOMPARE(w.windowTitle(), QStringLiteral("IMU Yapılandırma Arayüzü - Veyra Robotics"));
    QCOMPARE(bare(w.findChild<QMenu*>(QStringLiteral("menuConnection"))->title()), QStringLiteral("Bağlantı"));
    QCOMPARE(w.findChild<QGroupBox*>(QStringLiteral("groupBox_device_data"))->title(),
             QStringLiteral("Cihaz Verileri"));
    QCOMPARE(text(w, "quaternionLabel"), QStringLiteral("Kuaterniyon (birimsiz)"));
    for (const char* name : kValueLabels) QCOMPARE(text(w, name), QStringLiteral("Yok"));
    // The prefix is back because the form's text was set again; the next update drops it.
    QCOMPARE(status(w), QStringLiteral("Durum: Bağlı değil"));
    QCOMPARE(text(w, "label_datarate"), QStringLiteral("Veri Hızı: 0 Hz"));
    // Each language keeps its own name.
    QCOMPARE(bare(languageEntry(w, 0)->text()), QStringLiteral("English"));
    QCOMPARE(bare(languageEntry(w, 1)->text()), QStringLiteral("Türkçe"));
    QVERIFY(languageEntry(w, 1)->isChecked());

    // Later texts come from the new catalog.
    QVERIFY(waitFor([&] { return status(w) == QStringLiteral("Bağlı değil"); }, 3000));
    QVERIFY(waitFor([&] { return text(w, "label_datarate") == QStringLiteral("Alınan 0 Hz"); }, 3000));
}

void LanguageTest::turkishTwice_secondChoiceDoesNothing() {
    MainWindow w;
    w.show();
    languageEntry(w, 1)->trigger();
    deliverLanguageChange();
    QCOMPARE(text(w, "label_quat"), QStringLiteral("Yok"));

    // A second retranslation would turn this value back into "Yok".
    label(w, "label_quat")->setText(QStringLiteral("0.5, -0.5, 0.5, 0.5"));
    languageEntry(w, 1)->trigger();
    deliverLanguageChange();
    // Lets late events arrive before the label is judged unchanged.
    QTest::qWait(20);
    QCOMPARE(text(w, "label_quat"), QStringLiteral("0.5, -0.5, 0.5, 0.5"));
    QVERIFY(languageEntry(w, 1)->isChecked());
    QVERIFY(!languageEntry(w, 0)->isChecked());
}

void LanguageTest::englishAfterTurkish_showsSourceTexts() {
    MainWindow w;
    w.show();
    languageEntry(w, 1)->trigger();
    deliverLanguageChange();
    QCOMPARE(text(w, "label_pressure"), QStringLiteral("Yok"));

    languageEntry(w, 0)->trigger();
    deliverLanguageChange();
    QCOMPARE(w.windowTitle(), QStringLiteral("IMU Configuration Interface - Veyra Robotics"));
    QCOMPARE(text(w, "label_pressure"), QStringLiteral("None"));
    QCOMPARE(status(w), QStringLiteral("Status: Not connected"));
    QVERIFY(languageEntry(w, 0)->isChecked());
    QCOMPARE(QLocale().language(), QLocale::English);
}

QTEST_MAIN(LanguageTest)
#include "tst_language.moc"
