// Help and About dialogs: texts, version and year, links, scrolling and live language change
// with the real Turkish catalog.
#include "dialogs/about_dialog.h"
#include "dialogs/help_dialog.h"
#include "ui_about_dialog.h"

#include <QDate>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTranslator>
#include <QFile>
#include <QtTest>

namespace {

// Object names looked up both in a bare form and in the real dialog by
// about_neverShowsFormDefaults. labelRenderer is not listed, because that test demands text in
// each label and the renderer line stays empty until setRenderer() is called.
const QStringList aboutLabels = {
    QStringLiteral("labelTitle"),   QStringLiteral("labelVersion"), QStringLiteral("labelCopyright"),
    QStringLiteral("labelCompany"), QStringLiteral("labelWebsite"), QStringLiteral("labelEmail"),
    QStringLiteral("labelPhone"),   QStringLiteral("labelAddress")};

// Gives null when the dialog has no QLabel of that name. Callers use the result at once, so the
// name must match an object name in the form.
QLabel* label(QWidget* dialog, const QString& name)
{
    return dialog->findChild<QLabel*>(name);
}

// The year debian/copyright gives the package.
QString packageYear()
{
    // IMU_SOURCE_DIR has to be defined as a string literal, since it is joined to the path by
    // literal concatenation.
    QFile file(QStringLiteral(IMU_SOURCE_DIR "/debian/copyright"));
    // An unreadable file gives an empty year, which the rights notice test then reports as a
    // mismatch with the digits in the label.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    static const QRegularExpression line(QStringLiteral("^Copyright: (\\d{4})"), QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(file.readAll())).captured(1);
}

// Returns the target of the first link in the text, or an empty string when there is none. The
// attribute is taken as written, without decoding HTML entities.
QString href(const QString& richText)
{
    static const QRegularExpression re(QStringLiteral("href=\"([^\"]*)\""));
    return re.match(richText).captured(1);
}

// Everything a user reads in the dialog: title, label texts and button texts.
QStringList visibleTexts(QWidget* dialog)
{
    // Entries have the form "objectName=text", so a widget without text ends in '='; the language
    // test uses that to skip it. Two lists from the same dialog can be compared by index as long
    // as its widgets stay the same.
    QStringList texts{dialog->windowTitle()};
    for (QLabel* l : dialog->findChildren<QLabel*>())
        texts << l->objectName() + QLatin1Char('=') + l->text();
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        texts << b->objectName() + QLatin1Char('=') + b->text();
    return texts;
}

// Stands in for the desktop's URL handler. QDesktopServices calls a handler through a slot name,
// so this has to be a QObject with a slot that takes a QUrl.
class UrlSink : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

}  // namespace

// Qt Test runs the private slots as tests in the order declared, with init() and cleanup() around
// each data row. A slot ending in _data fills the table for the test of the same name.
class TestHelpAbout : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void about_version_data();
    void about_version();
    void about_rightsNoticeHasPackageYearUnpadded_data();
    void about_rightsNoticeHasPackageYearUnpadded();
    void about_neverShowsFormDefaults();
    void about_contactLinksOpenInDesktopHandler_data();
    void about_contactLinksOpenInDesktopHandler();
    void about_escapeCloses();
    void about_rendererLine_data();
    void about_rendererLine();

    void help_contentSelectableAndScrolls();
    void help_closeButtonAccepts();
    void about_closeButtonAccepts();

    void languageChange_retranslatesBothDialogs();

private:
    // Owned by the test object and not by the test function, so that cleanup() can still remove
    // and delete it after a failed check has returned early.
    QTranslator* turkish = nullptr;
};

void TestHelpAbout::init()
{
    // Version and default locale are global to the process, so they are set to a known state
    // before a dialog is built. An empty version is what makes the dialog show its fallback, 1.0.
    QCoreApplication::setApplicationVersion(QString());
    QLocale::setDefault(QLocale::c());
}

void TestHelpAbout::cleanup()
{
    // Runs after a failed test too. The language test has already removed the translator when it
    // passes; removing it again does nothing but return false.
    if (turkish) {
        QCoreApplication::removeTranslator(turkish);
        delete turkish;
        turkish = nullptr;
    }
    QCoreApplication::setApplicationVersion(QString());
    QLocale::setDefault(QLocale::c());
}

void TestHelpAbout::about_version_data()
{
    QTest::addColumn<QString>("appVersion");
    QTest::addColumn<QString>("shown");
    QTest::newRow("not set") << QString() << QStringLiteral("Version 1.0");
    QTest::newRow("set") << QStringLiteral("2.4.1") << QStringLiteral("Version 2.4.1");
}

void TestHelpAbout::about_version()
{
    QFETCH(QString, appVersion);
    QFETCH(QString, shown);
    // Set before the dialog is built, because the label is read straight after construction
    // without showing the dialog.
    QCoreApplication::setApplicationVersion(appVersion);
    AboutDialog dialog(nullptr);
    QCOMPARE(label(&dialog, QStringLiteral("labelVersion"))->text(), shown);
}

void TestHelpAbout::about_rightsNoticeHasPackageYearUnpadded_data()
{
    QTest::addColumn<QLocale>("locale");
    // Locales whose number format groups digits: "2,025" / "2.025" would be wrong.
    QTest::newRow("C") << QLocale::c();
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("tr_TR") << QLocale(QLocale::Turkish, QLocale::Turkey);
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
}

// The package's copyright year, whatever the clock says.
void TestHelpAbout::about_rightsNoticeHasPackageYearUnpadded()
{
    QFETCH(QLocale, locale);
    // The default locale must be in place before the constructor formats the notice; cleanup()
    // restores the C locale.
    QLocale::setDefault(locale);
    AboutDialog dialog(nullptr);
    const QString text = label(&dialog, QStringLiteral("labelCopyright"))->text();

    // Takes a number together with its separators, so a grouped "2,025" is captured whole and
    // fails against "2025". The match must end in a digit: in "2025 Name" the trailing space is
    // given back and "2025" remains.
    static const QRegularExpression digits(QStringLiteral("\\d[\\d.,\\s]*\\d"));
    const QString year = digits.match(text).captured();
    QVERIFY2(year == packageYear(), qPrintable(text));
    QVERIFY2(text.startsWith(QStringLiteral("©")), qPrintable(text));
}

// The form carries Turkish placeholder texts; in English none of them may be seen.
void TestHelpAbout::about_neverShowsFormDefaults()
{
    // A plain dialog with just the generated form applied, which gives the texts as they stand in
    // the form for comparison.
    QDialog bare;
    Ui::AboutDialog form;
    form.setupUi(&bare);

    // A version other than the fallback, so the form's "Version 1.0" is told apart.
    QCoreApplication::setApplicationVersion(QStringLiteral("3.2"));
    AboutDialog dialog(nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About"));
    for (const QString& name : aboutLabels) {
        const QString defaultText = bare.findChild<QLabel*>(name)->text();
        const QString shown = label(&dialog, name)->text();
        // Checked before the comparison, as an empty label would also differ from the form's text
        // and pass.
        QVERIFY2(!shown.isEmpty(), qPrintable(name));
        // The title may be the same in form and dialog; the other labels in the list must differ
        // from the form.
        QVERIFY2(shown != defaultText || name == QLatin1String("labelTitle"),
                 qPrintable(name + QStringLiteral(" shows the form default: ") + shown));
    }
    const QString all = visibleTexts(&dialog).join(QLatin1Char('\n'));
    // The words are UTF-8 bytes in the source, hence fromUtf8(). They are searched in the joined
    // texts, so a hit in the window title or on a button fails as well.
    for (const char* turkishWord : {"Web sitesi", "E-posta", "Telefon", "Adresler", "Tüm hakları"})
        QVERIFY2(!all.contains(QString::fromUtf8(turkishWord)), turkishWord);

    // A language change re-applies the form; the dialog's own texts must win again.
    QEvent change(QEvent::LanguageChange);
    // sendEvent() delivers at once, so the texts can be compared on the next line without running
    // the event loop.
    QCoreApplication::sendEvent(&dialog, &change);
    QCOMPARE(visibleTexts(&dialog).join(QLatin1Char('\n')), all);
}

void TestHelpAbout::about_contactLinksOpenInDesktopHandler_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("scheme");
    QTest::newRow("website") << QStringLiteral("labelWebsite") << QStringLiteral("https");
    QTest::newRow("email") << QStringLiteral("labelEmail") << QStringLiteral("mailto");
    QTest::newRow("phone") << QStringLiteral("labelPhone") << QStringLiteral("tel");
}

void TestHelpAbout::about_contactLinksOpenInDesktopHandler()
{
    QFETCH(QString, name);
    QFETCH(QString, scheme);

    AboutDialog dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLabel* l = label(&dialog, name);
    // With this property set, QLabel passes an activated link to QDesktopServices itself instead
    // of emitting linkActivated().
    QVERIFY(l->openExternalLinks());
    QVERIFY(l->textInteractionFlags().testFlag(Qt::LinksAccessibleByMouse));
    QVERIFY(l->textInteractionFlags().testFlag(Qt::LinksAccessibleByKeyboard));

    const QUrl target(href(l->text()));
    QCOMPARE(target.scheme(), scheme);
    // Placeholders of the maker, never a real address or number.
    if (scheme == QLatin1String("tel")) {
        // A tel URL has no host part, so the number is the path: "tel:+123" gives "+123".
        const QString number = target.path();
        QVERIFY2(QRegularExpression(QStringLiteral("^\\+[0-9]+$")).match(number).hasMatch(),
                 qPrintable(number));
        QVERIFY2(number.contains(QStringLiteral("55501")), "not a fictional 555-01xx number");
        // The document drops the markup, and the spaces are removed afterwards: a label that reads
        // "Phone: +1 23" becomes "Phone:+123" and ends with "+123". Other separators, such as
        // hyphens, stay and would break the match.
        QTextDocument doc;
        doc.setHtml(l->text());
        QVERIFY2(doc.toPlainText().remove(QLatin1Char(' ')).endsWith(number),
                 "the visible number is not the dialled one");
    } else {
        QVERIFY2(target.toString().contains(QStringLiteral("example.com")), qPrintable(target.toString()));
    }

    // Activate the link from the keyboard, as a user without a mouse would; the label
    // hands the target to the desktop's handler for the scheme.
    UrlSink sink;
    // Registered before the key presses, so the link reaches the sink and no browser or mail
    // program is started.
    QDesktopServices::setUrlHandler(scheme, &sink, "open");
    l->setFocus(Qt::TabFocusReason);
    // Tab moves the focus to the link inside the label, and Return then activates the focused
    // link.
    QTest::keyClick(l, Qt::Key_Tab);
    QTest::keyClick(l, Qt::Key_Return);
    // Removed before the comparison, as a failing QCOMPARE returns at once and would skip a call
    // placed after it.
    QDesktopServices::unsetUrlHandler(scheme);
    // The list must hold exactly one entry, so a link that opens twice fails too.
    QCOMPARE(sink.opened, QList<QUrl>{target});
}

void TestHelpAbout::about_escapeCloses()
{
    AboutDialog dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    // Escape ends the dialog through reject(), unlike the Close button, which must give Accepted.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void TestHelpAbout::about_rendererLine_data()
{
    // When false, the test does not call setRenderer() at all.
    QTest::addColumn<bool>("set");
    QTest::addColumn<QString>("renderer");
    QTest::addColumn<bool>("software");
    QTest::addColumn<QString>("shown");  // empty: no line
    QTest::newRow("not told") << false << QString() << false << QString();
    // An empty name passed to setRenderer() differs from no call: here the line appears and says
    // "unknown", while in the row above it stays hidden.
    QTest::newRow("none found") << true << QString() << false << "OpenGL renderer: unknown";
    QTest::newRow("hardware") << true << "Mesa Intel(R) UHD Graphics 620" << false
                              << "OpenGL renderer: Mesa Intel(R) UHD Graphics 620";
    QTest::newRow("software")
        << true << "llvmpipe (LLVM 15.0.6, 256 bits)" << true
        << "OpenGL renderer: llvmpipe (LLVM 15.0.6, 256 bits) — software, the 3D view draws at most 30 "
           "frames a second";
}

void TestHelpAbout::about_rendererLine()
{
    QFETCH(bool, set);
    QFETCH(QString, renderer);
    QFETCH(bool, software);
    QFETCH(QString, shown);
    AboutDialog dialog(nullptr);
    // The last argument is the frame rate limit. The expected text mentions it just for a software
    // renderer, where 30.0 is shown as "30".
    if (set)
        dialog.setRenderer(renderer, software, software ? 30.0 : 60.0);
    // A child widget counts as visible only once its window is shown, so isVisible() could not be
    // tested before this.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLabel* line = label(&dialog, QStringLiteral("labelRenderer"));
    QCOMPARE(line->isVisible(), !shown.isEmpty());
    QCOMPARE(line->text(), shown);
}

void TestHelpAbout::help_contentSelectableAndScrolls()
{
    HelpDialog dialog(nullptr);
    // Small enough that the guide is taller than the viewport and has to scroll.
    dialog.resize(360, 260);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    auto* content = dialog.findChild<QLabel*>(QStringLiteral("labelContent"));
    auto* area = dialog.findChild<QScrollArea*>(QStringLiteral("scrollArea"));
    QVERIFY(content && area);
    QVERIFY(content->text().contains(QStringLiteral("<h3>Getting Started</h3>")));

    // Scrolls vertically; word wrap keeps it from scrolling sideways.
    QTRY_VERIFY(area->verticalScrollBar()->maximum() > 0);
    QCOMPARE(area->horizontalScrollBar()->maximum(), 0);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    // A scroll area scrolls by moving its widget, so a negative y shows that the content really
    // went up.
    QVERIFY(area->widget()->y() < 0);

    // Select with the mouse: drag across the first visible lines.
    area->verticalScrollBar()->setValue(0);
    // Nothing may be selected yet, or the check after the drag would prove nothing.
    QVERIFY(!content->hasSelectedText());
    // Both points are in the label's own coordinates. They fall on the visible first lines because
    // the scroll bar was set back to 0.
    const QPoint from(content->contentsRect().left() + 4, content->contentsRect().top() + 4);
    const QPoint to(content->contentsRect().left() + 200, content->contentsRect().top() + 60);
    QTest::mousePress(content, Qt::LeftButton, {}, from);
    QTest::mouseMove(content, to);
    QTest::mouseRelease(content, Qt::LeftButton, {}, to);
    QVERIFY2(content->hasSelectedText(), "dragging over the guide selected nothing");
    QVERIFY(content->selectedText().contains(QStringLiteral("Getting Started")));
}

void TestHelpAbout::about_closeButtonAccepts()
{
    AboutDialog dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* close = dialog.findChild<QPushButton*>(QStringLiteral("push_close"));
    QVERIFY(close);
    QCOMPARE(close->text(), QStringLiteral("Close"));
    // Being the default button, it also answers the Return key in the dialog.
    QVERIFY(close->isDefault());
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestHelpAbout::help_closeButtonAccepts()
{
    HelpDialog dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Help"));
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_close")),
                      Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestHelpAbout::languageChange_retranslatesBothDialogs()
{
    QWidget window;  // the main window's place: both dialogs are its children
    window.show();
    // Both dialogs are declared after their parent, so they are destroyed first and detach
    // themselves; the parent never deletes an object on the stack.
    HelpDialog help(&window);
    AboutDialog about(&window);
    // Gives the renderer label a text, so that it takes part in the comparisons below instead of
    // being skipped as empty.
    about.setRenderer(QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)"), true, 30.0);
    help.show();
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    const QStringList helpEnglish = visibleTexts(&help);
    const QStringList aboutEnglish = visibleTexts(&about);
    const QStringList links = {QStringLiteral("labelWebsite"), QStringLiteral("labelEmail"),
                               QStringLiteral("labelPhone")};
    // Filled in the order of links, so the same index fits both lists at the end.
    QStringList englishTargets;
    for (const QString& name : links)
        englishTargets << href(label(&about, name)->text());
    const QString year = packageYear();

    // Stored in the member before loading, so cleanup() frees it even if the catalog cannot be
    // loaded.
    turkish = new QTranslator;
    QVERIFY2(turkish->load(QStringLiteral(IMU_LANGUAGES_DIR "/translate_tr.qm")),
             "the built Turkish catalog is missing");
    QVERIFY(QCoreApplication::installTranslator(turkish));
    // Installing a translator posts the language change to the windows, so the titles follow when
    // the event loop runs and have to be waited for. The expected words come from the catalog
    // itself.
    QTRY_COMPARE(about.windowTitle(), turkish->translate("AboutDialog", "About"));
    QTRY_COMPARE(help.windowTitle(), turkish->translate("HelpDialog", "Help"));

    // Every text changed at once, in both dialogs, and none is a form default.
    const QStringList helpTurkish = visibleTexts(&help);
    const QStringList aboutTurkish = visibleTexts(&about);
    // Equal sizes are needed before the loops below may use one index for both lists.
    QCOMPARE(helpTurkish.size(), helpEnglish.size());
    QCOMPARE(aboutTurkish.size(), aboutEnglish.size());
    for (int i = 0; i < helpEnglish.size(); ++i) {
        if (helpEnglish[i].endsWith(QLatin1Char('=')))
            continue;  // the logo label has no text
        // The name in front of '=' is the same in both entries, so a difference can only come from
        // the text.
        QVERIFY2(helpTurkish[i] != helpEnglish[i], qPrintable(helpTurkish[i]));
    }
    for (int i = 0; i < aboutEnglish.size(); ++i) {
        if (aboutEnglish[i].endsWith(QLatin1Char('=')))
            continue;
        QVERIFY2(aboutTurkish[i] != aboutEnglish[i], qPrintable(aboutTurkish[i]));
    }
    // The version is the fallback 1.0, because init() cleared the application version.
    QCOMPARE(label(&about, QStringLiteral("labelVersion"))->text(),
             turkish->translate("AboutDialog", "Version %1").arg(QStringLiteral("1.0")));
    QVERIFY(label(&about, QStringLiteral("labelCopyright"))->text().contains(year));
    QVERIFY(label(&about, QStringLiteral("labelCopyright"))->text().contains(QStringLiteral("Tüm hakları")));
    // Renderer name and frame limit are data and must come through the translation unchanged.
    const QString rendererLine = label(&about, QStringLiteral("labelRenderer"))->text();
    QVERIFY2(rendererLine.contains(QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)")) &&
                 rendererLine.contains(QStringLiteral("30")),
             qPrintable(rendererLine));
    QVERIFY(label(&help, QStringLiteral("labelContent"))->text().contains(QStringLiteral("<h3>Başlarken</h3>")));
    QCOMPARE(help.findChild<QPushButton*>(QStringLiteral("pushButton_close"))->text(),
             QStringLiteral("Kapat"));
    // The translated links still lead to the same places.
    for (int i = 0; i < links.size(); ++i) {
        // Two missing links would both give an empty target and compare equal, so emptiness is
        // ruled out first.
        QVERIFY2(!englishTargets[i].isEmpty(), qPrintable(links[i]));
        QCOMPARE(href(label(&about, links[i])->text()), englishTargets[i]);
    }

    // Back to the source language: exactly the English texts again.
    QCoreApplication::removeTranslator(turkish);
    QTRY_COMPARE(about.windowTitle(), QStringLiteral("About"));
    QCOMPARE(visibleTexts(&help), helpEnglish);
    QCOMPARE(visibleTexts(&about), aboutEnglish);
}

// Provides main() with a QApplication. The moc file included after it is needed because the
// Q_OBJECT classes are defined in this source file and not in a header.
QTEST_MAIN(TestHelpAbout)
#include "tst_help_about.moc"
