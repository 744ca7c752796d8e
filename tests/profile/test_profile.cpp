// The profile file: what is accepted, what is refused and how the refusal names
// the key or line, what survives a write and a read, and what a diff lists.

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include "profile/profile.h"
#include "profile/profile_diff.h"

using namespace profile;

namespace {

// Returns the base document for the tests: each of its values passes parse(), so a test that
// alters one key knows which key caused the refusal. A typing error in the raw string would yield
// an empty object here, which parse_validFile_readsEveryValue would report.
QJsonObject validObject() {
    return QJsonDocument::fromJson(R"({"format": 1, "rate": 200, "outputs": 100, "baud": 460800,
        "zero_threshold": 0.02,
        "magnetometer": {"bias": [120, -45, 30], "matrix": [[0.9, 0.05, 0], [0.05, 1.05, 0.02], [0, 0.02, 0.98]]},
        "serial": 12513042, "firmware": "2.a", "hardware": "1.3", "saved": "2026-12-18T10:00:00Z"})")
        .object();
}

// Serialises the valid document with one key changed. Passing QJsonValue::Undefined takes the key
// out, which is how the rows for missing keys are made; a key that is already there is
// overwritten, not doubled.
QByteArray withChange(const QString& key, const QJsonValue& value) {
    QJsonObject o = validObject();
    if (value.isUndefined())
        o.remove(key);
    else
        o.insert(key, value);
    return QJsonDocument(o).toJson();
}

}  // namespace

// Qt Test runs the private slots in declaration order. A slot whose name ends in _data fills a
// table, and the slot of the same name without the suffix then runs once for each row.
class TestProfile : public QObject {
    Q_OBJECT
private slots:
    void parse_validFile_readsEveryValue() {
        Profile p;
        ProfileError e;
        QVERIFY2(parse(QJsonDocument(validObject()).toJson(), p, e), qPrintable(e.describe("f")));
        QCOMPARE(p.dataRate, 200);
        QCOMPARE(p.outputs, 100);
        QCOMPARE(p.baudRate, 460800u);
        QCOMPARE(p.zeroThreshold.value_or(-1.f), 0.02f);
        QVERIFY(p.correction.has_value());
        QCOMPARE(p.correction->bias[1], -45.f);
        QCOMPARE(p.correction->rows[5], 0.02f);  // row 1, column 2
        QCOMPARE(*p.serialNumber, 12513042u);
        // The part before the dot fills the high byte and the part after it the low byte, read as
        // hexadecimal: "2.a" gives 0x02 and 0x0A, so 0x020A.
        QCOMPARE(*p.firmwareVersion, 0x020A);
        QCOMPARE(*p.hardwareVersion, 0x0103);
        QCOMPARE(p.savedAt, QStringLiteral("2026-12-18T10:00:00Z"));
    }

    void parse_badValue_namesKey_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("says");
        QTest::newRow("rate missing") << withChange("rate", QJsonValue::Undefined) << "rate" << "missing";
        QTest::newRow("rate as text") << withChange("rate", "200") << "rate" << "whole number";
        QTest::newRow("rate with a fraction") << withChange("rate", 99.5) << "rate" << "whole number";
        QTest::newRow("rate 0") << withChange("rate", 0) << "rate" << "1 to 1000";
        QTest::newRow("rate 5000") << withChange("rate", 5000) << "rate" << "1 to 1000";
        // 0x464 is the valid mask 0x64, which is 100, plus bit 10 (0x400), so only the extra bit
        // can be refused.
        QTest::newRow("output bit 10") << withChange("outputs", 0x464) << "outputs" << "bits 0 to 8";
        QTest::newRow("outputs negative") << withChange("outputs", -1) << "outputs" << "bits 0 to 8";
        QTest::newRow("baud not a device speed") << withChange("baud", 9600) << "baud" << "57600";
        QTest::newRow("baud missing") << withChange("baud", QJsonValue::Undefined) << "baud" << "missing";
        QTest::newRow("zero threshold negative") << withChange("zero_threshold", -0.5) << "zero_threshold" << "0 to 1";
        QTest::newRow("format newer") << withChange("format", 2) << "format" << "reads format 1";
        QTest::newRow("format missing") << withChange("format", QJsonValue::Undefined) << "format" << "missing";
        // The key of a nested value is a dotted path. The matrix here is a complete identity, so
        // the two-element bias is the only thing to refuse.
        QTest::newRow("bias of two") << withChange("magnetometer", QJsonDocument::fromJson(
                                            R"({"bias": [1, 2], "matrix": [[1,0,0],[0,1,0],[0,0,1]]})").object())
                                     << "magnetometer.bias" << "three";
        QTest::newRow("matrix row short") << withChange("magnetometer", QJsonDocument::fromJson(
                                                R"({"bias": [1, 2, 3], "matrix": [[1,0,0],[0,1],[0,0,1]]})").object())
                                          << "magnetometer.matrix" << "three rows";
        QTest::newRow("matrix missing") << withChange("magnetometer", QJsonDocument::fromJson(R"({"bias": [1, 2, 3]})").object())
                                        << "magnetometer.matrix" << "missing";
        QTest::newRow("firmware not a version") << withChange("firmware", "two") << "firmware" << "version";
        QTest::newRow("serial as text") << withChange("serial", "beef12") << "serial" << "whole number";
    }
    void parse_badValue_namesKey() {
        QFETCH(QByteArray, text);
        QFETCH(QString, key);
        QFETCH(QString, says);
        Profile p;
        // No row uses 77, so the last check of this test can tell an untouched profile from one
        // that took over a value. It matters in rows such as "baud missing", where the rate itself
        // is a valid 200 and could have been stored before the refusal.
        p.dataRate = 77;
        ProfileError e;
        QVERIFY(!parse(text, p, e));
        QCOMPARE(e.key, key);
        const QString message = e.describe(QStringLiteral("p.json"));
        QVERIFY2(message.contains(QLatin1Char('"') + key + QLatin1Char('"')), qPrintable(message));
        QVERIFY2(message.contains(says), qPrintable(message));
        QCOMPARE(p.dataRate, 77);  // nothing half-read is handed out
    }

    void parse_notJson_namesLine_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("line");
        // Indented output puts each key on a line of its own. The cut falls just before "outputs",
        // after that line's indentation, so the line where the text ends is the number of newlines
        // kept plus one.
        const QByteArray whole = QJsonDocument(validObject()).toJson(QJsonDocument::Indented);
        const QByteArray cut = whole.left(whole.indexOf("\"outputs\""));
        QTest::newRow("truncated") << cut << int(cut.count('\n')) + 1;
        QTest::newRow("missing comma on line 3") << QByteArray("{\n \"format\": 1,\n \"rate\": 200\n \"baud\": 1\n}") << 4;
        QTest::newRow("empty") << QByteArray() << 1;
    }
    void parse_notJson_namesLine() {
        QFETCH(QByteArray, text);
        QFETCH(int, line);
        Profile p;
        ProfileError e;
        QVERIFY(!parse(text, p, e));
        QCOMPARE(e.line, line);
        QVERIFY(e.describe("p.json").startsWith(QStringLiteral("p.json: line %1: ").arg(line)));
    }

    void readFile_folderOrMissing_refused() {
        QTemporaryDir dir;
        Profile p;
        ProfileError e;
        QVERIFY(!readFile(dir.path(), p, e));
        QVERIFY(e.describe(dir.path()).contains("folder"));
        QVERIFY(!readFile(dir.filePath("none.json"), p, e));
        QVERIFY(!e.message.isEmpty());
    }

    void writeThenRead_keepsValuesAndUnknownKeys() {
        QJsonObject o = validObject();
        // "line" and "extra" are no profile keys. They have to survive in Profile::unknown and
        // come back from the file, the nested object included, so that saving a profile does not
        // strip them.
        o.insert("line", "station 4");
        o.insert("extra", QJsonObject{{"a", 1}});
        Profile p;
        ProfileError e;
        QVERIFY(parse(QJsonDocument(o).toJson(), p, e));
        QCOMPARE(p.unknown.value("line").toString(), QStringLiteral("station 4"));

        QTemporaryDir dir;
        const QString path = dir.filePath("p.json");
        QString error;
        QVERIFY(writeFile(path, p, error));
        Profile back;
        QVERIFY2(readFile(path, back, e), qPrintable(e.describe(path)));
        QCOMPARE(back.dataRate, p.dataRate);
        QCOMPARE(back.outputs, p.outputs);
        QCOMPARE(back.baudRate, p.baudRate);
        QVERIFY(back.zeroThreshold == p.zeroThreshold);
        QVERIFY(back.correction == p.correction);
        QCOMPARE(back.firmwareVersion, p.firmwareVersion);
        QCOMPARE(back.unknown, p.unknown);
        // Floats are written as the shortest text that reads back the same.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // 0.02f is not exactly 0.02: widened to double it is about 0.01999999955, and writing that
        // would put a long row of digits in the file.
        QVERIFY(f.readAll().contains("\"zero_threshold\": 0.02"));
    }

    // A device that never confirmed a zero threshold leaves none in its profile,
    // and a profile without one neither lists nor claims it.
    void zeroThreshold_unconfirmed_isLeftOut() {
        Profile p;
        ProfileError e;
        QVERIFY2(parse(withChange("zero_threshold", QJsonValue::Undefined), p, e), qPrintable(e.describe("f")));
        QVERIFY(!p.zeroThreshold.has_value());
        QVERIFY(!toJson(p).contains("zero_threshold"));
        // The three device values equal the profile's, so nothing readable can be listed and what
        // remains is what the device does not report. The correction may appear; the absent
        // threshold may not.
        for (const Difference& d : diff({200, 100, 460800}, p)) QVERIFY(d.setting != Setting::ZeroThreshold);
    }

    // Nothing but a regular file is read, and a FIFO with no writer does not hold
    // the reader in open().
    void readFile_notARegularFile_refusedAtOnce_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("folder") << "folder";
        QTest::newRow("device") << "device";
    }
    void readFile_notARegularFile_refusedAtOnce() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = dir.filePath("p.json");
        if (kind == "fifo") QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        if (kind == "folder") QVERIFY(QDir().mkdir(path));
        if (kind == "device") path = QStringLiteral("/dev/null");
        Profile p;
        ProfileError e;
        QVERIFY(!readFile(path, p, e));
        QVERIFY2(e.describe(path).startsWith(path + ": "), qPrintable(e.describe(path)));
        QVERIFY2(e.message.contains(kind == "folder" ? "folder" : "not a regular file"), qPrintable(e.message));
    }

    void writeFile_unwritableFolder_reportsAndLeavesNothing() {
        Profile p;
        p.dataRate = 100;
        p.baudRate = 115200;
        QString error;
        // The kernel does not let anyone create entries in /proc, not even root, so the failure
        // does not depend on who runs the tests.
        QVERIFY(!writeFile(QStringLiteral("/proc/no-such-dir/p.json"), p, error));
        QVERIFY(!error.isEmpty());
    }

    // The profile stores the matrix row by row; the wire carries it column by column, with the
    // bias negated. With nine different values each position shows: the first row 1, 2, 3 lands in
    // elements 0, 3 and 6 of the wire array. fromWire() has to undo both changes.
    void correction_wireOrder_isColumnsAndNegatedBias() {
        MagCorrection c;
        c.bias = {{1.f, 2.f, 3.f}};
        c.rows = {{1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f, 8.f, 9.f}};
        const std::array<float, 9> columns{{1.f, 4.f, 7.f, 2.f, 5.f, 8.f, 3.f, 6.f, 9.f}};
        QVERIFY(c.wireMatrix() == columns);
        // The inner parentheses keep the comma of the template arguments from splitting the
        // macro's argument in two.
        QVERIFY((c.wireOffset() == std::array<float, 3>{{-1.f, -2.f, -3.f}}));
        QVERIFY(MagCorrection::fromWire(c.wireOffset(), c.wireMatrix()) == c);
    }

    void diff_listsChangedThenWriteOnly_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("outputs");
        QTest::addColumn<int>("baud");
        QTest::addColumn<QStringList>("keys");
        // With equal values the two write-only settings are still listed, because the device does
        // not report them and the profile holds both.
        QTest::newRow("equal") << 200 << 100 << 460800 << QStringList{"zero_threshold", "magnetometer"};
        QTest::newRow("rate") << 100 << 100 << 460800 << QStringList{"rate", "zero_threshold", "magnetometer"};
        QTest::newRow("outputs and baud") << 200 << 4 << 115200
                                          << QStringList{"outputs", "baud", "zero_threshold", "magnetometer"};
    }
    void diff_listsChangedThenWriteOnly() {
        QFETCH(int, rate);
        QFETCH(int, outputs);
        QFETCH(int, baud);
        QFETCH(QStringList, keys);
        Profile p;
        ProfileError e;
        QVERIFY(parse(QJsonDocument(validObject()).toJson(), p, e));
        const DeviceValues device{static_cast<unsigned short>(rate), static_cast<unsigned short>(outputs),
                                  static_cast<unsigned int>(baud)};
        const std::vector<Difference> d = diff(device, p);
        QStringList got;
        for (const Difference& x : d) got << settingKey(x.setting);
        QCOMPARE(got, keys);
        // The two write-only entries close each expected list and do not count as known
        // differences: the row "rate" lists three keys and counts one.
        QCOMPARE(knownDifferences(d), keys.size() - 2);
        for (const Difference& x : d) QCOMPARE(x.deviceKnown, x.setting != Setting::ZeroThreshold && x.setting != Setting::Correction);
        // A row with other outputs keeps the rate at 200, so the mask is the first entry. Masks
        // are shown as four hexadecimal digits: 4 becomes 0x0004.
        if (outputs != 100) QCOMPARE(d.front().deviceValue, QStringLiteral("0x0004"));
    }
};

QTEST_GUILESS_MAIN(TestProfile)
#include "test_profile.moc"
