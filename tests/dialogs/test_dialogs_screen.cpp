// Every dialog at a 1.5 scale factor on a 1400x900 screen, at 9 and 14 pt, in
// English and Turkish: its frame lies inside the screen's available geometry, and
// through Qt's accessibility interface each field has a unique name, a label with
// a mnemonic (or one of its own) and a tab order that reads like the form.
//
// Runs on the offscreen platform with a screen of that size and window frames
// (no GL is involved), set up in main() before the application starts.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <functional>
#include <memory>

#include "app/mnemonics.h"
#include "dialog_test_support.h"
#include "dialogs/about_dialog.h"
#include "dialogs/device_info_dialog.h"
#include "dialogs/help_dialog.h"
#include "dialogs/profile_changes_dialog.h"
#include "dialogs/settings_dialog.h"

namespace {

using Factory = std::function<QDialog*()>;

std::vector<profile::Difference> someChanges() {
    return {{profile::Setting::DataRate, true, QStringLiteral("100"), QStringLiteral("200")},
            {profile::Setting::BaudRate, true, QStringLiteral("115200"), QStringLiteral("921600")},
            {profile::Setting::ZeroThreshold, false, QString(), QStringLiteral("0.02")}};
}

const QList<std::pair<const char*, Factory>>& dialogs() {
    static const QList<std::pair<const char*, Factory>> all = {
        {"settings", [] { return new SettingsDialog(nullptr, nullptr); }},
        {"device info", [] { return new DeviceInfoDialog(nullptr, nullptr); }},
        {"about",
         [] {
             auto* d = new AboutDialog(nullptr);
             d->setRenderer(QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)"), true, 30.0);
             return d;
         }},
        {"help", [] { return new HelpDialog(nullptr); }},
        {"profile changes", [] { return new ProfileChangesDialog(someChanges(), QStringLiteral("bench.json"), nullptr); }},
    };
    return all;
}

bool isInput(QWidget* w) {
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
           qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QAbstractItemView*>(w);
}

// What a screen reader says a field is: its own name, or, where Qt names a field
// by its value (a combo box on Linux), the name of the label it is labelled by.
QString heardName(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    if (!a) return QString();
    if (qobject_cast<QComboBox*>(w)) {
        const auto labels = a->relations(QAccessible::Label);
        if (!labels.isEmpty() && labels.first().first) return labels.first().first->text(QAccessible::Name);
        return QString();
    }
    return a->text(QAccessible::Name);
}

QLabel* labelOf(QWidget* field) {
    const auto labels = field->window()->findChildren<QLabel*>();
    for (QLabel* l : labels)
        if (l->buddy() == field) return l;
    return nullptr;
}

// The dialog's visible inputs in tab order, starting from the first.
QList<QWidget*> tabOrder(QDialog* dialog) {
    QList<QWidget*> order;
    QWidget* w = dialog->nextInFocusChain();
    while (w && w != dialog) {
        if (w->window() == dialog && isInput(w) && w->isVisibleTo(dialog) && w->focusPolicy() & Qt::TabFocus &&
            !order.contains(w))
            order << w;
        w = w->nextInFocusChain();
    }
    return order;
}

// Where a field lies in the whole form, as if a scrolled part were shown at full
// height: what is below the scroll area comes after all of it.
QPoint formPosition(QWidget* field) {
    QWidget* dialog = field->window();
    auto* form = dialog->findChild<QWidget*>(QStringLiteral("scroll_form"));
    auto* area = form ? qobject_cast<QScrollArea*>(form->parentWidget()->parentWidget()) : nullptr;
    if (!area) return field->mapTo(dialog, QPoint(0, 0));
    const QPoint areaAt = area->mapTo(dialog, QPoint(0, 0));
    if (form->isAncestorOf(field)) return areaAt + field->mapTo(form, QPoint(0, 0));
    QPoint p = field->mapTo(dialog, QPoint(0, 0));
    if (p.y() >= areaAt.y() + area->height()) p.ry() += form->height() - area->height();
    return p;
}

struct Catalog {
    QTranslator program, qt;
    bool load(const QString& language) {
        if (language == QLatin1String("en")) return true;
        if (!program.load(QStringLiteral(IMU_LANGUAGES_DIR "/translate_") + language)) return false;
        QCoreApplication::installTranslator(&program);
        return true;
    }
    ~Catalog() { QCoreApplication::removeTranslator(&program); }
};

}  // namespace

class TestDialogsScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void dialog_fitsTheScreen_data();
    void dialog_fitsTheScreen();
    void dialog_fieldsNamedLabelledAndInOrder_data();
    void dialog_fieldsNamedLabelledAndInOrder();
    void settings_whileWaiting_buttonsHeardApart();
};

void TestDialogsScreen::initTestCase() {
    mnemonics::installForApplication();
    QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    // 1400x900 device pixels at 1.5: about 933x600 to lay out in.
    QCOMPARE(screen->geometry().size(), QSize(933, 600));
}

void TestDialogsScreen::dialog_fitsTheScreen_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("points");
    for (int i = 0; i < dialogs().size(); ++i)
        for (const char* language : {"en", "tr"})
            for (int points : {9, 14})
                QTest::addRow("%s, %s, %d pt", dialogs()[i].first, language, points) << i << QString(language) << points;
}

void TestDialogsScreen::dialog_fitsTheScreen() {
    QFETCH(int, which);
    QFETCH(QString, language);
    QFETCH(int, points);
    Catalog catalog;
    QVERIFY(catalog.load(language));
    QFont font = QApplication::font();
    const QFont before = font;
    font.setPointSize(points);
    QApplication::setFont(font);
    std::unique_ptr<QDialog> dialog(dialogs()[which].second());
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QCoreApplication::processEvents();
    const QRect available = dialog->screen()->availableGeometry();
    const QRect frame = dialog->frameGeometry();
    QApplication::setFont(before);
    QVERIFY2(available.contains(frame),
             qPrintable(QStringLiteral("frame %1,%2 %3x%4 outside %5x%6")
                            .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                            .arg(available.width()).arg(available.height())));
    // Every button stays on the screen, however much of the form scrolls.
    const auto buttons = dialog->findChildren<QAbstractButton*>();
    for (QAbstractButton* b : buttons) {
        if (!b->isVisibleTo(dialog.get()) || b->parentWidget()->objectName() == QLatin1String("scroll_form")) continue;
        const QRect onScreen(b->mapToGlobal(QPoint(0, 0)), b->size());
        QVERIFY2(available.contains(onScreen), qPrintable(b->text()));
    }
}

void TestDialogsScreen::dialog_fieldsNamedLabelledAndInOrder_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("language");
    for (int i = 0; i < dialogs().size(); ++i)
        for (const char* language : {"en", "tr"})
            QTest::addRow("%s, %s", dialogs()[i].first, language) << i << QString(language);
}

void TestDialogsScreen::dialog_fieldsNamedLabelledAndInOrder() {
    QFETCH(int, which);
    QFETCH(QString, language);
    Catalog catalog;
    QVERIFY(catalog.load(language));
    std::unique_ptr<QDialog> dialog(dialogs()[which].second());
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QCoreApplication::processEvents();  // mnemonics are given once the window is up

    const QList<QWidget*> fields = tabOrder(dialog.get());
    QVERIFY(!fields.isEmpty());
    QStringList names;
    QString letters;
    for (QWidget* field : fields) {
        const QString name = heardName(field);
        QVERIFY2(!name.trimmed().isEmpty(), field->objectName().toLatin1());
        QVERIFY2(!names.contains(name), qPrintable(name));
        names << name;
        // Text areas and tables are reached by Tab; the rest by Alt and a letter.
        if (qobject_cast<QPlainTextEdit*>(field) || qobject_cast<QAbstractItemView*>(field)) continue;
        auto* button = qobject_cast<QAbstractButton*>(field);
        QLabel* label = button ? nullptr : labelOf(field);
        QVERIFY2(button || label, qPrintable(field->objectName() + " has no label"));
        const QChar letter = mnemonics::mnemonicOf(button ? button->text() : label->text());
        QVERIFY2(!letter.isNull(), qPrintable(name));
        QVERIFY2(!letters.contains(letter), qPrintable(name + " shares its letter"));
        letters += letter;
    }
    // Tab goes down the form, and left to right along a row.
    for (int i = 1; i < fields.size(); ++i) {
        const QPoint a = formPosition(fields[i - 1]);
        const QPoint b = formPosition(fields[i]);
        const bool sameRow = qAbs(a.y() - b.y()) < qMin(fields[i - 1]->height(), fields[i]->height()) / 2;
        QVERIFY2(sameRow ? b.x() > a.x() : b.y() > a.y(),
                 qPrintable(QStringLiteral("%1 (%2, %3) before %4 (%5, %6)")
                                .arg(heardName(fields[i - 1])).arg(a.x()).arg(a.y())
                                .arg(heardName(fields[i])).arg(b.x()).arg(b.y())));
    }
}

// While the device is asked, the work line's Cancel sits beside the dialog's own.
void TestDialogsScreen::settings_whileWaiting_buttonsHeardApart() {
    SimLink link(simConfig(115200, 100, 0x64));
    QVERIFY(link.open());
    link.sim.setNoReply(imu::ID_READ, true);
    SettingsDialog dialog(link.session(), nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_VERIFY(dialog.findChild<QLabel*>(QStringLiteral("label_device_work"))->isVisible());
    QStringList names;
    for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
        if (b->isVisibleTo(&dialog)) names << heardName(b);
    QCOMPARE(names.count(QStringLiteral("Cancel")), 1);
    QVERIFY2(names.contains(QStringLiteral("Cancel the work with the device")), qPrintable(names.join(", ")));
    dialog.reject();
    QVERIFY(link.settle());
}

int main(int argc, char** argv) {
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return 2;
    file.write(R"({"windowFrameMargins": true, "screens": [{"name": "screen", "x": 0, "y": 0,
                  "width": 1400, "height": 900, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(config));
    qputenv("QT_SCALE_FACTOR", "1.5");
    qputenv("LC_ALL", "C.UTF-8");
    QApplication app(argc, argv);
    TestDialogsScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_dialogs_screen.moc"
