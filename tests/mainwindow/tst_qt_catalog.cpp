// Qt's own catalog beside ours: in Turkish the port picker's and a guard box's
// standard buttons read in Turkish, and in English again in English.
#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include "window_fixture.h"

using namespace mwtest;

namespace {

// Strips the mnemonic marker from a copy of each text, so the buttons themselves keep theirs. A
// widget without a button box gives an empty list, which matches no row's expectation.
QStringList buttonTexts(QWidget* w) {
    QStringList texts;
    if (auto* box = w->findChild<QDialogButtonBox*>())
        for (QAbstractButton* b : box->buttons()) texts.append(b->text().remove(QLatin1Char('&')));
    // Button order depends on the platform's dialog layout, so both sides are compared sorted by
    // code point: "Tamam" comes before "İptal" because İ (U+0130) lies beyond ASCII.
    texts.sort();
    return texts;
}

}  // namespace

class QtCatalogTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this after every data row, so a default locale left by one row cannot reach the
    // next.
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void standardButtons_followTheLanguage_data();
    void standardButtons_followTheLanguage();
};

void QtCatalogTest::standardButtons_followTheLanguage_data() {
    QTest::addColumn<QStringList>("codes");  // chosen in turn; the last one counts
    QTest::addColumn<QStringList>("picker");
    QTest::addColumn<QStringList>("guard");
    QTest::newRow("Turkish") << QStringList{QStringLiteral("tr")}
                             << QStringList{QStringLiteral("Tamam"), QStringLiteral("İptal")}
                             << QStringList{QStringLiteral("Tamam")};
    // Going through Turkish first shows that its texts are dropped again, not merely that English
    // is the starting state.
    QTest::newRow("English after Turkish") << QStringList{QStringLiteral("tr"), QStringLiteral("en")}
                                           << QStringList{QStringLiteral("Cancel"), QStringLiteral("OK")}
                                           << QStringList{QStringLiteral("OK")};
}

void QtCatalogTest::standardButtons_followTheLanguage() {
    QFETCH(QStringList, codes);
    QFETCH(QStringList, picker);
    QFETCH(QStringList, guard);
    usePorts({QStringLiteral("ttyUSB0")}, QStringLiteral("/nonexistent/"));
    MainWindow w;
    w.show();
    for (const QString& code : codes) {
        for (QAction* a : w.findChild<QMenu*>(QStringLiteral("menuLanguage"))->actions())
            if (a->data().toString() == code) a->trigger();
    }
    // Delivers LanguageChange events still in the queue to all receivers now, before the dialogs
    // below are opened.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);

    QStringList seenPicker, seenGuard;
    {
        // The driver must exist before the actions run, because a modal dialog can hold trigger()
        // until it is closed.
        ModalDriver driver([&](QWidget* m) {
            seenPicker = buttonTexts(m);
            if (auto* d = qobject_cast<QDialog*>(m)) d->reject();
        });
        action(w, "actionScan")->trigger();
        action(w, "actionConnect_2")->trigger();
    }
    {
        ModalDriver driver([&](QWidget* m) {
            seenGuard = buttonTexts(m);
            if (auto* d = qobject_cast<QDialog*>(m)) d->accept();
        });
        // The picker was rejected above, so no device is connected and the settings action brings
        // up a box with just OK.
        action(w, "actionOpenSettings")->trigger();
    }
    QCOMPARE(seenPicker, picker);
    QCOMPARE(seenGuard, guard);
}

QTEST_MAIN(QtCatalogTest)
#include "tst_qt_catalog.moc"
