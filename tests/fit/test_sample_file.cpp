// The sample file: what it accepts, what it refuses (and where), and that writing
// then reading gives every float back.

#include <QtTest>

#include <clocale>
#include <cmath>
#include <limits>
#include <sstream>

#include "calibration/sample_file.h"

using magcal::SampleFileError;
using magcal::SampleSet;

// Drives the reader and writer through string streams, so most cases need no file on disk. Each
// table row for the reader gives the text, the expected error kind and the line to blame; read()
// then checks that return value, error and message agree. The writer is tested by feeding its
// output straight back to the reader. The last group tests quoted(), which shortens a bad line for
// display.
Q_DECLARE_METATYPE(SampleSet)

class TestSampleFile : public QObject {
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void writeThenRead_isExact();
    void missingFile_saysSo();
    void tooManySamples_stopsAtTheLimit();
    void quoted_atMost80Characters_data();
    void quoted_atMost80Characters();
};

void TestSampleFile::read_data() {
    QTest::addColumn<QByteArray>("text");
    // The kind travels as an int, which QtTest can store and print without registering the error
    // enum as a metatype.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("line");
    QTest::addColumn<SampleSet>("samples");

    // Four samples are the smallest set accepted here, since the row with three is refused. Its
    // values cover a sign, a fraction and both directions of exponent.
    const SampleSet four{{1.f, 2.f, 3.f}, {-4.5f, 5e-5f, 6e3f}, {7.f, 8.f, 9.f}, {0.f, -1.f, 0.25f}};
    const int ok = SampleFileError::None;
    const int bad = SampleFileError::NotThreeNumbers;
    QTest::newRow("commas") << QByteArray("1,2,3\n-4.5,5e-5,6e3\n7,8,9\n0,-1,0.25\n") << ok << 0 << four;
    QTest::newRow("white space, tabs, CRLF")
        << QByteArray("1 2 3\r\n-4.5\t5e-5  6e3\r\n 7 8 9\n+0 -1 .25") << ok << 0 << four;
    // Header, comment and blank lines add no samples, and a comment may also follow the numbers on
    // a line.
    QTest::newRow("comma and spaces, header, comments, blank lines")
        << QByteArray("# recorded on the bench\nmx, my, mz\n\n1, 2, 3\n-4.5,5e-5,6e3 # warm\n7,8,9\n0,-1,0.25\n")
        << ok << 0 << four;
    QTest::newRow("two numbers") << QByteArray("1,2,3\n4,5\n") << bad << 2 << SampleSet{};
    QTest::newRow("four numbers") << QByteArray("x y z\n1 2 3\n1 2 3 4\n") << bad << 3 << SampleSet{};
    QTest::newRow("empty field") << QByteArray("1,2,3\n1,,3\n") << bad << 2 << SampleSet{};
    QTest::newRow("a word among numbers") << QByteArray("1,2,3\n1,two,3\n") << bad << 2 << SampleSet{};
    // Only one header is accepted, and only before the data; a later line of words is an error
    // like any other.
    QTest::newRow("a second header") << QByteArray("x,y,z\n1,2,3\nx,y,z\n") << bad << 3 << SampleSet{};
    QTest::newRow("a header after the data") << QByteArray("1,2,3\nx,y,z\n") << bad << 2 << SampleSet{};
    QTest::newRow("nan") << QByteArray("1,2,3\nnan,2,3\n") << bad << 2 << SampleSet{};
    // 1e39 lies above the largest float, about 3.4e38, and must be refused rather than stored as
    // infinity.
    QTest::newRow("beyond float") << QByteArray("1,2,3\n1e39,2,3\n") << bad << 2 << SampleSet{};
    // The comma is a separator, so "1,5 2 3" reads as four numbers and the line is refused instead
    // of giving a wrong sample.
    QTest::newRow("decimal comma") << QByteArray("1 2 3\n1,5 2 3\n") << bad << 2 << SampleSet{};
    // Too few samples is a fault of the whole file and not of one line, so the line stays 0.
    QTest::newRow("three samples") << QByteArray("1,2,3\n4,5,6\n7,8,9\n") << int(SampleFileError::TooFewSamples)
                                   << 0 << SampleSet{};
    QTest::newRow("empty file") << QByteArray() << int(SampleFileError::TooFewSamples) << 0 << SampleSet{};
}

void TestSampleFile::read() {
    QFETCH(QByteArray, text);
    QFETCH(int, kind);
    QFETCH(int, line);
    QFETCH(SampleSet, samples);
    std::istringstream in(text.toStdString());
    SampleSet got;
    SampleFileError error;
    // The return value must be true exactly when the kind is None, so a caller may test either
    // one.
    QCOMPARE(magcal::readSamples(in, got, error), kind == SampleFileError::None);
    QCOMPARE(int(error.kind), kind);
    QCOMPARE(error.line, line);
    // The samples are compared only after success; what a refused file leaves in the set is not
    // fixed by this test.
    if (kind == SampleFileError::None) QCOMPARE(got, samples);
    if (kind == SampleFileError::NotThreeNumbers) {
        const std::string message = magcal::describe(error, "rec.txt");
        // Finding the text at position 0 makes it a prefix. What follows it, such as the quoted
        // line, may vary.
        QVERIFY2(message.find("rec.txt: line " + std::to_string(line) + ": not three numbers") == 0, message.c_str());
    }
}

// Written under a locale with a decimal comma, as the program runs on a Turkish
// desktop: the file still uses points and reads back bit for bit.
void TestSampleFile::writeThenRead_isExact() {
    // Values that suffer first from too few digits: the largest float, the one just above 1,
    // negative zero, the smallest normal float and thirds.
    const SampleSet s{{0.1f, -1e-7f, 3.4028235e38f},
                      {std::nextafter(1.f, 2.f), -0.f, 123456.789f},
                      {1.17549435e-38f, 5e-5f, -480.125f},
                      {1.f / 3.f, 2.f / 3.f, 1e5f}};
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string because the next setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "tr_TR.UTF-8");
    std::ostringstream out;
    QVERIFY(magcal::writeSamples(out, s));
    std::istringstream in(out.str());
    SampleSet back;
    SampleFileError error;
    const bool ok = magcal::readSamples(in, back, error);
    // The old locale returns before the reader's result is checked, because a failing QVERIFY2
    // leaves the function at once.
    std::setlocale(LC_NUMERIC, saved.c_str());
    QVERIFY2(ok, magcal::describe(error, "x").c_str());
    QCOMPARE(back.size(), s.size());
    // Bytes are compared because == treats -0 and 0 as equal and would miss a lost sign.
    for (std::size_t i = 0; i < s.size(); ++i)
        for (int k = 0; k < 3; ++k) QCOMPARE(std::memcmp(&back[i][k], &s[i][k], 4), 0);
    QVERIFY(out.str().find("x,y,z\n") != std::string::npos);
}

void TestSampleFile::missingFile_saysSo() {
    SampleSet s;
    SampleFileError error;
    QVERIFY(!magcal::readSampleFile("/nonexistent/rec.txt", s, error));
    QCOMPARE(int(error.kind), int(SampleFileError::CannotOpen));
    // The end of the message is the system's own text for the error, so the cause must be kept
    // from the failed open until describe() is called.
    QCOMPARE(magcal::describe(error, "/nonexistent/rec.txt"),
             std::string("cannot open /nonexistent/rec.txt: No such file or directory"));
}

void TestSampleFile::tooManySamples_stopsAtTheLimit() {
    std::string text;
    // Each line "1 2 3\n" is 6 bytes, so the text of about 12 MB is allocated once.
    text.reserve((magcal::MAX_FILE_SAMPLES + 1) * 6);
    // The <= writes one line more than the limit, which is the smallest file that must be refused.
    for (std::size_t i = 0; i <= magcal::MAX_FILE_SAMPLES; ++i) text += "1 2 3\n";
    std::istringstream in(text);
    SampleSet s;
    SampleFileError error;
    QVERIFY(!magcal::readSamples(in, s, error));
    QCOMPARE(int(error.kind), int(SampleFileError::TooManySamples));
    // There is one sample per line and no header, so the first sample too many sits on line limit
    // + 1. The message below spells out both numbers and must change with the constant.
    QCOMPARE(error.line, int(magcal::MAX_FILE_SAMPLES) + 1);
    QCOMPARE(magcal::describe(error, "big.txt"), std::string("big.txt: more than 2000000 samples (line 2000001)"));
}

void TestSampleFile::quoted_atMost80Characters_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("quote");
    QTest::newRow("short") << QByteArray("4,5") << QByteArray("4,5");
    QTest::newRow("80 exactly") << QByteArray(80, '7') << QByteArray(80, '7');
    // The dots come on top of the 80 characters, so a cut quote is 83 long. At exactly 80 nothing
    // is cut and no dots appear.
    QTest::newRow("81: cut with ...") << QByteArray(81, '7') << QByteArray(80, '7') + "...";
    QByteArray turkish;
    for (int i = 0; i < 100; ++i) turkish += "\xc5\x9f";  // s-cedilla, two bytes each
    // The 100 characters take 200 bytes, and 80 of them take 160. Counting bytes instead would
    // stop after 40 characters.
    QTest::newRow("two-byte characters: cut between characters")
        << turkish << turkish.left(160) + "...";
    // A lead byte followed by a comma is no valid character, so it alone becomes ? and the comma
    // survives. The bytes 01, 7f and ff give one ? each.
    QTest::newRow("broken UTF-8 and control bytes shown as ?")
        << QByteArray("1,\xc5,3\x01\x7f\xff") << QByteArray("1,?,3???");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

// What a message quotes of a bad line: at most 80 characters of valid text, never
// a cut character or a control byte that could garble the message.
void TestSampleFile::quoted_atMost80Characters() {
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, quote);
    QCOMPARE(QByteArray::fromStdString(magcal::quoted(line.toStdString())), quote);
}

QTEST_APPLESS_MAIN(TestSampleFile)
#include "test_sample_file.moc"
