// The reply readers on their own: the places where a short or odd reply
// decides what is shown.
#include "reply_parsing.h"

#include <QtTest>

using namespace ReplyParsing;

// Each test slot below is fed row by row from the _data slot of the same name, so a new case is
// one more newRow with a value for every column, in column order.
class TestReplyParsing : public QObject {
    Q_OBJECT
private slots:
    void unitEntry_data();
    void unitEntry();
    void accessPointMac_data();
    void accessPointMac();
    void versionNumber_data();
    void versionNumber();
    void siteEntry_data();
    void siteEntry();
};

void TestReplyParsing::unitEntry_data()
{
    QTest::addColumn<QByteArray>("heartbeat");
    QTest::addColumn<QByteArray>("entry");
    QTest::newRow("well formed") << QByteArray("0011aabbccdd,*VA45HB\r") << QByteArray("00:11:AA:BB:CC:DD");
    QTest::newRow("exactly 12") << QByteArray("AABBCCDDEEFF") << QByteArray("AA:BB:CC:DD:EE:FF");
    // Colons only where the insert positions fall inside the text or at its end.
    QTest::newRow("seven characters") << QByteArray("*VA45HB") << QByteArray("*V:A4:5H:B");
    // From the rows: "aabbc" has five characters and gets colons after the second and fourth, "ab"
    // gets one at its very end, and "a" is shorter than the first insert position, so it gets
    // none.
    QTest::newRow("five characters") << QByteArray("aabbc") << QByteArray("AA:BB:C");
    QTest::newRow("two characters") << QByteArray("ab") << QByteArray("AB:");
    QTest::newRow("one character") << QByteArray("a") << QByteArray("A");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestReplyParsing::unitEntry()
{
    QFETCH(QByteArray, heartbeat);
    QFETCH(QByteArray, entry);
    // Both checks use the same id, so the entry must stay reversible even for the odd lengths
    // above, such as the trailing colon of "AB:".
    const QByteArray id = unitIdFromHeartbeat(heartbeat);
    QCOMPARE(ReplyParsing::unitEntry(id), entry);
    QCOMPARE(unitIdFromEntry(entry), id); // the selection gives the id back
}

void TestReplyParsing::accessPointMac_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("mac");
    QTest::newRow("12 digits") << QByteArray("001122334455") << QByteArray("00:11:22:33:44:55");
    QTest::newRow("case kept") << QByteArray("0a1B2c3D4e5F") << QByteArray("0a:1B:2c:3D:4e:5F");
    // Only the first five pairs get a colon after them, and anything past ten digits is appended
    // as it stands. Case is left alone here, unlike the unit entry.
    QTest::newRow("longer") << QByteArray("00112233445566") << QByteArray("00:11:22:33:44:5566");
    QTest::newRow("ten digits") << QByteArray("0011223344") << QByteArray("00:11:22:33:44:");
    QTest::newRow("four digits") << QByteArray("0011") << QByteArray("00:11:");
    QTest::newRow("one digit") << QByteArray("0") << QByteArray("0");
}

void TestReplyParsing::accessPointMac()
{
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, mac);
    QCOMPARE(ReplyParsing::accessPointMac(field), mac);
}

void TestReplyParsing::versionNumber_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<quint32>("number");
    QTest::newRow("2.5.0") << QByteArray("2.5.0") << true << quint32(0x20500);
    QTest::newRow("fourth field ignored") << QByteArray("2.5.0.17-beta") << true << quint32(0x20500);
    // The three fields are combined as major<<16 | minor<<8 | patch with no range check, so 256
    // spills into the minor byte: 0x20000 | 0x400 | 0x100 gives 0x20500, the same as 2.5.0.
    QTest::newRow("2.4.256 overlaps") << QByteArray("2.4.256") << true << quint32(0x20500);
    // -1 shifted left by eight sets every higher bit, giving 0xFFFFFF00, which the major field's
    // 0x10000 cannot change.
    QTest::newRow("negative part") << QByteArray("1.-1.0") << true << quint32(0xFFFFFF00);
    // A row without three whole numbers that each fit in 32 bits reads as no version at all.
    QTest::newRow("two fields") << QByteArray("2.5") << false << quint32(0);
    QTest::newRow("empty field") << QByteArray("2..0") << false << quint32(0);
    QTest::newRow("too big for 32 bits") << QByteArray("2.5.99999999999") << false << quint32(0);
    QTest::newRow("empty") << QByteArray() << false << quint32(0);
}

void TestReplyParsing::versionNumber()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, readable);
    QFETCH(quint32, number);
    const auto got = ReplyParsing::versionNumber(text);
    QCOMPARE(got.has_value(), readable);
    // A missing value has nothing to compare, so the number column only matters for rows marked
    // readable.
    if (readable)
        QCOMPARE(*got, number);
}

void TestReplyParsing::siteEntry_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QByteArray>("ssid");
    QTest::newRow("HomeNet") << QByteArray("0011AABBCCDD,*SITESURVEY,HomeNet,11\r") << true << QByteArray("[HomeNet,11]")
                             << QByteArray("HomeNet");
    // The entry is the reply after the keyword and its comma, with the carriage return dropped,
    // put in brackets. The SSID runs from after the bracket to the first comma, so without a comma
    // it keeps the closing bracket.
    QTest::newRow("no comma") << QByteArray("0011AABBCCDD,*SITESURVEY,Solo\r") << true << QByteArray("[Solo]")
                              << QByteArray("Solo]");
    // No site text after the keyword, or a different keyword, gives no entry.
    QTest::newRow("keyword only") << QByteArray("0011AABBCCDD,*SITESURVEY\r") << false << QByteArray() << QByteArray();
    QTest::newRow("no keyword") << QByteArray("0011AABBCCDD,*STATUS,HomeNet,11\r") << false << QByteArray()
                                << QByteArray();
    QTest::newRow("empty") << QByteArray() << false << QByteArray() << QByteArray();
}

void TestReplyParsing::siteEntry()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, added);
    QFETCH(QByteArray, entry);
    QFETCH(QByteArray, ssid);
    const auto got = ReplyParsing::siteEntry(raw);
    QCOMPARE(got.has_value(), added);
    if (added) {
        QCOMPARE(*got, entry);
        QCOMPARE(ssidFromSiteEntry(*got), ssid);
    }
}

QTEST_MAIN(TestReplyParsing)
#include "tst_reply_parsing.moc"
