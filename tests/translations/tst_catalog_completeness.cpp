// The Turkish catalog must translate every text that the sources contain now.
#include "ts_catalog.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

using namespace tscheck;

// Checks translation catalogs at three stages: the checker itself on small inline .ts documents,
// the .ts files in the source tree, and the built .qm files as QTranslator loads them. For the
// Turkish catalog, freshSources() has lupdate extract the current texts into a temporary folder,
// and catalogProblems() compares them with what readCatalog() returns. Both helpers only warn on
// failure and return an empty or partial list, so the tests check the size of a list before
// relying on it. The lupdate result is kept in the test object and shared by later calls.
class TestCatalogCompleteness : public QObject {
    Q_OBJECT
private slots:
    void checker_data();
    void checker();
    void turkishCatalog_coversEverySourceText();
    void englishCatalog_translatesNothing();
    void builtCatalogs_besideEachProgram_data();
    void builtCatalogs_besideEachProgram();

private:
    QList<Message> freshSources();
    QList<Message> readCatalog(const QString& name);
    QTemporaryDir tmp;
    QList<Message> fresh;
    bool freshRead = false;
};

// Wraps message elements in a complete document with the single context Ctx. The text is pasted in
// unchecked, so a row may close Ctx and open another context; the closing tag added here then ends
// that one. An empty argument gives a context with no messages.
static QByteArray ts(const QByteArray& messages)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
           "<TS version=\"2.1\" language=\"tr_TR\">\n<context>\n<name>Ctx</name>\n"
        + messages + "</context>\n</TS>\n";
}

// The checker itself, on small catalogs: each row is one way a catalog goes wrong.
void TestCatalogCompleteness::checker_data()
{
    // Both XML columns hold bare message elements that checker() wraps with ts(). The sources
    // column must hold exactly one message, while the catalog column may be empty.
    QTest::addColumn<QByteArray>("sources");
    QTest::addColumn<QByteArray>("catalog");
    QTest::addColumn<QString>("problem");  // empty: no problem expected

    // The source side is itself unfinished, yet the "complete" row expects no problem: only the
    // state of the catalog's entry counts.
    const QByteArray one =
        "<message><source>Trying %1 @ %2 baud...</source><translation type=\"unfinished\"/></message>";
    QTest::newRow("complete") << one
        << QByteArray("<message><source>Trying %1 @ %2 baud...</source>"
                      "<translation>%1 @ %2 baud deneniyor...</translation></message>")
        << QString();
    // Word order differs between languages, so %2 before %1 is accepted as long as both are
    // present.
    QTest::newRow("placeholders reordered") << one
        << QByteArray("<message><source>Trying %1 @ %2 baud...</source>"
                      "<translation>%2 baud ile %1 deneniyor...</translation></message>")
        << QString();
    QTest::newRow("missing") << one << QByteArray() << QStringLiteral("not in the catalog");
    QTest::newRow("unfinished") << one
        << QByteArray("<message><source>Trying %1 @ %2 baud...</source>"
                      "<translation type=\"unfinished\">%1 @ %2 baud deneniyor...</translation></message>")
        << QStringLiteral("unfinished");
    // No type attribute marks this entry as unfinished, but a translation without text must be
    // reported as if it were.
    QTest::newRow("empty") << one
        << QByteArray("<message><source>Trying %1 @ %2 baud...</source><translation></translation></message>")
        << QStringLiteral("unfinished");
    // The entry holds a full translation, and the expected problem is "unfinished", not "not in
    // the catalog": it is found by its key but its type disqualifies it.
    QTest::newRow("vanished entry does not count") << one
        << QByteArray("<message><source>Trying %1 @ %2 baud...</source>"
                      "<translation type=\"vanished\">%1 @ %2 baud deneniyor...</translation></message>")
        << QStringLiteral("unfinished");
    // Ends Ctx early and puts the same source text under Other, so a match on the text alone would
    // wrongly pass.
    QTest::newRow("other context") << one
        << QByteArray("</context><context><name>Other</name><message><source>Trying %1 @ %2 baud...</source>"
                      "<translation>%1 @ %2 baud deneniyor...</translation></message>")
        << QStringLiteral("not in the catalog");
    QTest::newRow("placeholder dropped") << one
        << QByteArray("<message><source>Trying %1 @ %2 baud...</source>"
                      "<translation>%1 deneniyor...</translation></message>")
        << QStringLiteral("placeholders");
    QTest::newRow("placeholder added") << one
        << QByteArray("<message><source>Trying %1 @ %2 baud...</source>"
                      "<translation>%1 @ %2 baud %3 deneniyor...</translation></message>")
        << QStringLiteral("placeholders");
    // Both texts have two placeholders, so comparing counts would miss this; %1, %2 against %1, %1
    // differs only in the numbers.
    QTest::newRow("placeholder renumbered") << one
        << QByteArray("<message><source>Trying %1 @ %2 baud...</source>"
                      "<translation>%1 @ %1 baud deneniyor...</translation></message>")
        << QStringLiteral("placeholders");
    // Needs both digits to be read: if %10 were taken as %1 followed by a 0, both sides would give
    // %9, %1 and the loss would go unseen.
    QTest::newRow("two-digit placeholder dropped")
        << QByteArray("<message><source>L = [%9, %10]</source><translation/></message>")
        << QByteArray("<message><source>L = [%9, %10]</source><translation>L = [%9, %1]</translation></message>")
        << QStringLiteral("placeholders");
    // One filled form does not make up for an empty one; each numerus form needs text.
    QTest::newRow("numerus form empty")
        << QByteArray("<message numerus=\"yes\"><source>%n point(s)</source><translation/></message>")
        << QByteArray("<message numerus=\"yes\"><source>%n point(s)</source>"
                      "<translation><numerusform>%n nokta</numerusform><numerusform></numerusform>"
                      "</translation></message>")
        << QStringLiteral("unfinished");
    QTest::newRow("numerus form without %n")
        << QByteArray("<message numerus=\"yes\"><source>%n point(s)</source><translation/></message>")
        << QByteArray("<message numerus=\"yes\"><source>%n point(s)</source>"
                      "<translation><numerusform>noktalar</numerusform></translation></message>")
        << QStringLiteral("placeholders");
    // The escaped tags become rich text once the XML is parsed. Tag names and visible link text
    // agree here, and only the href attribute differs, so attributes have to be compared too.
    QTest::newRow("link target changed")
        << QByteArray("<message><source>Website: &lt;a href=\"https://www.example.com\"&gt;www.example.com&lt;/a&gt;"
                      "</source><translation/></message>")
        << QByteArray("<message><source>Website: &lt;a href=\"https://www.example.com\"&gt;www.example.com&lt;/a&gt;"
                      "</source><translation>Web sitesi: &lt;a href=\"https://www.example.org\"&gt;"
                      "www.example.com&lt;/a&gt;</translation></message>")
        << QStringLiteral("markup");
    // Context and source text agree, but only the source side carries the comment "parity", so the
    // comment must be part of the key.
    QTest::newRow("disambiguated texts are separate")
        << QByteArray("<message><source>None</source><comment>parity</comment><translation/></message>")
        << QByteArray("<message><source>None</source><translation>Yok</translation></message>")
        << QStringLiteral("not in the catalog");
}

void TestCatalogCompleteness::checker()
{
    QFETCH(QByteArray, sources);
    QFETCH(QByteArray, catalog);
    QFETCH(QString, problem);

    QString error;
    const QList<Message> src = parseTs(ts(sources), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // A row whose message was not parsed would leave nothing to compare, and an expected "no
    // problem" would then pass without testing anything.
    QCOMPARE(src.size(), 1);
    const QList<Message> cat = parseTs(ts(catalog), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const QStringList problems = catalogProblems(src, cat);
    if (problem.isEmpty()) {
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    } else {
        // Exactly one problem is allowed, so a single fault must not be reported twice; an empty
        // translation, for instance, must not also count as lost placeholders.
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.first().contains(problem), qPrintable(problems.first()));
    }
}

// Runs lupdate on the first call and returns the stored list afterwards. The list is empty if
// lupdate or reading its output failed, and may be partial if the XML was malformed.
QList<Message> TestCatalogCompleteness::freshSources()
{
    if (freshRead)
        return fresh;
    // Set before the run, so a failure is remembered as well and a later call does not wait for
    // lupdate again.
    freshRead = true;
    // The same folders and options as the update_translations target.
    const QString out = tmp.filePath(QStringLiteral("fresh_tr.ts"));
    QProcess lupdate;
    // The folder names passed below are relative and resolve against this directory.
    lupdate.setWorkingDirectory(QStringLiteral(IMU_SOURCE_DIR));
    // Puts error output into the same channel, so the readAll() in the failure warning includes
    // it.
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QStringLiteral(IMU_LUPDATE),
                  {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                   QStringLiteral("app"), QStringLiteral("views"), QStringLiteral("widgets"), QStringLiteral("dialogs"),
                   QStringLiteral("calibration"), QStringLiteral("record"), QStringLiteral("session"), QStringLiteral("replay"),
                   QStringLiteral("-ts"), out});
    // Also false when lupdate could not be started; errorString() tells that apart from a timeout.
    if (!lupdate.waitForFinished(120000)) {
        qWarning("lupdate did not finish: %s", qPrintable(lupdate.errorString()));
        return fresh;
    }
    if (lupdate.exitStatus() != QProcess::NormalExit || lupdate.exitCode() != 0) {
        qWarning("lupdate failed: %s", lupdate.readAll().constData());
        return fresh;
    }
    QFile f(out);
    if (!f.open(QIODevice::ReadOnly))
        return fresh;
    QString error;
    fresh = parseTs(f.readAll(), &error);
    if (!error.isEmpty())
        qWarning("lupdate wrote a malformed file: %s", qPrintable(error));
    return fresh;
}

// Returns an empty list for an unreadable file and also for a malformed one, dropping whatever was
// parsed, so callers need only test for emptiness.
QList<Message> TestCatalogCompleteness::readCatalog(const QString& name)
{
    QFile f(QStringLiteral(IMU_SOURCE_DIR "/languages/") + name);
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning("cannot read %s", qPrintable(f.fileName()));
        return {};
    }
    QString error;
    const QList<Message> messages = parseTs(f.readAll(), &error);
    if (!error.isEmpty()) {
        qWarning("%s: %s", qPrintable(name), qPrintable(error));
        return {};
    }
    return messages;
}

void TestCatalogCompleteness::turkishCatalog_coversEverySourceText()
{
    // lupdate writes its output into this folder, so it must exist before freshSources() runs.
    QVERIFY(tmp.isValid());
    const QList<Message> sources = freshSources();
    // The guide, the About box and the main window's menus are always there.
    QVERIFY2(sources.size() > 50, "lupdate found almost no texts in the sources");
    const QList<Message> catalog = readCatalog(QStringLiteral("translate_tr.ts"));
    QVERIFY(!catalog.isEmpty());

    const QStringList problems = catalogProblems(sources, catalog);
    QVERIFY2(problems.isEmpty(),
             qPrintable(QStringLiteral("%1 problem(s) in languages/translate_tr.ts; refresh it with "
                                       "`cmake --build <build> --target update_translations` and "
                                       "translate:\n")
                            .arg(problems.size())
                        + problems.join(QLatin1Char('\n'))));
}

// English is the source language: a translation in the English catalog would replace
// the source text (a stale copy would show an old wording).
void TestCatalogCompleteness::englishCatalog_translatesNothing()
{
    const QList<Message> catalog = readCatalog(QStringLiteral("translate_en.ts"));
    // Without this check an unreadable catalog would pass, as the loop would find nothing wrong.
    QVERIFY(!catalog.isEmpty());
    QStringList wrong;
    for (const Message& m : catalog) {
        if (m.numerus)
            continue;  // English plural forms belong here
        // value(0) gives an empty string when there is no translation. Only a finished text that
        // differs from its source is wrong: "Help" as "Help" passes, "Help" as "Guide" is listed,
        // and an unfinished entry is skipped.
        if (m.type.isEmpty() && !m.translations.value(0).isEmpty()
            && m.translations.value(0) != m.source)
            wrong << QStringLiteral("[%1] \"%2\"").arg(m.context, m.source);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

// Each program loads applicationDirPath() + "/languages/translate_<code>.qm".
void TestCatalogCompleteness::builtCatalogs_besideEachProgram_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("help");  // what "Help" becomes
    // Two folders with two languages give four rows. The English rows expect an empty string, the
    // Turkish ones a real translation, which shows that the built file has content.
    for (const char* dir : {"app", "tools/imu-demo"}) {
        const QString base = QStringLiteral(IMU_BINARY_DIR "/") + QLatin1String(dir)
            + QStringLiteral("/languages/translate_");
        QTest::newRow(qPrintable(QLatin1String(dir) + QStringLiteral(" en")))
            << base + QStringLiteral("en.qm") << QString();
        QTest::newRow(qPrintable(QLatin1String(dir) + QStringLiteral(" tr")))
            << base + QStringLiteral("tr.qm") << QStringLiteral("Yardım");
    }
}

void TestCatalogCompleteness::builtCatalogs_besideEachProgram()
{
    QFETCH(QString, path);
    QFETCH(QString, help);
    QTranslator translator;
    // Checked first because a translator that loaded nothing also returns an empty string, which
    // would satisfy the English rows.
    QVERIFY2(translator.load(path), qPrintable(path));
    // An empty result means "no translation": the English source text is shown.
    QCOMPARE(translator.translate("HelpDialog", "Help"), help);
}

// Creates a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestCatalogCompleteness)
#include "tst_catalog_completeness.moc"
