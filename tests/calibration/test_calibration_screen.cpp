// The calibration dialog at a 1.5 scale factor on a 1400x900 screen, at 9, 12 and
// 14 pt, in English and Turkish: its frame lies inside the available geometry, its
// buttons inside the dialog, and the sphere is drawn whole beside its legend. And
// what a screen reader and the keyboard meet in it, through Qt's accessibility
// interface: every field named, each name its own, labels tied to their fields, a
// tab order that reads the form, a view that turns with the arrow keys.
//
// Runs on an X server of its own with that screen (see CMakeLists.txt).

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTranslator>
#include <QtTest>

#include "calibration/magneto_calibration_dialog.h"
#include "calibration/residual_strip.h"
#include "views/magneto_gl_widget.h"

namespace {

constexpr unsigned short PREV_MASK = 0x0064;

struct Catalog {
    QTranslator program;
    bool load(const QString& language) {
        if (language == QLatin1String("en")) return true;
        if (!program.load(QStringLiteral(IMU_LANGUAGES_DIR "/translate_") + language)) return false;
        QCoreApplication::installTranslator(&program);
        return true;
    }
    ~Catalog() { QCoreApplication::removeTranslator(&program); }
};

struct SystemFont {
    QFont before = QApplication::font();
    explicit SystemFont(int points) {
        QFont font = before;
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    ~SystemFont() { QApplication::setFont(before); }
};

// What the reader hears a field called, and whether it is one: what takes input or
// shows a value of its own.
QString heardName(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

bool isField(QWidget* w) {
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
           qobject_cast<MagnetoGLWidget*>(w) || qobject_cast<ResidualStrip*>(w);
}

QList<QWidget*> visibleFields(QDialog& dlg) {
    QList<QWidget*> out;
    const auto all = dlg.findChildren<QWidget*>();
    for (QWidget* w : all)
        if (isField(w) && w->isVisibleTo(&dlg)) out << w;
    return out;
}

QString where(const QRect& r) {
    return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// The wire sphere is the only white in the view: all of it inside the picture,
// none under the legend.
void verifySphereWholeAndClear(MagnetoGLWidget* view) {
    const QImage frame = view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    QVERIFY(!frame.isNull());
    const qreal ratio = frame.devicePixelRatio();
    const QRect legend(QPoint(int(view->legendRect().left() * ratio), int(view->legendRect().top() * ratio)),
                       QPoint(int(view->legendRect().right() * ratio), int(view->legendRect().bottom() * ratio)));
    QRect wire;
    int underLegend = 0;
    for (int y = 0; y < frame.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            if (qRed(line[x]) < 250 || qGreen(line[x]) < 250 || qBlue(line[x]) < 250) continue;
            wire |= QRect(x, y, 1, 1);
            if (legend.contains(x, y)) ++underLegend;
        }
    }
    QVERIFY2(!wire.isEmpty(), "no sphere drawn");
    QVERIFY2(frame.rect().adjusted(1, 1, -1, -1).contains(wire),
             qPrintable(QStringLiteral("sphere %1 cut by the %2 view").arg(where(wire), where(frame.rect()))));
    QVERIFY2(underLegend == 0, qPrintable(QStringLiteral("%1 sphere pixels under the legend %2")
                                              .arg(underLegend).arg(where(legend))));
}

}  // namespace

class TestCalibrationScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void dialog_fitsTheScreen_data();
    void dialog_fitsTheScreen();
    void fields_namedOnceAndLabelled_data();
    void fields_namedOnceAndLabelled();
    void tabOrder_readsTheForm();
    void scatterView_focusAndArrowKeys();
};

void TestCalibrationScreen::initTestCase() {
    // 1400x900 device pixels at 1.5: about 933x600 to lay out in.
    QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(933, 600));
}

void TestCalibrationScreen::dialog_fitsTheScreen_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("points");
    for (const char* language : {"en", "tr"})
        for (int points : {9, 12, 14}) QTest::addRow("%s, %d pt", language, points) << QString(language) << points;
}

void TestCalibrationScreen::dialog_fitsTheScreen() {
    QFETCH(QString, language);
    QFETCH(int, points);
    Catalog catalog;
    QVERIFY(catalog.load(language));
    SystemFont font(points);
    MagnetoCalibrationDialog dlg(nullptr, nullptr, PREV_MASK);
    // The legend at its longest: coverage and rejected samples shown.
    auto* view = dlg.findChild<MagnetoGLWidget*>(QStringLiteral("openGLSphere"));
    view->setCoverage({}, 0.5f);
    view->setRejected({QVector3D(0.f, 0.f, 1.f)});
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCoreApplication::processEvents();

    const QRect available = dlg.screen()->availableGeometry();
    const QRect frame = dlg.frameGeometry();
    QVERIFY2(available.contains(frame),
             qPrintable(QStringLiteral("frame %1 outside %2").arg(where(frame), where(available))));
    QVERIFY2(dlg.minimumSizeHint().width() <= available.width() && dlg.minimumSizeHint().height() <= available.height(),
             qPrintable(QStringLiteral("needs at least %1x%2").arg(dlg.minimumSizeHint().width()).arg(dlg.minimumSizeHint().height())));
    // Close, Save and the rest can be reached: whole, inside the dialog.
    const auto buttons = dlg.findChildren<QAbstractButton*>();
    for (QAbstractButton* b : buttons) {
        if (!b->isVisibleTo(&dlg)) continue;
        const QRect at(b->mapTo(&dlg, QPoint(0, 0)), b->size());
        QVERIFY2(dlg.rect().contains(at), qPrintable(QStringLiteral("%1 at %2").arg(b->text(), where(at))));
        QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text()));
    }
    verifySphereWholeAndClear(view);
}

void TestCalibrationScreen::fields_namedOnceAndLabelled_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("Turkish") << "tr";
}

// Every field the reader reaches has a name, none shared; each value with a label
// is named by it, and a name follows the language.
void TestCalibrationScreen::fields_namedOnceAndLabelled() {
    QFETCH(QString, language);
    Catalog catalog;
    QVERIFY(catalog.load(language));
    MagnetoCalibrationDialog dlg(nullptr, nullptr, PREV_MASK);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));

    QHash<QString, QString> owner;  // name -> object
    const QList<QWidget*> fields = visibleFields(dlg);
    QVERIFY(fields.size() >= 31);  // 21 values, the log, the view, the strip, 8 buttons
    for (QWidget* w : fields) {
        const QString name = heardName(w);
        QVERIFY2(!name.isEmpty(), qPrintable(w->objectName() + QStringLiteral(" has no name")));
        QVERIFY2(!owner.contains(name), qPrintable(QStringLiteral("\"%1\": %2 and %3").arg(name, owner.value(name), w->objectName())));
        owner.insert(name, w->objectName());
    }
    const auto labels = dlg.findChildren<QLabel*>();
    int labelled = 0;
    for (QLabel* l : labels) {
        if (!l->buddy()) continue;
        ++labelled;
        QString caption = l->text();
        caption.remove(QLatin1Char('&'));
        QCOMPARE(heardName(l->buddy()), caption);
        // The label is what the field is labelled by.
        const auto relations = QAccessible::queryAccessibleInterface(l->buddy())->relations(QAccessible::Label);
        QVERIFY(!relations.isEmpty());
        QCOMPARE(relations.first().first->object(), l);
    }
    QCOMPARE(labelled, 12);
    const bool turkish = language == QLatin1String("tr");
    QCOMPARE(heardName(dlg.findChild<QWidget*>(QStringLiteral("matrix12LineEdit"))),
             turkish ? QStringLiteral("M matrisi, satır 2, sütun 3") : QStringLiteral("Matrix M, row 2, column 3"));
    QCOMPARE(heardName(dlg.findChild<QWidget*>(QStringLiteral("biasXLineEdit"))),
             turkish ? QStringLiteral("OfsetX") : QStringLiteral("BiasX"));
    // A language chosen while the dialog is open renames the fields without a label.
    if (!turkish) {
        Catalog later;
        QVERIFY(later.load(QStringLiteral("tr")));
        QTRY_COMPARE(heardName(dlg.findChild<QWidget*>(QStringLiteral("matrix12LineEdit"))),
                     QStringLiteral("M matrisi, satır 2, sütun 3"));
        QCOMPARE(heardName(dlg.findChild<QWidget*>(QStringLiteral("plainTextEdit"))), QStringLiteral("Kalibrasyon günlüğü"));
    }
    // Values the dialog writes are read, not typed over.
    for (QLineEdit* e : dlg.findChildren<QLineEdit*>()) QVERIFY2(e->isReadOnly(), qPrintable(e->objectName()));
    QVERIFY(dlg.findChild<QPlainTextEdit*>(QStringLiteral("plainTextEdit"))->isReadOnly());
}

// Tab from the first field walks the parameters, the matrix row by row, the
// results, the log, the view and the buttons as they stand, and comes round again.
void TestCalibrationScreen::tabOrder_readsTheForm() {
    MagnetoCalibrationDialog dlg(nullptr, nullptr, PREV_MASK);
    dlg.show();
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QTRY_COMPARE(QApplication::focusWidget(), dlg.findChild<QWidget*>(QStringLiteral("push_start_calib")));
    QStringList expected{"biasXLineEdit", "biasYLineEdit", "biasZLineEdit", "scaleXLineEdit", "scaleYLineEdit",
                         "scaleZLineEdit"};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) expected << QStringLiteral("matrix%1%2LineEdit").arg(row).arg(col);
    expected << "avgNormLineEdit" << "stdDevLineEdit" << "samplesLineEdit" << "qualityLineEdit" << "radiusLineEdit"
             << "biasUncertaintyLineEdit" << "plainTextEdit" << "openGLSphere" << "push_start_calib"
             << "push_stop_calib" << "pushButton"
             // Apply and Save are off before a fit, so Tab passes them by.
             << "push_export_samples" << "push_import_samples" << "push_close";
    dlg.findChild<QWidget*>(QStringLiteral("biasXLineEdit"))->setFocus(Qt::TabFocusReason);
    QStringList walked;
    for (int i = 0; i < expected.size(); ++i) {
        walked << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(walked, expected);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("biasXLineEdit"));
}

// The view takes focus from the keyboard (its group's mnemonic too) and a click,
// and the arrow keys turn the camera as a drag does.
void TestCalibrationScreen::scatterView_focusAndArrowKeys() {
    MagnetoCalibrationDialog dlg(nullptr, nullptr, PREV_MASK);
    dlg.show();
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    auto* view = dlg.findChild<MagnetoGLWidget*>(QStringLiteral("openGLSphere"));
    QVERIFY(view->focusPolicy() & Qt::TabFocus);
    QTest::keyClick(&dlg, Qt::Key_M, Qt::AltModifier);
    QTRY_COMPARE(QApplication::focusWidget(), view);
    const OrbitCamera before = view->camera();
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClick(view, Qt::Key_Up);
    QCOMPARE(view->camera().azimuth, before.azimuth + 10.f);
    QCOMPARE(view->camera().elevation, before.elevation + 5.f);
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(view->camera().azimuth, before.azimuth + 5.f);
    QCOMPARE(view->camera().elevation, before.elevation);
    // The camera stops short of the pole however long the key is held.
    for (int i = 0; i < 40; ++i) QTest::keyClick(view, Qt::Key_Up);
    QCOMPARE(view->camera().elevation, 89.f);
    QVERIFY(!QAccessible::queryAccessibleInterface(view)->text(QAccessible::Description).isEmpty());
}

int main(int argc, char** argv) {
    qputenv("QT_SCALE_FACTOR", "1.5");
    QApplication app(argc, argv);
    TestCalibrationScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_calibration_screen.moc"
