// Every golden capture in this folder, read back, gives the CSV beside it byte
// for byte: a change in the receiver, the decoder or the CSV shows as a diff of
// these files (scripts/golden.sh writes them anew for review).

#include <QDir>
#include <QFile>
#include <QtTest>

#include <string>

#include "capture_csv.h"

namespace {

std::string contents(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    return std::string(b.constData(), std::size_t(b.size()));
}

// "line N: expected ... got ..." for the first line where the two differ.
QByteArray firstDifference(const std::string& expected, const std::string& got) {
    std::size_t at = 0;
    int line = 1;
    while (at < expected.size() && at < got.size() && expected[at] == got[at]) {
        if (expected[at] == '\n') ++line;
        ++at;
    }
    const auto lineAround = [at](const std::string& s) {
        const std::size_t begin = s.rfind('\n', at == 0 ? 0 : at - 1);
        const std::size_t from = begin == std::string::npos ? 0 : begin + 1;
        return QByteArray::fromStdString(s.substr(from, s.find('\n', from) - from));
    };
    return "line " + QByteArray::number(line) + ": expected \"" + lineAround(expected) + "\", got \"" +
           lineAround(got) + "\"";
}

}  // namespace

class GoldenTest : public QObject {
    Q_OBJECT
private slots:
    void capture_readsBackAsItsCsv_data();
    void capture_readsBackAsItsCsv();
};

void GoldenTest::capture_readsBackAsItsCsv_data() {
    QTest::addColumn<QString>("capture");
    const QDir dir(QStringLiteral(IMU_GOLDEN_DIR));
    const QStringList captures = dir.entryList({QStringLiteral("*.imucap")}, QDir::Files, QDir::Name);
    QVERIFY(captures.size() >= 8);
    for (const QString& name : captures) QTest::newRow(qPrintable(name)) << dir.filePath(name);
}

void GoldenTest::capture_readsBackAsItsCsv() {
    QFETCH(QString, capture);
    QVERIFY2(!contents(capture).empty(), qPrintable(capture));
    std::string csv, why;
    QVERIFY2(captureToCsv(capture.toStdString(), &csv, &why), why.c_str());
    QString expectedPath = capture;
    expectedPath.replace(QStringLiteral(".imucap"), QStringLiteral(".csv"));
    const std::string expected = contents(expectedPath);
    QVERIFY2(!expected.empty(), qPrintable(expectedPath + QStringLiteral(" is missing")));
    // More than the header: a capture that yields no frame proves nothing.
    QVERIFY2(std::count(expected.begin(), expected.end(), '\n') > 5, qPrintable(expectedPath));
    QVERIFY2(csv == expected, firstDifference(expected, csv).constData());
}

QTEST_GUILESS_MAIN(GoldenTest)
#include "tst_golden.moc"
