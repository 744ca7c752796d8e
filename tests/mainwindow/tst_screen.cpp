// The main window at a 1.5 scale factor on a 1400x900 screen, at 9 and 14 pt and
// in both languages: its frame lies inside the available geometry. Runs on an X
// server of its own with that screen (see CMakeLists.txt).
#include <QAction>
#include <QMenu>
#include <QScreen>
#include <QtTest>

#include "window_fixture.h"

using namespace mwtest;

class ScreenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void window_fitsTheScreen_data();
    void window_fitsTheScreen();
};

void ScreenTest::initTestCase() {
    QVERIFY(kPrivateSettings);
    QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(933, 600));
}

void ScreenTest::window_fitsTheScreen_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("points");
    for (const char* language : {"en", "tr"})
        for (int points : {9, 14}) QTest::addRow("%s, %d pt", language, points) << QString(language) << points;
}

void ScreenTest::window_fitsTheScreen() {
    QFETCH(QString, language);
    QFETCH(int, points);
    forgetSettings();
    const QFont before = QApplication::font();
    QFont font = before;
    font.setPointSize(points);
    QApplication::setFont(font);
    usePorts({}, QStringLiteral("/nonexistent/"));
    {
        MainWindow w;
        for (QAction* a : w.findChild<QMenu*>(QStringLiteral("menuLanguage"))->actions())
            if (a->data().toString() == language) a->trigger();
        QCoreApplication::processEvents();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::processEvents();
        const QRect available = w.screen()->availableGeometry();
        const QRect frame = w.frameGeometry();
        QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("frame %1x%2 at %3,%4 outside %5x%6")
                                                           .arg(frame.width()).arg(frame.height())
                                                           .arg(frame.x()).arg(frame.y())
                                                           .arg(available.width()).arg(available.height())));
        // The window can be made that small: its minimum is no larger than the screen.
        QVERIFY(w.minimumSizeHint().width() <= available.width());
    }
    QApplication::setFont(before);
    forgetSettings();
}

int main(int argc, char** argv) {
    qputenv("QT_SCALE_FACTOR", "1.5");
    QApplication app(argc, argv);
    ScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screen.moc"
