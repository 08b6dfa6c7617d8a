/*
 * Tests the byte scrambler and its hex transport helpers. ScrambleText and UnscrambleText must
 * keep the length and undo each other under both start keys. StrToHex writes upper-case pairs,
 * while HexToStr and HexPairsToStr read hex back and differ only on a lone trailing digit. A bad
 * digit raises VeltraError with a message that quotes the failing pair after a '$'. Separate
 * checks cover RemoveSpaces and confirm that scrambling leaves its argument alone.
 */
#include <QtTest>

#include "secret_text.h"
#include "veltra_error.h"

class TestSecretText : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void knownVectors_data();
    void knownVectors();
    void hexForms_data();
    void hexForms();
    void badPairs_data();
    void badPairs();
    void removeSpaces();
    void argumentsUnchanged();
};

// Fills n bytes with (i * 37 + 11) masked to 8 bits, so i = 0 gives 11 and i = 7 gives 270 & 255 =
// 14. Because 37 is odd, the first 256 bytes are all different, so every byte value occurs, zero
// and the high bytes included.
static QByteArray patterned(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    return b;
}

void TestSecretText::roundTrip_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<quint16>("key");
    const struct { const char *name; QByteArray text; } texts[] = {
        {"empty", QByteArray()},
        {"1 byte", QByteArray("\0", 1)},
        {"63 bytes", patterned(63)},
        {"109 bytes", patterned(109)},
        {"255 bytes", patterned(255)},
        {"300 bytes", patterned(300)},
    };
    // Each text runs under both start keys, which gives twelve rows.
    for (const auto &t : texts) {
        QTest::addRow("%s unit", t.name) << t.text << UnitStartKey;
        QTest::addRow("%s storage", t.name) << t.text << StorageStartKey;
    }
}

void TestSecretText::roundTrip()
{
    QFETCH(QByteArray, text);
    QFETCH(quint16, key);
    const QByteArray scrambled = ScrambleText(text, key);
    // Scrambling keeps the length, and each byte becomes exactly two hex characters.
    QCOMPARE(scrambled.size(), text.size());
    const QByteArray hex = StrToHex(scrambled);
    QCOMPARE(hex.size(), 2 * text.size());
    for (char c : hex)
        QVERIFY2((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'), hex.constData());
    QCOMPARE(UnscrambleText(HexToStr(hex), key), text);
    // An even-length hex string makes both readers agree, so both must undo the scramble.
    QCOMPARE(UnscrambleText(HexPairsToStr(hex), key), text);
}

// Worked by hand, one byte at a time: out = in XOR high byte of k, then
// k = ((k + out) * 17053 + 30542) mod 65536. For "pgnkafqhkn" and k = 24861
// (0x611D): 'p' 0x70 ^ 0x61 = 0x11, k -> 60548 (0xEC84); 'g' 0x67 ^ 0xEC = 0x8B,
// k -> 46977 (0xB781); 'n' 0x6E ^ 0xB7 = 0xD9; and so on.
void TestSecretText::knownVectors_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<quint16>("key");
    QTest::addColumn<QByteArray>("transport");
    QTest::newRow("pass phrase, unit") << QByteArray("pgnkafqhkn") << UnitStartKey
                                       << QByteArray("118BD9D158C4EDFE3D11");
    QTest::newRow("pass phrase, storage") << QByteArray("pgnkafqhkn") << StorageStartKey
                                          << QByteArray("E5F721F9C0FBDB058D86");
    // 'A' is 0x41, and 0x41 XOR 0x61 (the unit key's high byte from the worked example) gives
    // 0x20.
    QTest::newRow("one byte, unit") << QByteArray("A") << UnitStartKey << QByteArray("20");
    QTest::newRow("one byte, storage") << QByteArray("A") << StorageStartKey << QByteArray("D4");
    // Empty text stays empty in both directions.
    QTest::newRow("empty") << QByteArray() << UnitStartKey << QByteArray();
}

void TestSecretText::knownVectors()
{
    QFETCH(QByteArray, text);
    QFETCH(quint16, key);
    QFETCH(QByteArray, transport);
    QCOMPARE(StrToHex(ScrambleText(text, key)), transport);
    QCOMPARE(UnscrambleText(HexToStr(transport), key), text);
}

void TestSecretText::hexForms_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QByteArray>("viaHexToStr");
    QTest::addColumn<QByteArray>("viaPairs");
    QTest::newRow("even") << QByteArray("616263") << QByteArray("abc") << QByteArray("abc");
    // A lone trailing digit is read by HexToStr as one value (6 becomes 0x06) and dropped by
    // HexPairsToStr.
    QTest::newRow("odd") << QByteArray("6162636") << QByteArray("abc\x06") << QByteArray("abc");
    // A single digit is all tail: HexToStr gives 0x0F, and HexPairsToStr gives nothing.
    QTest::newRow("single digit") << QByteArray("F") << QByteArray("\x0F") << QByteArray();
    // Lower case is accepted on input, although StrToHex writes upper case, as the checks below
    // show.
    QTest::newRow("lower case") << QByteArray("ff0a") << QByteArray("\xFF\x0A") << QByteArray("\xFF\x0A");
    QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray();
}

void TestSecretText::hexForms()
{
    QFETCH(QByteArray, hex);
    QFETCH(QByteArray, viaHexToStr);
    QFETCH(QByteArray, viaPairs);
    QCOMPARE(HexToStr(hex), viaHexToStr);
    QCOMPARE(HexPairsToStr(hex), viaPairs);
    QCOMPARE(StrToHex(QByteArray("abc")), QByteArray("616263"));
    QCOMPARE(StrToHex(QByteArray("\xAB\x0F")), QByteArray("AB0F"));
}

void TestSecretText::badPairs_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<bool>("pairsOnly");
    QTest::addColumn<QString>("message");
    // The message quotes the failing pair after a '$'. In "6G" the whole pair is quoted, while a
    // lone trailing digit is quoted by itself, as with "61x".
    QTest::newRow("letters") << QByteArray("61zz") << false << "'$zz' is not a valid integer value";
    QTest::newRow("letters, pairs") << QByteArray("61zz") << true << "'$zz' is not a valid integer value";
    QTest::newRow("half bad") << QByteArray("6G") << false << "'$6G' is not a valid integer value";
    QTest::newRow("space") << QByteArray(" 1") << true << "'$ 1' is not a valid integer value";
    QTest::newRow("trailing digit") << QByteArray("61x") << false << "'$x' is not a valid integer value";
    // Text typed where hex is expected fails on its first pair, "se".
    QTest::newRow("typed text") << QByteArray("secret") << true << "'$se' is not a valid integer value";
}

void TestSecretText::badPairs()
{
    QFETCH(QByteArray, hex);
    QFETCH(bool, pairsOnly);
    QFETCH(QString, message);
    try {
        // The result is discarded. Only whether a VeltraError is raised matters, and any other
        // exception type is not caught here.
        pairsOnly ? HexPairsToStr(hex) : HexToStr(hex);
        // Reached only when the call above returned normally.
        QFAIL("no error raised");
    } catch (const VeltraError &e) {
        QCOMPARE(e.text(), message);
    }
}

void TestSecretText::removeSpaces()
{
    // Only the space character is removed: a tab stays, and empty input stays empty.
    QCOMPARE(RemoveSpaces(QByteArray(" 10. 0 .0.1 ")), QByteArray("10.0.0.1"));
    QCOMPARE(RemoveSpaces(QByteArray("a\tb")), QByteArray("a\tb"));
    QCOMPARE(RemoveSpaces(QByteArray()), QByteArray());
}

void TestSecretText::argumentsUnchanged()
{
    const QByteArray text("pgnkafqhkn");
    QByteArray copy = text;
    // The results are dropped, because the check is only that neither call changes the array
    // passed in.
    ScrambleText(copy, UnitStartKey);
    UnscrambleText(copy, UnitStartKey);
    QCOMPARE(copy, text);
}

QTEST_GUILESS_MAIN(TestSecretText)
#include "test_secret_text.moc"
