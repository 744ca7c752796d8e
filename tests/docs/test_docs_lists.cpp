// Every list of baud rates a reader meets (README, the other documents, the
// manual pages, imu-config --help) is the order Connect tries them in, or a
// first part of it (rates tried before one), or the whole set slowest first
// (what Settings offers and a profile accepts). And the README, imu-config's
// manual page and --help each give the probe order in full.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>

#include "session/device_session.h"

namespace {

QList<int> probeOrder() {
    QList<int> rates;
    for (int r : DeviceSession::candidateRates()) rates << r;
    return rates;
}

QList<int> slowestFirst() {
    QList<int> rates = probeOrder();
    std::sort(rates.begin(), rates.end());
    return rates;
}

QString fileText(const QString& relative) {
    QFile f(QStringLiteral(IMU_SOURCE_DIR "/") + relative);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    // Manual pages escape their hyphens and break lines anywhere.
    return QString::fromUtf8(f.readAll()).replace(QLatin1String("\\-"), QLatin1String("-"));
}

QString helpText() {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(IMU_CONFIG_PATH), {QStringLiteral("--help")});
    if (!p.waitForFinished(60000)) return QString();
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// Runs of three or more rates, joined by commas, "and", "then" or "or".
QList<QList<int>> rateLists(const QString& text) {
    QStringList names;
    for (int r : probeOrder()) names << QString::number(r);
    static const QRegularExpression rate(QStringLiteral("(?<![0-9])(%1)(?![0-9])").arg(names.join('|')));
    static const QRegularExpression joint(QStringLiteral("^(,\\s*|\\s+)(and\\s+then\\s+|and\\s+|then\\s+|or\\s+)?$"));
    QList<QList<int>> lists;
    QList<int> run;
    qsizetype end = -1;
    auto it = rate.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const bool joined = end >= 0 && joint.match(text.mid(end, m.capturedStart() - end)).hasMatch();
        if (!joined) {
            if (run.size() >= 3) lists << run;
            run.clear();
        }
        run << m.captured(1).toInt();
        end = m.capturedEnd();
    }
    if (run.size() >= 3) lists << run;
    return lists;
}

QString spelt(const QList<int>& rates) {
    QStringList s;
    for (int r : rates) s << QString::number(r);
    return s.join(QStringLiteral(", "));
}

}  // namespace

class TestDocsLists : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyList_isTheCodes_data();
    void everyList_isTheCodes();
};

void TestDocsLists::initTestCase() {
    // The probe finds every speed Settings offers, and no other.
    QCOMPARE(slowestFirst(), (QList<int>{57600, 115200, 230400, 460800, 921600, 1000000}));
}

void TestDocsLists::everyList_isTheCodes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("givesProbeOrder");
    QTest::newRow("README.md") << fileText(QStringLiteral("README.md")) << true;
    QTest::newRow("imu-config --help") << helpText() << true;
    QTest::newRow("imu-config.1") << fileText(QStringLiteral("docs/man/imu-config.1")) << true;
    QTest::newRow("imu-ctl.1") << fileText(QStringLiteral("docs/man/imu-ctl.1")) << true;
    const QStringList others = QDir(QStringLiteral(IMU_SOURCE_DIR "/docs")).entryList({QStringLiteral("*.md")});
    for (const QString& name : others)
        QTest::addRow("docs/%s", qPrintable(name)) << fileText(QStringLiteral("docs/") + name) << false;
    for (const char* man : {"imu-demo.1", "imu-sim.1", "imu-magfit.1"})
        QTest::addRow("%s", man) << fileText(QStringLiteral("docs/man/") + man) << false;
}

void TestDocsLists::everyList_isTheCodes() {
    QFETCH(QString, text);
    QFETCH(bool, givesProbeOrder);
    QVERIFY(!text.isEmpty());
    const QList<int> probe = probeOrder();
    bool probeGiven = false;
    for (const QList<int>& list : rateLists(text)) {
        const bool probeStart = list == probe.mid(0, list.size());
        probeGiven = probeGiven || list == probe;
        QVERIFY2(probeStart || list == slowestFirst(),
                 qPrintable(QStringLiteral("%1: neither the probe order (%2) nor slowest first")
                                .arg(spelt(list), spelt(probe))));
    }
    if (givesProbeOrder) QVERIFY2(probeGiven, "the probe order is not given in full");
}

QTEST_MAIN(TestDocsLists)
#include "test_docs_lists.moc"
