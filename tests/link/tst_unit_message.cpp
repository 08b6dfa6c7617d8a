// Building commands and reading replies, without any socket.
#include "unit_message.h"
#include <QtTest>

using namespace UnitMessage;

// Every check calls pure UnitMessage functions on byte arrays; no socket or window is involved.
class TestUnitMessage : public QObject {
    Q_OBJECT
private slots:
    void commandBytes_data();
    void commandBytes();
    void classification_data();
    void classification();
    void printable_data();
    void printable();
    void unfilteredLine_data();
    void unfilteredLine();
    void unitIdMatch_data();
    void unitIdMatch();
};

void TestUnitMessage::commandBytes_data()
{
    QTest::addColumn<QByteArray>("unitId");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("datagram");
    // buildCommand joins the unit id and the command and adds a carriage return.
    QTest::newRow("status") << QByteArray("0011AABBCCDD") << QByteArray(",#STATUS")
                            << QByteArray("0011AABBCCDD,#STATUS\r");
    // With no unit id, the datagram starts at the command's comma.
    QTest::newRow("no unit selected") << QByteArray() << QByteArray(",#GETINFO") << QByteArray(",#GETINFO\r");
    QTest::newRow("arguments") << QByteArray("0011AABBCCDD") << QByteArray(",#SETRADIOMODE,BGN")
                               << QByteArray("0011AABBCCDD,#SETRADIOMODE,BGN\r");
}

void TestUnitMessage::commandBytes()
{
    QFETCH(QByteArray, unitId);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, datagram);
    QCOMPARE(buildCommand(unitId, command), datagram);
}

void TestUnitMessage::classification_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("kind");
    QTest::newRow("heartbeat") << QByteArray("0011AABBCCDD,*VA45HB,1") << int(Heartbeat);
    QTest::newRow("status") << QByteArray("0011AABBCCDD,*STATUS,x") << int(Status);
    QTest::newRow("site survey") << QByteArray("0011AABBCCDD,*SITESURVEY,x\r") << int(SiteSurvey);
    QTest::newRow("version") << QByteArray("0011AABBCCDD,*VERSION,2.5.0") << int(Version);
    QTest::newRow("settings") << QByteArray("0011AABBCCDD,*GETSETTINGS,x") << int(Settings);
    QTest::newRow("info") << QByteArray("0011AABBCCDD,*GETINFO,x") << int(Info);
    // Priority does not follow position: VERSION beats STATUS in both orders, GETINFO beats
    // everything, and SITESURVEY beats the heartbeat.
    QTest::newRow("status and version: version wins") << QByteArray("X,*STATUS,*VERSION") << int(Version);
    QTest::newRow("version before status in the text") << QByteArray("X,*VERSION,*STATUS") << int(Version);
    QTest::newRow("info wins over everything") << QByteArray("*GETINFO,*VA45HB,*STATUS,*GETSETTINGS") << int(Info);
    QTest::newRow("heartbeat loses to site survey") << QByteArray("*SITESURVEY *VA45HB") << int(SiteSurvey);
    // Only the upper-case keyword after '*' counts. A '#' command echoed back is None, and so is
    // empty input.
    QTest::newRow("lower case keyword") << QByteArray("0011AABBCCDD,*status,x") << int(None);
    QTest::newRow("own command echoed back") << QByteArray("0011AABBCCDD,#STATUS\r") << int(None);
    QTest::newRow("empty") << QByteArray() << int(None);
    // The explicit length 11 keeps the NUL inside the array, and the search for the keyword goes
    // on past it.
    QTest::newRow("keyword after a NUL") << QByteArray("A\0B*VERSION", 11) << int(Version);
}

void TestUnitMessage::classification()
{
    QFETCH(QByteArray, raw);
    QFETCH(int, kind);
    QCOMPARE(int(classify(raw)), kind);
}

void TestUnitMessage::printable_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("text");
    // printableText turns each byte below 32 into its decimal value in angle brackets. 32 and
    // above stay as they are, and high bytes become the Latin-1 character of the same value.
    QTest::newRow("carriage return at end") << QByteArray("ABC,*STATUS\r") << QStringLiteral("ABC,*STATUS<13>");
    QTest::newRow("line feed and NUL") << QByteArray("a\nb\0c", 5) << QStringLiteral("a<10>b<0>c");
    QTest::newRow("31 and 32") << QByteArray("\x1f ") << QStringLiteral("<31> ");
    QTest::newRow("high bytes stay") << QByteArray("\xe9\xff") << QString(QChar(0xe9)) + QChar(0xff);
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestUnitMessage::printable()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, text);
    QCOMPARE(printableText(raw), text);
    // rawText maps each byte to one character, so the lengths match even for NUL and high bytes.
    QCOMPARE(rawText(raw).size(), raw.size()); // raw text keeps every byte as one character
}

void TestUnitMessage::unfilteredLine_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("line");
    // 256 characters is the longest line kept whole.
    const QByteArray longest(256, 'A');
    QTest::newRow("short: the printable text") << QByteArray("ABC,*STATUS\r") << QStringLiteral("ABC,*STATUS<13>");
    QTest::newRow("256 characters: whole") << longest << QString::fromLatin1(longest);
    // A longer line is cut to 256 characters and followed by the total byte count of the raw
    // datagram, here 257.
    QTest::newRow("257 bytes: cut") << longest + 'B' << QString::fromLatin1(longest) + " ... (257 bytes)";
    // The count in the suffix is of raw bytes, 2048, not of the characters kept.
    QTest::newRow("2048 bytes: cut") << QByteArray(2048, 'x') << QString(256, QLatin1Char('x')) + " ... (2048 bytes)";
    // 254 characters, then "<13>" would end at 258: it is left out whole.
    QTest::newRow("no half control text") << QByteArray(254, 'A') + "\r"
                                          << QString(254, QLatin1Char('A')) + " ... (255 bytes)";
    // 252 characters plus the 4 of "<13>" end exactly at 256, so the line is whole and has no
    // suffix.
    QTest::newRow("control text up to the limit") << QByteArray(252, 'A') + "\r"
                                                  << QString(252, QLatin1Char('A')) + "<13>";
}

void TestUnitMessage::unfilteredLine()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, line);
    QCOMPARE(unfilteredLogLine(raw), line);
}

void TestUnitMessage::unitIdMatch_data()
{
    QTest::addColumn<QByteArray>("selected");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("matches");
    // unitIdMatches ignores case and finds the id anywhere in the datagram. An empty selection
    // matches nothing.
    QTest::newRow("same id") << QByteArray("0011AABBCCDD") << QByteArray("0011AABBCCDD,*STATUS,x") << true;
    QTest::newRow("lower-case reply") << QByteArray("0011AABBCCDD") << QByteArray("0011aabbccdd,*STATUS,x") << true;
    QTest::newRow("id anywhere") << QByteArray("0011AABBCCDD") << QByteArray("junk 0011AABBCCDD") << true;
    QTest::newRow("other unit") << QByteArray("0011AABBCCDD") << QByteArray("0011AABBCCEE,*STATUS,x") << false;
    QTest::newRow("nothing selected") << QByteArray() << QByteArray("0011AABBCCDD,*STATUS,x") << false;
}

void TestUnitMessage::unitIdMatch()
{
    QFETCH(QByteArray, selected);
    QFETCH(QByteArray, raw);
    QFETCH(bool, matches);
    QCOMPARE(unitIdMatches(selected, raw), matches);
}

QTEST_APPLESS_MAIN(TestUnitMessage)
#include "tst_unit_message.moc"
