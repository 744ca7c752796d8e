// The window as a desktop program: what it remembers between runs, the first
// start in a Turkish locale, Reset Settings, mnemonics, shortcuts and accessible
// names, in both languages of the shipped catalogs (the test runs beside
// imu-config, in its languages folder).
#include <QAbstractButton>
#include <QAccessible>
#include <QDialog>
#include <QFileInfo>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QtTest>

#include "app/app_settings.h"
#include "app/mnemonics.h"
#include "calibration/magneto_calibration_dialog.h"
#include "clipping.h"
#include "window_fixture.h"

using namespace mwtest;

namespace {

// Drives the real main window, with a simulated device where one is needed, and checks what it
// remembers, what the keyboard reaches and what a screen reader hears, in English and Turkish. A
// typical test builds a window, switches it with chooseLanguage(), triggers an action and lets a
// ModalDriver look at the dialog and close it. The mnemonic helpers return their findings as
// texts, so a failure names the label at fault. main() sets up a Turkish environment before the
// application exists, so a test that needs English has to store or choose it first.
const QString ENGLISH_TITLE = QStringLiteral("IMU Configuration Interface - Veyra Robotics");
const QString TURKISH_TITLE = QStringLiteral("IMU Yapılandırma Arayüzü - Veyra Robotics");

// Looks for the code in the action's data, because its text may change with the language. An
// unknown code ends the whole test program through qFatal(), so callers need not check for null.
QAction* languageEntry(QWidget& w, const QString& code) {
    for (QAction* a : w.findChild<QMenu*>(QStringLiteral("menuLanguage"))->actions())
        if (a->data().toString() == code) return a;
    qFatal("no language %s", qPrintable(code));
}

void chooseLanguage(QWidget& w, const QString& code) {
    languageEntry(w, code)->trigger();
    // A new translator makes Qt post LanguageChange to the top-level widgets. Delivering those
    // events first gives the new texts; the pass below then runs whatever the texts have queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCoreApplication::processEvents();  // the mnemonics follow the new texts
}

// The marked letter, read independently of the program's own helper.
QChar marked(const QString& text) {
    // Stops one short of the end, so a trailing "&" marks nothing. A doubled "&&" is a literal
    // ampersand and is skipped as a pair: "R&&D &Save" gives 's'.
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        // Lower case, so that "&Save" and "&settings" count as the same key.
        if (text[i + 1] != QLatin1Char('&')) return text[i + 1].toLower();
        ++i;
    }
    return QChar();
}

// Problems of one group of texts that share the keyboard: unmarked or clashing.
QStringList mnemonicProblems(const QString& group, const QStringList& texts) {
    // Example: "&Open", "&Options" and "Close" give two problems, 'o' twice for the second text
    // and a missing mnemonic for the third.
    QStringList problems;
    QString seen;
    for (const QString& t : texts) {
        const QChar c = marked(t);
        if (c.isNull()) problems << group + QStringLiteral(": no mnemonic in \"%1\"").arg(t);
        else if (seen.contains(c)) problems << group + QStringLiteral(": '%1' twice (\"%2\")").arg(c).arg(t);
        // An unmarked text adds a null character here. That cannot turn into a false clash,
        // because isNull() is tested before contains().
        seen += c;
    }
    return problems;
}

// Buttons hidden within the window and buttons without text are left out: they take no letter from
// the ones on show.
QStringList buttonTexts(QWidget* window) {
    QStringList texts;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(window) && !b->text().isEmpty()) texts << b->text();
    return texts;
}

QStringList menuProblems(QMainWindow& w) {
    QStringList problems;
    QStringList titles;
    for (QAction* top : w.menuBar()->actions()) {
        titles << top->text();
        QStringList entries;
        // Reads one level: a submenu counts by its own title and its entries are not looked at. An
        // action on the menu bar without a menu would crash here, since menu() is then null.
        for (QAction* a : top->menu()->actions())
            if (!a->isSeparator()) entries << a->text();
        problems << mnemonicProblems(bare(top->text()), entries);
    }
    // Letters compete within one open menu, so each menu was checked by itself; the titles on the
    // bar form one more group.
    problems << mnemonicProblems(QStringLiteral("menu bar"), titles);
    return problems;
}

QSettings rawStore() {
    // Reads the store without AppSettings in between, so a leftover key shows even if no accessor
    // knows it. QSettings cannot be copied; returning the temporary directly relies on C++17
    // constructing it in the caller.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("com.example"),
                     QStringLiteral("VeyraImuConfig"));
}

}  // namespace

// QtTest calls the slots in the order they are declared, so
// firstStart_turkishLocale_startsInTurkish runs before the tests here that store a language.
// Placed after one of them, it could depend on what that one left behind.
class DesktopTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs after each test and each data row. The window changes the default locale along with its
    // language, and that would otherwise carry over into the next test.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void firstStart_turkishLocale_startsInTurkish();
    void languageForLocale_data();
    void languageForLocale();
    void settings_keptAcrossTwoRuns();
    void resetSettings_data();
    void resetSettings();
    void menus_haveUniqueMnemonics_data();
    void menus_haveUniqueMnemonics();
    void mnemonics_assigned_data();
    void mnemonics_assigned();
    void dialogButtons_haveUniqueMnemonics_data();
    void dialogButtons_haveUniqueMnemonics();
    void shortcuts_quitAndUserGuide();
    void help_listsEveryShortcut();
    void accessibleNames_followLanguage_data();
    void accessibleNames_followLanguage();
    void liveValues_heardWithCaptionAndValue();
    void folders_rememberedForRecordingAndCalibration();
    void largeFont_nothingClipped_data();
    void largeFont_nothingClipped();
};

void DesktopTest::initTestCase() {
    // The Turkish texts come from a file beside the test program. A failure here stops the whole
    // run, with the folder in the message, instead of letting the Turkish rows fail one by one on
    // wrong titles.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/languages");
    QVERIFY2(QFileInfo::exists(folder + QStringLiteral("/translate_tr.qm")), qPrintable(folder));
}

void DesktopTest::firstStart_turkishLocale_startsInTurkish() {
    usePorts({}, QStringLiteral("/nonexistent/"));
    MainWindow w;
    w.show();
    // LanguageChange may still be waiting in the event queue; it has to be delivered before the
    // title is compared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(w.windowTitle(), TURKISH_TITLE);
    QVERIFY(languageEntry(w, QStringLiteral("tr"))->isChecked());
    QVERIFY(!languageEntry(w, QStringLiteral("en"))->isChecked());
    QCOMPARE(QLocale().language(), QLocale::Turkish);
    // The theme's icon, else the bundled drawing: never none.
    QVERIFY(!w.windowIcon().pixmap(64, 64).isNull());
}

void DesktopTest::languageForLocale_data() {
    QTest::addColumn<QStringList>("uiLanguages");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Turkey") << QStringList{"tr-TR"} << "tr";
    QTest::newRow("Turkish alone") << QStringList{"tr"} << "tr";
    QTest::newRow("Turkish in Cyprus") << QStringList{"tr-CY"} << "tr";
    QTest::newRow("US English") << QStringList{"en-US"} << "en";
    // The first entry decides: Turkish in second place does not count, and a first language other
    // than Turkish gives English.
    QTest::newRow("German first, Turkish second") << QStringList{"de-DE", "tr-TR"} << "en";
    QTest::newRow("C locale") << QStringList{"C"} << "en";
    QTest::newRow("nothing") << QStringList{} << "en";
}

void DesktopTest::languageForLocale() {
    QFETCH(QStringList, uiLanguages);
    QFETCH(QString, expected);
    QCOMPARE(AppSettings::languageForLocale(uiLanguages), expected);
}

// Two runs of the real window: what the first chose, the second shows, and its
// probe asks the device at the remembered rate first.
void DesktopTest::settings_keptAcrossTwoRuns() {
    SimPort port(deviceAt(115200));
    QVERIFY(port.started());
    usePorts({port.name()}, port.directory());
    QList<int> splitterSizes;
    {
        // The first run lasts as long as this block. Once this window is destroyed, the store must
        // hold its language, size, splitter sizes and connection, because the second window starts
        // from them.
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The locale says Turkish; the choice is what counts.
        chooseLanguage(w, QStringLiteral("en"));
        w.resize(1040, 720);
        auto* splitter = w.findChild<QSplitter*>(QStringLiteral("splitter_main"));
        splitter->setSizes({420, 600});
        QTest::qWait(50);
        // A splitter fits the requested sizes to the width it has, so 420 and 600 may come out
        // differently. What it made of them is read back after the layout has settled, and the
        // second run must show the same.
        splitterSizes = splitter->sizes();
        scanAndConnect(w, port.name());
        QCOMPARE(status(w), QStringLiteral("Connected to %1 @ 115200 baud").arg(port.path()));
    }
    QCOMPARE(AppSettings::rememberedBaud(port.path()), 115200);
    // Rates are remembered per port path; a port that was not connected gives 0.
    QCOMPARE(AppSettings::rememberedBaud(port.directory() + QStringLiteral("ttyUSB1")), 0);

    port->clearReceived();
    // Taken as a baseline rather than assumed to be 0, since the first run has already used this
    // device.
    const std::uint64_t noiseBefore = port->noiseBytesReceived();
    // Another port listed first: the picker still offers the last one.
    MainWindow::setPortSource([&] { return QStringList{QStringLiteral("ttyACM0"), port.name()}; }, port.directory());
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), ENGLISH_TITLE);
    QVERIFY(languageEntry(w, QStringLiteral("en"))->isChecked());
    QCOMPARE(w.size(), QSize(1040, 720));
    QCOMPARE(w.findChild<QSplitter*>(QStringLiteral("splitter_main"))->sizes(), splitterSizes);

    // Created before Connect is triggered, so that it sees the first rate tried.
    ProbeSteps steps(w);
    action(w, "actionScan")->trigger();
    QString offered;
    {
        ModalDriver picker([&](QWidget* widget) {
            auto* dialog = qobject_cast<QInputDialog*>(widget);
            // Some other dialog is closed rather than left open, as a modal dialog would block the
            // test. The comma with void() closes it and leaves the lambda in one statement.
            if (!dialog) return widget->close(), void();
            offered = dialog->textValue();
            dialog->accept();
        });
        action(w, "actionConnect_2")->trigger();
        QVERIFY(waitForProbe(w));
    }
    QCOMPARE(offered, port.name());
    QCOMPARE(status(w), QStringLiteral("Connected to %1 @ 115200 baud").arg(port.path()));
    // One entry means that the remembered rate was tried first and answered. A probe that began
    // with another candidate would have that rate in the list as well.
    QCOMPARE(steps.rates(), QList<int>{115200});
    // The device never heard the host at another speed.
    QCOMPARE(port->noiseBytesReceived(), noiseBefore);
}

void DesktopTest::resetSettings_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed") << true;
    QTest::newRow("cancelled") << false;
}

void DesktopTest::resetSettings() {
    QFETCH(bool, confirm);
    usePorts({}, QStringLiteral("/nonexistent/"));
    // Stored before the window is built, so that it starts in English in spite of the Turkish
    // locale. The check for the word "language" in the question depends on this.
    AppSettings::setLanguage(QStringLiteral("en"));
    AppSettings::rememberConnection(QStringLiteral("/dev/ttyUSB3"), 57600);
    AppSettings::setRecordFolder(QDir::tempPath());
    AppSettings::setCalibrationFolder(QDir::tempPath());
    {
        MainWindow w;
        w.show();
        QCOMPARE(w.windowTitle(), ENGLISH_TITLE);
        QString question;
        ModalDriver modal([&](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box) return widget->close(), void();
            question = box->text();
            // button() returns null for a button the box does not have, so the question must offer
            // both Reset and Cancel as standard buttons.
            box->button(confirm ? QMessageBox::Reset : QMessageBox::Cancel)->click();
        });
        action(w, "actionResetSettings")->trigger();
        QCOMPARE(modal.seen(), QStringList{"QMessageBox"});
        QVERIFY2(question.contains(QLatin1String("language")), qPrintable(question));
        // Changes the size after the question has been answered, so a window that saved its
        // geometry on closing would have something new to write.
        w.resize(700, 500);
    }
    if (confirm) {
        // Forgotten, and closing the window wrote nothing back.
        QCOMPARE(rawStore().allKeys(), QStringList());
        QCOMPARE(AppSettings::rememberedBaud(QStringLiteral("/dev/ttyUSB3")), 0);
        QCOMPARE(AppSettings::language(), QStringLiteral("tr"));  // the locale's again
    } else {
        QCOMPARE(AppSettings::rememberedBaud(QStringLiteral("/dev/ttyUSB3")), 57600);
        QCOMPARE(AppSettings::language(), QStringLiteral("en"));
        QCOMPARE(AppSettings::recordFolder(), QDir::tempPath());
        QCOMPARE(AppSettings::calibrationFolder(), QDir::tempPath());
    }
}

void DesktopTest::menus_haveUniqueMnemonics_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::newRow("English") << "en" << ENGLISH_TITLE;
    QTest::newRow("Turkish") << "tr" << TURKISH_TITLE;
}

void DesktopTest::menus_haveUniqueMnemonics() {
    QFETCH(QString, language);
    QFETCH(QString, title);
    usePorts({}, QStringLiteral("/nonexistent/"));
    MainWindow w;
    w.show();
    // Both ways round: the letters follow each new wording.
    chooseLanguage(w, language == QLatin1String("en") ? QStringLiteral("tr") : QStringLiteral("en"));
    chooseLanguage(w, language);
    QCOMPARE(w.windowTitle(), title);
    const QStringList problems = menuProblems(w);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void DesktopTest::mnemonics_assigned_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("expected");  // empty: only "all marked, none twice"
    QTest::newRow("word starts first") << QStringList{"Open Settings", "Magnetometer Calibration"}
                                       << QStringList{"&Open Settings", "&Magnetometer Calibration"};
    // "&Save" holds on to its s, so "Settings" cannot have its first letter and moves on to the
    // next one, e.
    QTest::newRow("a translator's letter is kept")
        << QStringList{"Settings", "&Save"} << QStringList{"S&ettings", "&Save"};
    // Long texts must not take every letter of a short one.
    QTest::newRow("two Cancel among long texts")
        << QStringList{"Calibrated Magnetic Field", "Angular Rates", "Euler Angles", "Linear Accelerations",
                       "Cancel", "Cancel"}
        << QStringList();
    // Letters outside ASCII. The row leaves open which ones are picked; the test still asks that
    // each text has a mark and that no two share a letter.
    QTest::newRow("Turkish letters") << QStringList{"İptal", "Işık", "Çıkış", "Cihaza Kaydet"} << QStringList();
}

void DesktopTest::mnemonics_assigned() {
    QFETCH(QStringList, texts);
    QFETCH(QStringList, expected);
    QWidget window;
    QList<QPushButton*> buttons;
    // The buttons belong to the window and are deleted with it. The window is not shown; assign()
    // is called directly instead.
    for (const QString& t : texts) buttons << new QPushButton(t, &window);
    mnemonics::assign(&window);
    // This list hides the function marked() for the rest of the body. mnemonicProblems() still
    // calls the function.
    QStringList marked;
    for (QPushButton* b : buttons) marked << b->text();
    if (!expected.isEmpty()) QCOMPARE(marked, expected);
    const QStringList problems = mnemonicProblems(QStringLiteral("window"), marked);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    // Compared through bare(), so that an added marker makes no difference: the wording itself
    // must be unchanged.
    for (int i = 0; i < texts.size(); ++i) QCOMPARE(bare(marked[i]), bare(texts[i]));
}

void DesktopTest::dialogButtons_haveUniqueMnemonics_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("actionName");
    // Two languages times five actions give ten rows, and each row connects a window of its own.
    for (const char* lang : {"en", "tr"})
        for (const char* name : {"actionHelpDialog", "actionAboutDialog", "actionOpenSettings",
                                 "actionShowDeviceInfo_2", "actionRecordToFile"})
            QTest::addRow("%s %s", lang, name) << QString::fromLatin1(lang) << QString::fromLatin1(name);
}

void DesktopTest::dialogButtons_haveUniqueMnemonics() {
    QFETCH(QString, language);
    QFETCH(QString, actionName);
    // A device is connected because trigger() does nothing on a disabled action, and the wait for
    // the dialog would then run out.
    ConnectedWindow cw(deviceAt(921600));
    // Connected, in the locale's Turkish.
    QVERIFY2(status(cw.window).contains(QLatin1String("@ 921600 baud")), qPrintable(status(cw.window)));
    chooseLanguage(cw.window, language);
    QStringList problems;
    QString shown;
    ModalDriver modal([&](QWidget* widget) {
        // The first dialog to appear is the one examined; anything after it is just closed.
        if (shown.isEmpty()) {
            // The assignment runs on show; one more pass lets a late text settle.
            QCoreApplication::processEvents();
            shown = QString::fromLatin1(widget->metaObject()->className());
            problems = mnemonicProblems(shown, buttonTexts(widget));
        }
        if (auto* dialog = qobject_cast<QDialog*>(widget)) dialog->reject();
        else widget->close();
    });
    // The byte array is a temporary that lives until the end of this statement, so the pointer
    // stays valid while action() looks up the name.
    action(cw.window, actionName.toLatin1().constData())->trigger();
    // The dialog may open after trigger() has returned. Both conditions matter: one has been
    // examined, and none is still open when the driver and the locals it writes to go out of
    // scope.
    QVERIFY(waitFor([&] { return !shown.isEmpty() && !QApplication::activeModalWidget(); }, 10000));
    // Keeps a message box from passing for the dialog under test: "QMessageBox" does not end in
    // "Dialog".
    QVERIFY2(shown.endsWith(QLatin1String("Dialog")), qPrintable(shown));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void DesktopTest::shortcuts_quitAndUserGuide() {
    usePorts({}, QStringLiteral("/nonexistent/"));
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w, 30000));
    QStringList opened;
    {
        ModalDriver modal([&](QWidget* widget) { widget->close(); });
        pressKey(&w, Qt::Key_F1);
        QVERIFY(waitFor([&] { return !modal.seen().isEmpty(); }, 5000));
        opened = modal.seen();
    }
    QCOMPARE(opened, QStringList{"HelpDialog"});
    // A modal dialog blocks the shortcuts of the window behind it, so Ctrl+Q has to wait until the
    // guide is gone.
    QVERIFY(waitFor([&] { return QApplication::activeModalWidget() == nullptr; }, 5000));
    pressKey(&w, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(waitFor([&] { return !w.isVisible(); }, 5000));
}

// The guide's keyboard table says what the window's menus do.
void DesktopTest::help_listsEveryShortcut() {
    usePorts({}, QStringLiteral("/nonexistent/"));
    MainWindow w;
    QString guide;
    ModalDriver modal([&](QWidget* widget) {
        // A dialog without this label leaves `guide` empty, and the check after the trigger
        // reports it.
        if (auto* content = widget->findChild<QLabel*>(QStringLiteral("labelContent"))) guide = content->text();
        widget->close();
    });
    action(w, "actionHelpDialog")->trigger();
    QVERIFY(!guide.isEmpty());
    QStringList withShortcut;
    for (QAction* a : w.findChildren<QAction*>()) {
        if (a->shortcut().isEmpty()) continue;
        withShortcut << a->objectName();
        const QString keys = a->shortcut().toString(QKeySequence::NativeText);
        // The guide is HTML with its keys in bold, so F1 is looked for as "<b>F1</b>". Escaping
        // comes first because a key such as "<" is written differently in HTML.
        QVERIFY2(guide.contains(QStringLiteral("<b>%1</b>").arg(keys.toHtmlEscaped())),
                 qPrintable(a->objectName() + QLatin1Char(' ') + keys));
    }
    // findChildren() follows the object tree, whose order may change with the menus; sorting makes
    // the comparison independent of it. The expected list is therefore in alphabetical order, and
    // a new shortcut fails here until it is added.
    withShortcut.sort();
    QCOMPARE(withShortcut, (QStringList{"actionConnect_2", "actionDisconnect_4", "actionHelpDialog",
                                        "actionOpenRecording", "actionQuit", "actionScan"}));
}

void DesktopTest::accessibleNames_followLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("quaternionName");
    QTest::addColumn<QString>("plotName");
    QTest::newRow("English") << "en" << "Quaternion (unitless)" << "Roll, pitch and yaw plot";
    QTest::newRow("Turkish") << "tr" << "Kuaterniyon (birimsiz)" << "Yuvarlanma, yunuslama ve sapma grafiği";
}

void DesktopTest::accessibleNames_followLanguage() {
    QFETCH(QString, language);
    QFETCH(QString, quaternionName);
    QFETCH(QString, plotName);
    usePorts({}, QStringLiteral("/nonexistent/"));
    MainWindow w;
    // Chooses the other language first, so that the second choice is a real change: names set once
    // when the window was built would still be in the old language.
    chooseLanguage(w, language == QLatin1String("en") ? QStringLiteral("tr") : QStringLiteral("en"));
    chooseLanguage(w, language);
    QCOMPARE(label(w, "label_quat")->accessibleName(), quaternionName);
    QCOMPARE(w.findChild<QGraphicsView*>(QStringLiteral("graphicsView_rpy"))->accessibleName(), plotName);
    // Collects the names of the widgets without one, so that a single failure lists them together.
    QStringList unnamed;
    for (const char* name : kValueLabels)
        if (label(w, name)->accessibleName().isEmpty()) unnamed << QString::fromLatin1(name);
    for (const char* name : {"PoseWidget", "graphicsView_rpy", "label_status", "label_datarate"})
        if (w.findChild<QWidget*>(QLatin1String(name))->accessibleName().isEmpty()) unnamed << QString::fromLatin1(name);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
}

// Through the accessibility interface a screen reader sees: each live value is
// named by its caption, unique in the window, and described by the value on show,
// renewed as the values change.
void DesktopTest::liveValues_heardWithCaptionAndValue() {
    ConnectedWindow cw(deviceAt(921600, 100, 0x7F));
    QWidget& w = cw.window;
    QVERIFY(waitFor([&] { return text(w, "label_euler") != QLatin1String("None"); }, 10000));
    QStringList names;
    QList<const char*> all(std::begin(kValueLabels), std::end(kValueLabels));
    all << "label_status" << "label_datarate";
    for (const char* name : all) {
        QLabel* value = label(w, name);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(value);
        QVERIFY2(a, name);
        const QString heard = a->text(QAccessible::Name);
        // Comparing with the names heard so far is enough to find any two labels that sound the
        // same.
        QVERIFY2(!heard.isEmpty() && !names.contains(heard), qPrintable(heard));
        names << heard;
        // No events run between the two reads, so a new frame from the device cannot come between
        // the description and the text.
        QCOMPARE(a->text(QAccessible::Description), value->text());
    }
    QCOMPARE(QAccessible::queryAccessibleInterface(label(w, "label_euler"))->text(QAccessible::Name),
             text(w, "eulerLabel"));
    // The next values are heard too, not the first ones only.
    const QString first = text(w, "label_euler");
    // Relies on the simulated pose moving: with a fixed one the text would stay as it is and the
    // wait would run out.
    QVERIFY(waitFor([&] { return text(w, "label_euler") != first; }, 10000));
    QCOMPARE(QAccessible::queryAccessibleInterface(label(w, "label_euler"))->text(QAccessible::Description),
             text(w, "label_euler"));
    QVERIFY(w.findChild<QWidget*>(QStringLiteral("PoseWidget"))->focusPolicy() & Qt::TabFocus);
}

// The record dialog proposes the last folder and remembers the one chosen; the
// calibration dialog gets the last sample folder and gives back its own.
void DesktopTest::folders_rememberedForRecordingAndCalibration() {
    QTemporaryDir last, chosen;
    QVERIFY(last.isValid() && chosen.isValid());
    ConnectedWindow cw(deviceAt(921600));
    QVERIFY2(status(cw.window).contains(QLatin1String("@ 921600 baud")), qPrintable(status(cw.window)));
    // Stored after the window was built, so the dialogs have to ask for the folder when they open;
    // a value read at the start of the window would fail.
    AppSettings::setRecordFolder(last.path());
    AppSettings::setCalibrationFolder(last.path());

    QString proposed;
    {
        ModalDriver modal([&](QWidget* widget) {
            // Recognises the record dialog by its CSV field. Another dialog is closed and leaves
            // `proposed` empty, so the wait goes on.
            auto* csv = widget->findChild<QLineEdit*>(QStringLiteral("lineEdit_csv"));
            if (!csv) return widget->close(), void();
            proposed = csv->text();
            csv->setText(QDir(chosen.path()).filePath(QStringLiteral("run.csv")));
            qobject_cast<QDialog*>(widget)->accept();
        });
        action(cw.window, "actionRecordToFile")->trigger();
        QVERIFY(waitFor([&] { return !proposed.isEmpty() && !QApplication::activeModalWidget(); }, 10000));
    }
    // Accepting the dialog started a recording into the chosen folder. It is stopped before the
    // checks, as a failing check leaves the function at once.
    action(cw.window, "actionStopRecording")->trigger();
    QCOMPARE(QFileInfo(proposed).absolutePath(), last.path());
    QCOMPARE(AppSettings::recordFolder(), chosen.path());

    QString given;
    {
        ModalDriver modal([&](QWidget* widget) {
            auto* dialog = qobject_cast<MagnetoCalibrationDialog*>(widget);
            if (!dialog) return widget->close(), void();
            given = dialog->fileFolder();
            dialog->setFileFolder(chosen.path());  // as a choice in its file chooser does
            // Cancels on purpose: the folder must be remembered even when the calibration itself
            // is given up.
            dialog->reject();
        });
        action(cw.window, "actionCalibration")->trigger();
        QVERIFY(waitFor([&] { return !given.isEmpty() && !QApplication::activeModalWidget(); }, 20000));
    }
    QCOMPARE(given, last.path());
    QCOMPARE(AppSettings::calibrationFolder(), chosen.path());
}

void DesktopTest::largeFont_nothingClipped_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("actionName");  // empty: the main window itself
    // Two languages times six names, the empty one standing for the main window, give twelve rows.
    // A row needs a readable title, hence the test of *name for the empty string.
    for (const char* lang : {"en", "tr"})
        for (const char* name : {"", "actionHelpDialog", "actionAboutDialog", "actionOpenSettings",
                                 "actionShowDeviceInfo_2", "actionRecordToFile"})
            QTest::addRow("%s %s", lang, *name ? name : "main window")
                << QString::fromLatin1(lang) << QString::fromLatin1(name);
}

// A 12 pt system font, the largest the layout promises to fit, with every
// measurement streaming: no value, caption or button text is cut off.
void DesktopTest::largeFont_nothingClipped() {
    QFETCH(QString, language);
    QFETCH(QString, actionName);
    const QFont before = QApplication::font();
    QFont large(QStringLiteral("DejaVu Sans"));
    large.setPointSize(12);
    // Set before the window is built, so that its layouts are made with this font from the start.
    // It applies to the whole application, which is why the old one is kept.
    QApplication::setFont(large);
    QStringList clipped;
    {
        // Negative values with six digits: the widest the value labels show.
        imusim::SimConfig config = deviceAt(921600, 100, 0x00FF);
        ConnectedWindow cw(config);
        cw.port->setPose({-123.456, -65.4321, -170.123});
        // Replaces the quaternion that would follow from the pose, so that its four parts are
        // negative together and the text is at its widest.
        cw.port->setQuaternionOverride(true, {{-0.123457f, -0.654321f, -0.543211f, -0.512346f}});
        chooseLanguage(cw.window, language);
        QVERIFY2(status(cw.window).contains(QLatin1String("@ 921600 baud")), qPrintable(status(cw.window)));
        const auto streaming = [&] {
            for (const char* name : kValueLabels)
                if (text(cw.window, name) == QLatin1String("None") || text(cw.window, name) == QLatin1String("Yok"))
                    return false;
            // Four minus signs show that the replaced quaternion has arrived. One sent before it
            // could have fewer, and a narrower text would let clipping go unnoticed.
            return text(cw.window, "label_quat").count(QLatin1Char('-')) == 4;
        };
        waitFor(streaming, 10000);
        QStringList values;
        for (const char* name : kValueLabels) values << text(cw.window, name);
        // The result of the wait above is not used. The condition is asked again here, once the
        // values are collected, so that a failure shows which label is still empty.
        QVERIFY2(streaming(), qPrintable(values.join(QStringLiteral(" | "))));
        if (actionName.isEmpty()) {
            // The values' texts have just arrived: let every layout take them in.
            QTest::qWait(100);
            clipped = clippedTexts(&cw.window);
        } else {
            QString shown;
            ModalDriver modal([&](QWidget* widget) {
                if (shown.isEmpty()) {
                    QTest::qWait(300);  // the dialog's first answers from the device
                    shown = QString::fromLatin1(widget->metaObject()->className());
                    // Measured before reject(), while the dialog is open at the size its layout
                    // gave it.
                    clipped = clippedTexts(widget);
                }
                if (auto* dialog = qobject_cast<QDialog*>(widget)) dialog->reject();
                else widget->close();
            });
            action(cw.window, actionName.toLatin1().constData())->trigger();
            QVERIFY(waitFor([&] { return !shown.isEmpty() && !QApplication::activeModalWidget(); }, 10000));
        }
    }
    // Put back before the check, because a failing QVERIFY2 returns at once and the large font
    // would stay for the following tests.
    QApplication::setFont(before);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
}

// Takes the place of QTEST_MAIN because the environment has to be changed before the application
// is created and Qt reads the system locale.
int main(int argc, char* argv[]) {
    // A Turkish system, as far as Qt reads it: the first start must follow it.
    qunsetenv("LC_ALL");
    // LC_ALL and LC_MESSAGES take precedence over LANG, and LANGUAGE can name interface languages
    // of its own. One left over from the caller's session could override the Turkish set below.
    qunsetenv("LC_MESSAGES");
    qunsetenv("LANGUAGE");
    qputenv("LANG", "tr_TR.UTF-8");
    QApplication app(argc, argv);
    DesktopTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktop.moc"
