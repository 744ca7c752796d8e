// The CSV text itself: header, cells of carried and missing items, time, and
// floats that read back as the same float.
#include <QtTest>

#include <cmath>
#include <limits>

#include "record/csv_format.h"
#include "record_support.h"

// Compares the text CsvFormat writes, cut at its commas, with the cells expected. Column 0 is the
// time and columns 1 to 23 hold the values, so the index of a cell is also its value number plus
// one. QtTest runs a function ending in _data first and then calls its partner once per row, with
// QFETCH taking that row's fields. The tests share no members; the default locale is the one thing
// a test changes outside itself, and it puts that back.
class CsvFormatTest : public QObject {
    Q_OBJECT
private slots:
    void header_namesEveryColumnWithItsUnit();
    void line_fillsCarriedItemsOnly_data();
    void line_fillsCarriedItemsOnly();
    void floats_readBackExactly_data();
    void floats_readBackExactly();
    void time_hasMicroseconds_data();
    void time_hasMicroseconds();
};

void CsvFormatTest::header_namesEveryColumnWithItsUnit() {
    const QByteArray h = QByteArray::fromStdString(CsvFormat::header());
    QVERIFY(h.endsWith('\n'));
    const QList<QByteArray> names = h.trimmed().split(',');
    QCOMPARE(names.size(), CsvFormat::columnCount());
    // The literal pins the count: header() and columnCount() could both lose a column and still
    // agree with each other.
    QCOMPARE(names.size(), 24);
    QCOMPARE(names[0], QByteArray("time [s]"));
    QCOMPARE(names[1], QByteArray("rate_x [rad/s]"));
    QCOMPARE(names[4], QByteArray("accel_x [m/s^2]"));
    QCOMPARE(names[7], QByteArray("quat_x [1]"));
    QCOMPARE(names[10], QByteArray("quat_w [1]"));
    QCOMPARE(names[11], QByteArray("pressure [hPa]"));
    QCOMPARE(names[12], QByteArray("cov_x [rad^2]"));
    QCOMPARE(names[15], QByteArray("roll [deg]"));
    QCOMPARE(names[17], QByteArray("yaw [deg]"));
    QCOMPARE(names[18], QByteArray("mag_x [1]"));
    QCOMPARE(names[23], QByteArray("mag_raw_z [raw]"));
    for (const QByteArray& n : names) QVERIFY2(n.contains(" [") && n.endsWith(']'), n.constData());
}

void CsvFormatTest::line_fillsCarriedItemsOnly_data() {
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QList<int>>("filledCells");  // 1-based cells after time
    QTest::newRow("quaternion only") << QList<int>{2} << QList<int>{7, 8, 9, 10};
    QTest::newRow("pressure only") << QList<int>{3} << QList<int>{11};
    // The order of the ids does not matter, as they are ORed into one mask: 14 and 0 give 0x4001.
    QTest::newRow("raw field and rates") << QList<int>{14, 0} << QList<int>{1, 2, 3, 21, 22, 23};
    QList<int> all;
    for (int c = 1; c <= 23; ++c) all << c;
    QTest::newRow("every item") << QList<int>{0, 1, 2, 3, 4, 5, 6, 14} << all;
}

void CsvFormatTest::line_fillsCarriedItemsOnly() {
    QFETCH(QList<int>, ids);
    QFETCH(QList<int>, filledCells);
    DecodedFrame f;
    // Values of items not carried are set too, so a cell filled by mistake shows up. Cell c reads
    // c - 0.5, such as 6.5 in cell 7.
    for (int i = 0; i < DecodedFrame::VALUE_COUNT; ++i) f.values[i] = 0.5f + float(i);
    for (int id : ids) f.items |= 1u << id;
    std::string out;
    CsvFormat::appendLine(out, 1500000, f);
    QVERIFY(out.back() == '\n');
    // trimmed() takes off the newline but no commas, and split() keeps empty parts, so a line with
    // one item still gives 24 cells.
    const QList<QByteArray> cells = QByteArray::fromStdString(out).trimmed().split(',');
    QCOMPARE(cells.size(), 24);
    QCOMPARE(cells[0], QByteArray("1.500000"));
    for (int c = 1; c <= 23; ++c) {
        if (filledCells.contains(c))
            QCOMPARE(cells[c], QByteArray::number(0.5 + (c - 1)));
        else
            QVERIFY2(cells[c].isEmpty(), qPrintable(QString::number(c)));
    }
}

void CsvFormatTest::floats_readBackExactly_data() {
    QTest::addColumn<float>("value");
    QTest::newRow("one") << 1.0f;
    QTest::newRow("a third") << 1.0f / 3.0f;
    // Equal to 0.0f in a plain comparison, so the sign shows just in the bits.
    QTest::newRow("negative zero") << -0.0f;
    QTest::newRow("smallest subnormal") << std::numeric_limits<float>::denorm_min();
    QTest::newRow("smallest normal") << std::numeric_limits<float>::min();
    QTest::newRow("largest") << std::numeric_limits<float>::max();
    QTest::newRow("lowest") << std::numeric_limits<float>::lowest();
    QTest::newRow("pressure") << 1013.25f;
    QTest::newRow("pi") << 3.14159265f;
    // Six significant digits would print this as 1.
    QTest::newRow("next above one") << std::nextafter(1.0f, 2.0f);
    QTest::newRow("infinity") << std::numeric_limits<float>::infinity();
}

void CsvFormatTest::floats_readBackExactly() {
    QFETCH(float, value);
    // The program's locale must not matter: Turkish writes "1,5" where C writes "1.5".
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    std::string out;
    CsvFormat::appendFloat(out, value);
    // Put back before the checks, because a failed check leaves the function at once.
    QLocale::setDefault(QLocale::c());
    const QByteArray text = QByteArray::fromStdString(out);
    QVERIFY2(!text.contains(','), text.constData());
    // Nine significant digits identify a float, and the longest such text, -3.40282347e+38, has 15
    // characters.
    QVERIFY2(text.size() <= 15, text.constData());
    const auto back = rectest::cellFloat(text);
    QVERIFY2(back.has_value(), text.constData());
    // QCOMPARE on the floats themselves accepts nearly equal values, which would hide a lost last
    // digit.
    QCOMPARE(rectest::bitsOf(*back), rectest::bitsOf(value));
}

void CsvFormatTest::time_hasMicroseconds_data() {
    QTest::addColumn<qint64>("micros");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("start") << qint64(0) << QByteArray("0.000000");
    QTest::newRow("one microsecond") << qint64(1) << QByteArray("0.000001");
    QTest::newRow("just under a second") << qint64(999999) << QByteArray("0.999999");
    // One day is 86,400 seconds; with a microsecond more the count no longer fits 32 bits.
    QTest::newRow("a day") << qint64(86400000001) << QByteArray("86400.000001");
}

void CsvFormatTest::time_hasMicroseconds() {
    QFETCH(qint64, micros);
    QFETCH(QByteArray, text);
    std::string out;
    CsvFormat::appendLine(out, micros, DecodedFrame{});
    QCOMPARE(QByteArray::fromStdString(out).split(',').first(), text);
}

QTEST_GUILESS_MAIN(CsvFormatTest)
#include "tst_csv_format.moc"
