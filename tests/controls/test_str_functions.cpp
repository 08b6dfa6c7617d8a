/*
 * Checks the byte-string helpers from str_functions.h with table-driven QtTest cases. Each *_data
 * slot declares columns and adds named rows; QtTest then runs the matching slot once per row,
 * where QFETCH reads the columns and QCOMPARE checks one call. The rows pin down edge behaviour
 * rather than typical use: 1-based positions and field numbers, zero and negative starts, INT_MAX
 * and INT_MIN arguments, empty inputs and delimiters, and which bytes at the low and high ends are
 * trimmed or filtered. No state is shared between slots or rows.
 */
#include <QTest>
#include <climits>
#include "str_functions.h"

class TestStrFunctions : public QObject {
    Q_OBJECT
private slots:
    void getField_data();
    void getField();
    void trimText_data();
    void trimText();
    void posFrom_data();
    void posFrom();
    void midText_data();
    void midText();
    void filterChars_data();
    void filterChars();
};

void TestStrFunctions::getField_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("delimiter");
    // The column is an int but is passed on as quint8, and every row stays within 0 to 255, so the
    // cast keeps the value.
    QTest::addColumn<int>("n");
    QTest::addColumn<QByteArray>("expected");

    // Fields are numbered from 1, and inner spaces survive: field 2 of "SETSSID,home net,x" is
    // "home net".
    QTest::newRow("reply field 2") << QByteArray("SETSSID,home net,x") << QByteArray(",") << 2 << QByteArray("home net");
    QTest::newRow("reply field 3") << QByteArray("SETSSID,home net,x") << QByteArray(",") << 3 << QByteArray("x");
    QTest::newRow("beyond last") << QByteArray("SETSSID,home net,x") << QByteArray(",") << 4 << QByteArray();
    // Field 0 does not mean the first field; it gives an empty result.
    QTest::newRow("field 0") << QByteArray("SETSSID,home net,x") << QByteArray(",") << 0 << QByteArray();
    // An empty field between adjacent delimiters still counts, so in "a,,b" field 2 is empty and
    // field 3 is "b".
    QTest::newRow("adjacent delimiters") << QByteArray("a,,b") << QByteArray(",") << 2 << QByteArray();
    QTest::newRow("after empty field") << QByteArray("a,,b") << QByteArray(",") << 3 << QByteArray("b");
    QTest::newRow("trailing delimiter") << QByteArray("a,b,") << QByteArray(",") << 3 << QByteArray();
    // Each field is trimmed at both ends: " 10 . 0 .1.2" split on "." gives " 10 ", " 0 ", "1" and
    // "2", so field 1 comes back as "10".
    QTest::newRow("dots trimmed 1") << QByteArray(" 10 . 0 .1.2") << QByteArray(".") << 1 << QByteArray("10");
    QTest::newRow("dots trimmed 2") << QByteArray(" 10 . 0 .1.2") << QByteArray(".") << 2 << QByteArray("0");
    QTest::newRow("dots last") << QByteArray(" 10 . 0 .1.2") << QByteArray(".") << 4 << QByteArray("2");
    QTest::newRow("no delimiter 1") << QByteArray("abc") << QByteArray(",") << 1 << QByteArray("abc");
    QTest::newRow("no delimiter 2") << QByteArray("abc") << QByteArray(",") << 2 << QByteArray();
    QTest::newRow("empty text") << QByteArray() << QByteArray(",") << 1 << QByteArray();
    QTest::newRow("empty text 255") << QByteArray() << QByteArray(",") << 255 << QByteArray();
    QTest::newRow("field 255") << QByteArray("a,b") << QByteArray(",") << 255 << QByteArray();
    // Low control bytes around a field are trimmed in the same way as spaces.
    QTest::newRow("control bytes trimmed") << QByteArray::fromHex("612c0920011f62201f2c63") << QByteArray(",") << 2
                                           << QByteArray("b");
    // Bytes from the upper half are not treated as whitespace and stay at both ends of the field.
    QTest::newRow("high bytes kept") << QByteArray::fromHex("2cc861c8") << QByteArray(",") << 2
                                     << QByteArray::fromHex("c861c8");
    // With an empty delimiter the whole text is field 1, and no field 2 exists.
    QTest::newRow("empty delimiter 1") << QByteArray("a,b") << QByteArray() << 1 << QByteArray("a,b");
    QTest::newRow("empty delimiter 2") << QByteArray("a,b") << QByteArray() << 2 << QByteArray();
    // "a::b" split on "::" gives ":b" as field 2, so after a match the next field begins only one
    // byte later and the rest of a longer delimiter ends up in that field.
    QTest::newRow("long delimiter keeps its tail") << QByteArray("a::b") << QByteArray("::") << 2 << QByteArray(":b");
}

void TestStrFunctions::getField()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, delimiter);
    QFETCH(int, n);
    QFETCH(QByteArray, expected);
    QCOMPARE(GetField(text, delimiter, quint8(n)), expected);
}

void TestStrFunctions::trimText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // A text made only of low bytes trims to empty rather than keeping one byte.
    QTest::newRow("all low") << QByteArray::fromHex("0001201f") << QByteArray();
    // Only the ends are trimmed; the inner space stays.
    QTest::newRow("inner kept") << QByteArray::fromHex("00612062200d0a") << QByteArray("a b");
    QTest::newRow("high kept") << QByteArray::fromHex("ff20") << QByteArray::fromHex("ff");
}

void TestStrFunctions::trimText()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(TrimText(text), expected);
}

void TestStrFunctions::posFrom_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("keyword");
    QTest::addColumn<int>("expected");

    // Positions are 1-based, and 0 means not found: in "*SETBRIDGED", searching from 1, the
    // keyword starts at 2.
    QTest::newRow("settings keyword") << 1 << QByteArray("*SETBRIDGED") << QByteArray("SETBRIDGED") << 2;
    // The result counts from start, not from the text's beginning: start 3 in "ABCABC" looks at
    // "CABC" and finds "A" at its second byte, so the result is 2 and not 4.
    QTest::newRow("counted from start") << 3 << QByteArray("ABCABC") << QByteArray("A") << 2;
    QTest::newRow("case-sensitive") << 1 << QByteArray("abc") << QByteArray("B") << 0;
    // A start of 0 or below behaves like 1.
    QTest::newRow("start 0 counts as 1") << 0 << QByteArray("abc") << QByteArray("a") << 1;
    QTest::newRow("negative start") << -5 << QByteArray("abc") << QByteArray("c") << 3;
    QTest::newRow("start at last") << 3 << QByteArray("abc") << QByteArray("c") << 1;
    // A start past the last byte gives 0, and INT_MAX does the same without overflowing.
    QTest::newRow("start beyond end") << 4 << QByteArray("abc") << QByteArray("c") << 0;
    QTest::newRow("start huge") << INT_MAX << QByteArray("abc") << QByteArray("a") << 0;
    // An empty keyword never matches.
    QTest::newRow("empty keyword") << 1 << QByteArray("abc") << QByteArray() << 0;
    QTest::newRow("empty text") << 1 << QByteArray() << QByteArray("a") << 0;
    // A match may not run past the end of the text.
    QTest::newRow("keyword longer than rest") << 2 << QByteArray("abc") << QByteArray("bcd") << 0;
}

void TestStrFunctions::posFrom()
{
    QFETCH(int, start);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, keyword);
    QFETCH(int, expected);
    QCOMPARE(PosFrom(start, text, keyword), expected);
}

void TestStrFunctions::midText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("expected");

    // Start is 1-based: from byte 3 of "abcdef", 2 bytes give "cd".
    QTest::newRow("middle") << QByteArray("abcdef") << 3 << 2 << QByteArray("cd");
    QTest::newRow("start beyond end") << QByteArray("abc") << 5 << 2 << QByteArray();
    QTest::newRow("start just beyond") << QByteArray("abc") << 4 << 1 << QByteArray();
    // The count is cut back at the end of the text.
    QTest::newRow("count past end") << QByteArray("abc") << 2 << 100 << QByteArray("bc");
    QTest::newRow("count 0") << QByteArray("abc") << 2 << 0 << QByteArray();
    QTest::newRow("negative count") << QByteArray("abc") << 2 << -1 << QByteArray();
    // A start below 1 moves to 1 but uses up the count on the way: start 0 with count 2 leaves 1
    // byte ("a"), start -1 with count 5 leaves 3 ("abc"), and start -1 with count 2 leaves
    // nothing.
    QTest::newRow("start 0 shortens") << QByteArray("abc") << 0 << 2 << QByteArray("a");
    QTest::newRow("negative start shortens") << QByteArray("abc") << -1 << 5 << QByteArray("abc");
    QTest::newRow("negative start eats count") << QByteArray("abc") << -1 << 2 << QByteArray();
    // INT_MIN as the start uses up even INT_MAX as the count, giving an empty result without
    // overflow.
    QTest::newRow("extreme start") << QByteArray("abc") << INT_MIN << INT_MAX << QByteArray();
    QTest::newRow("extreme count") << QByteArray("abc") << 1 << INT_MAX << QByteArray("abc");
    QTest::newRow("empty text") << QByteArray() << 1 << 1 << QByteArray();
}

void TestStrFunctions::midText()
{
    QFETCH(QByteArray, text);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(QByteArray, expected);
    QCOMPARE(MidText(text, start, count), expected);
}

void TestStrFunctions::filterChars_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("dropLow");
    QTest::addColumn<bool>("dropHigh");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray sample = QByteArray::fromHex("612062c8"); // "a b" and byte 200
    // With dropLow set, the space is dropped along with the control bytes, so "a b" becomes "ab".
    QTest::newRow("both") << sample << true << true << QByteArray("ab");
    QTest::newRow("neither") << sample << false << false << sample;
    QTest::newRow("low only") << sample << true << false << QByteArray::fromHex("6162c8");
    QTest::newRow("high only") << sample << false << true << QByteArray("a b");
    // Bytes are placed on both sides of each cut-off, so shifting either comparison by one changes
    // the result.
    QTest::newRow("bounds") << QByteArray::fromHex("001f20217f80ff") << true << true << QByteArray::fromHex("217f");
    QTest::newRow("empty") << QByteArray() << true << true << QByteArray();
}

void TestStrFunctions::filterChars()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, dropLow);
    QFETCH(bool, dropHigh);
    QFETCH(QByteArray, expected);
    QCOMPARE(FilterChars(text, dropLow, dropHigh), expected);
}

// No QApplication is built, because only plain functions are called.
QTEST_APPLESS_MAIN(TestStrFunctions)
#include "test_str_functions.moc"
