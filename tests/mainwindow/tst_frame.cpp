// The main window without a device: start-up, menus, guards, the value format and
// the Language menu when no catalogs exist.
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QAbstractButton>
#include <QStatusBar>
#include <QtTest>

#include <cmath>
#include <limits>

#include "views/gl_renderer.h"
#include "views/pose_gl_widget.h"
#include "views/rpy_plotter.h"
#include "window_fixture.h"

using namespace mwtest;

class FrameTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row, so every window starts with an empty port list.
    void init() { usePorts({}, QStringLiteral("/nonexistent/")); }
    // Two tests change the default locale, which is shared by the whole process. Resetting it here
    // works even when a test stops early at a failed check.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void startup_showsFormTextsThenFirstRefresh();
    void menus_haveEntriesInOrder();
    void header_showsLogoAtFixedSize();
    void deviceAction_whileDisconnected_warnsAndOpensNothing_data();
    void deviceAction_whileDisconnected_warnsAndOpensNothing();
    void helpMenu_opensDialogs_data();
    void helpMenu_opensDialogs();
    void formatValues_data();
    void formatValues();
    void formatValues_turkishLocale_keepsDecimalPoint();
    void language_withoutCatalogs_staysEnglishAndChecksChoice();
};

// Follows the window through two states: the texts it has right after show(), then those set by
// the first rate tick. The checks before the wait must run within that first second, or the tick
// will already have replaced the texts.
void FrameTest::startup_showsFormTextsThenFirstRefresh() {
    MainWindow w;
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("IMU Configuration Interface - Veyra Robotics"));
    QCOMPARE(w.objectName(), QStringLiteral("MainWindow"));
    for (const char* name : kValueLabels) QCOMPARE(text(w, name), QStringLiteral("None"));
    QCOMPARE(status(w), QStringLiteral("Status: Not connected"));
    QCOMPARE(text(w, "label_datarate"), QStringLiteral("Data Rate: 0 Hz"));
    // Device actions stay enabled without a device; triggering one gives a warning instead, which
    // the deviceAction test covers.
    for (const char* name : kDeviceActions) QVERIFY2(action(w, name)->isEnabled(), name);

    // The first rate tick comes after about a second, connected or not.
    QVERIFY(waitFor([&] { return text(w, "label_datarate") == QLatin1String("Receiving 0 Hz"); }, 1800));
    // By now the "Status: " prefix is gone, while the value labels still read "None" because no
    // data came in.
    QCOMPARE(status(w), QStringLiteral("Not connected"));
    for (const char* name : kValueLabels) QCOMPARE(text(w, name), QStringLiteral("None"));
    QVERIFY(w.statusBar()->currentMessage().isEmpty());
    QVERIFY(qobject_cast<PoseGLWidget*>(w.findChild<QWidget*>(QStringLiteral("PoseWidget"))));
}

// Flattens the menu bar into two lists, so one comparison each covers names, texts and order. In
// entries, "-" is a separator and "|" ends a menu, which means an action moved to a neighbouring
// menu fails too.
void FrameTest::menus_haveEntriesInOrder() {
    MainWindow w;
    QStringList menus;
    QStringList entries;
    for (QAction* top : w.menuBar()->actions()) {
        menus << top->menu()->objectName() + QLatin1Char('=') + bare(top->text());
        for (QAction* a : top->menu()->actions())
            entries << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + QLatin1Char('=') + bare(a->text()));
        entries << QStringLiteral("|");
    }
    QCOMPARE(menus, (QStringList{"menuConnection=Connection", "menuSettings=Settings",
                                 "menuLanguage=Language", "menuTools=Tools", "menuHelp=Help"}));
    // The two language entries have no object name, hence "=English" and "=Türkçe" with nothing
    // before the equals sign.
    QCOMPARE(entries, (QStringList{"actionScan=Scan for Devices", "-", "actionConnect_2=Connect", "-",
                                   "actionDisconnect_4=Disconnect", "actionOpenRecording=Open Recording…", "-",
                                   "actionShowDeviceInfo_2=Device Info", "-",
                                   "actionRecordToFile=Record to File…", "actionStopRecording=Stop Recording",
                                   "-", "actionPublishRos2=Publish to ROS 2", "actionWatchRos2=Watch ROS 2 Topic…",
                                   "actionStopWatchingRos2=Stop Watching", "-", "actionQuit=Quit", "|", "actionOpenSettings=Open Settings",
                                   "actionCalibration=Magnetometer Calibration", "|", "=English",
                                   "=Türkçe", "|", "actionNoiseAnalysis=Noise Analysis…", "|",
                                   "actionHelpDialog=User Guide", "actionSaveDiagnostics=Save Diagnostics…",
                                   "actionResetSettings=Reset Settings…", "-", "actionAboutDialog=About",
                                   "|"}));
    const QList<QAction*> languages = w.findChild<QMenu*>(QStringLiteral("menuLanguage"))->actions();
    QCOMPARE(languages.size(), 2);
    // The language code is kept in the action's data, apart from the visible text.
    QCOMPARE(languages[0]->data().toString(), QStringLiteral("en"));
    QCOMPARE(languages[1]->data().toString(), QStringLiteral("tr"));
    QVERIFY(languages[0]->isChecked());
    QVERIFY(!languages[1]->isChecked());
}

void FrameTest::header_showsLogoAtFixedSize() {
    MainWindow w;
    w.show();
    QLabel* logo = label(w, "label_header_logo");
    QCOMPARE(logo->size(), QSize(60, 35));
    const QPixmap pixmap = logo->pixmap();
    QVERIFY(!pixmap.isNull());
    // The pixmap is larger than the label that shows it, in nearly the same proportions: 172/100
    // is 1.72 and 60/35 about 1.71. The label's size therefore does not come from the pixmap.
    QCOMPARE(pixmap.size(), QSize(172, 100));
    QVERIFY(pixmap.hasAlphaChannel());
}

void FrameTest::deviceAction_whileDisconnected_warnsAndOpensNothing_data() {
    QTest::addColumn<QString>("actionName");
    // One row for each device action, tagged with its name, so a failure shows which action lacks
    // the guard.
    for (const char* name : kDeviceActions) QTest::newRow(name) << QString::fromLatin1(name);
}

void FrameTest::deviceAction_whileDisconnected_warnsAndOpensNothing() {
    QFETCH(QString, actionName);
    MainWindow w;
    w.show();
    QString title, message;
    QWidget* parent = nullptr;
    // Set up before the trigger, because the results are compared as soon as trigger() returns. A
    // message box is read and answered with OK; any other widget is just closed, and then shows up
    // as a wrong class name in modal.seen().
    ModalDriver modal([&](QWidget* widget) {
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            title = box->windowTitle();
            message = box->text();
            parent = box->parentWidget();
            QCOMPARE(box->buttons().size(), 1);
            QTest::mouseClick(static_cast<QWidget*>(box->button(QMessageBox::Ok)), Qt::LeftButton);
        } else {
            widget->close();
        }
    });
    action(w, actionName.toLatin1().constData())->trigger();
    QCOMPARE(modal.seen(), QStringList{"QMessageBox"});
    QCOMPARE(title, QStringLiteral("Not connected"));
    QCOMPARE(message, QStringLiteral("Please connect to a device first."));
    // The box must belong to the main window, not stand alone.
    QCOMPARE(parent, &w);
    QVERIFY(action(w, actionName.toLatin1().constData())->isEnabled());
}

void FrameTest::helpMenu_opensDialogs_data() {
    QTest::addColumn<QString>("actionName");
    QTest::addColumn<QString>("dialogClass");
    // Tells whether the dialog is expected to show a renderer line: the about dialog does, the
    // user guide does not.
    QTest::addColumn<bool>("namesRenderer");
    QTest::newRow("user guide") << "actionHelpDialog" << "HelpDialog" << false;
    QTest::newRow("about") << "actionAboutDialog" << "AboutDialog" << true;
}

void FrameTest::helpMenu_opensDialogs() {
    QFETCH(QString, actionName);
    QFETCH(QString, dialogClass);
    QFETCH(bool, namesRenderer);
    MainWindow w;
    w.show();
    // The renderer name is empty at first, so the test waits for the window to be on screen and
    // then up to ten seconds for the pose view to report one. Without this, the about dialog could
    // be opened too early to name it.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* pose = w.findChild<PoseGLWidget*>(QStringLiteral("PoseWidget"));
    QVERIFY(pose);
    QTRY_VERIFY_WITH_TIMEOUT(!pose->renderer().isEmpty(), 10000);
    // The plot paces itself by the renderer the pose view found.
    const auto* plotter = w.findChild<RpyPlotter*>();
    QVERIFY(plotter);
    QCOMPARE(plotter->frameIntervalMs(), FramePacer::intervalFor(plotFrameCapFor(pose->renderer())));
    QWidget* parent = nullptr;
    QString rendererLine;
    ModalDriver modal([&](QWidget* widget) {
        parent = widget->parentWidget();
        // Read before the dialog is closed, and only if the label is visible. A dialog without
        // such a label leaves rendererLine empty, which is what the user guide row expects.
        auto* line = widget->findChild<QLabel*>(QStringLiteral("labelRenderer"));
        if (line && line->isVisible())
            rendererLine = line->text();
        widget->close();
    });
    action(w, actionName.toLatin1().constData())->trigger();
    QCOMPARE(modal.seen(), QStringList{dialogClass});
    QCOMPARE(parent, &w);
    if (namesRenderer) {
        // The renderer the pose view drew with, not "unknown".
        QVERIFY2(rendererLine.startsWith(QStringLiteral("OpenGL renderer: ") + pose->renderer()),
                 qPrintable(rendererLine));
        // The word "software" must appear exactly when the renderer counts as one, so this holds
        // on machines with and without a graphics card.
        QCOMPARE(rendererLine.contains(QStringLiteral("software")), isSoftwareRenderer(pose->renderer()));
    } else {
        QVERIFY(rendererLine.isEmpty());
    }
}

// The rows pin down six significant digits with trailing zeros removed. Numbers whose decimal
// exponent after rounding is from -4 to 5 are written plainly, others with an exponent of at least
// two digits.
void FrameTest::formatValues_data() {
    QTest::addColumn<std::vector<float>>("values");
    QTest::addColumn<QString>("expected");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("quaternion halves") << std::vector<float>{0.5f, -0.5f, 0.5f, 0.5f} << "0.5, -0.5, 0.5, 0.5";
    QTest::newRow("one") << std::vector<float>{1.0f} << "1";
    QTest::newRow("zero") << std::vector<float>{0.0f, 0.0f, 0.0f} << "0, 0, 0";
    QTest::newRow("rounded to six digits") << std::vector<float>{1.2345678f, 123456.78f} << "1.23457, 123457";
    // As a double, 0.1f is about 0.10000000149; six digits hide the extra part.
    QTest::newRow("single precision widened") << std::vector<float>{0.1f, 9.80665f} << "0.1, 9.80665";
    // Lies just on the plain side of the limit. 1e-4f is really a little under 0.0001, about
    // 0.00009999999747, but rounding to six digits brings it back to 1e-4, so no exponent is used.
    QTest::newRow("ten-thousandth stays fixed") << std::vector<float>{1e-4f, -1e-4f} << "0.0001, -0.0001";
    QTest::newRow("below ten-thousandth") << std::vector<float>{9.9e-5f, 1.5e-7f, -2e-12f}
                                          << "9.9e-05, 1.5e-07, -2e-12";
    // 999999 needs all six digits and has exponent 5, the largest written plainly; 1e6 in the next
    // row has exponent 6 and switches form.
    QTest::newRow("below a million stays fixed") << std::vector<float>{999999.0f} << "999999";
    QTest::newRow("million and above") << std::vector<float>{1e6f, 1.234567e7f, -3e20f}
                                       << "1e+06, 1.23457e+07, -3e+20";
    QTest::newRow("pressure") << std::vector<float>{1013.25f} << "1013.25";
    // A NaN comes out as the word "nan" and is not replaced by a number or left blank.
    QTest::newRow("nan pressure") << std::vector<float>{nan} << "nan";
}

void FrameTest::formatValues() {
    QFETCH(std::vector<float>, values);
    QFETCH(QString, expected);
    QCOMPARE(MainWindow::formatValues(values), expected);
}

void FrameTest::formatValues_turkishLocale_keepsDecimalPoint() {
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    // Makes sure the Turkish locale is really in force; otherwise the next check would pass
    // without proving anything.
    QCOMPARE(QLocale().toString(0.5), QStringLiteral("0,5"));  // the locale would use a comma
    // The list is joined with ", ", so a decimal comma would make the values run together. -1234.5
    // also shows that no thousands separator is put in.
    QCOMPARE(MainWindow::formatValues({0.5f, -1234.5f, 1e6f}), QStringLiteral("0.5, -1234.5, 1e+06"));
}

void FrameTest::language_withoutCatalogs_staysEnglishAndChecksChoice() {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/languages");
    // With catalogs present the texts could really change to Turkish, and the checks for English
    // ones would no longer apply.
    if (QFileInfo::exists(folder)) QSKIP("a languages folder exists beside the test");
    MainWindow w;
    w.show();
    QMenu* menu = w.findChild<QMenu*>(QStringLiteral("menuLanguage"));
    QAction* english = menu->actions().value(0);
    QAction* turkish = menu->actions().value(1);

    turkish->trigger();
    // Lets the event loop run, so that a late change of the texts would be seen by the checks
    // below.
    QTest::qWait(50);
    QVERIFY(turkish->isChecked());
    QVERIFY(!english->isChecked());
    QCOMPARE(w.windowTitle(), QStringLiteral("IMU Configuration Interface - Veyra Robotics"));
    QCOMPARE(bare(menu->title()), QStringLiteral("Language"));
    // The choice still takes effect without a catalog: the default locale turns Turkish while
    // title and menu stay English.
    QCOMPARE(QLocale().language(), QLocale::Turkish);

    // Switching back has to move both the check mark and the locale, so the first choice is not
    // final.
    english->trigger();
    QVERIFY(english->isChecked());
    QVERIFY(!turkish->isChecked());
    QCOMPARE(QLocale().language(), QLocale::English);
}

QTEST_MAIN(FrameTest)
#include "tst_frame.moc"
