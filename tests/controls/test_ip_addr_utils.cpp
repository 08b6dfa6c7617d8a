/*
 * Tests the helpers that validate dotted IPv4 strings, convert them to a fixed 12-digit form, pick
 * out octets and fields, and count, strip or check characters. Error cases go through failureOf,
 * which returns the text of the thrown VeltraError, so each data row can state its exact message
 * and use an empty string for "no error". Each data-driven slot reads the columns its matching
 * _data function declares, and runs once per row.
 */
#include <QTest>
#include "ip_addr_utils.h"
#include "veltra_error.h"

namespace {

// The message of the VeltraError f throws; empty when it throws none.
template <class F>
QString failureOf(F &&f)
{
    // Only VeltraError is caught, so any other exception type escapes and fails the test instead
    // of reading as a message.
    try {
        f();
    } catch (const VeltraError &e) {
        return e.text();
    }
    return {};
}

} // namespace

class TestIPAddrUtils : public QObject {
    Q_OBJECT
private slots:
    void checkIPString_data();
    void checkIPString();
    void checkFixedIPLength();
    void fixedForm();
    void getIPOctet_data();
    void getIPOctet();
    void getToken_data();
    void getToken();
    void smallHelpers();
};

void TestIPAddrUtils::checkIPString_data()
{
    QTest::addColumn<QByteArray>("dotted");
    QTest::addColumn<QString>("message");

    for (const char *good : {"1.2.3.4", "0.0.0.0", "255.255.255.255", "192.168.10.249", "10.0.0.200"})
        QTest::newRow(good) << QByteArray(good) << QString();

    const auto bad = [](const char *tag, const char *dotted, const QString &message) {
        QTest::newRow(tag) << QByteArray(dotted) << message;
    };
    // This input has three dots but a ten-character piece, and still gets the length message, so
    // the 16-character total is refused before pieces are looked at.
    bad("too long", "1234567890.1.1.1", "Illegal length for IPString![1234567890.1.1.1(16)]");
    bad("empty", "", "Must include exactly 3 dots! []");
    bad("two dots", "1.2.3", "Must include exactly 3 dots! [1.2.3]");
    // Four dots fail the dot count before the empty fifth piece could matter.
    bad("trailing dot", "1.2.3.4.", "Must include exactly 3 dots! [1.2.3.4.]");
    // Three dots but an empty piece: the piece-length rule covers lengths 0 and 4 alike, as the
    // next two rows show.
    bad("empty piece", "1..2.3", "IPAddress must include 4 pieces of length 1..3. IPAddressString[1..2.3]");
    bad("empty last piece", "1.2.3.", "IPAddress must include 4 pieces of length 1..3. IPAddressString[1.2.3.]");
    bad("long piece", "1.2.3.4444", "IPAddress must include 4 pieces of length 1..3. IPAddressString[1.2.3.4444]");
    bad("leading zero", "010.0.0.1", "Leading zero not allowed. IPAddressString[010.0.0.1]");
    bad("double zero", "1.2.3.00", "Leading zero not allowed. IPAddressString[1.2.3.00]");
    // Spaces count as illegal symbols, so nothing is trimmed before checking.
    bad("leading space", " 1.2.3.4", "IP Address contains illegal symbols. IPAddressString[ 1.2.3.4]");
    bad("trailing space", "1.2.3.4 ", "IP Address contains illegal symbols. IPAddressString[1.2.3.4 ]");
    bad("letters", "a.b.c.d", "IP Address contains illegal symbols. IPAddressString[a.b.c.d]");
    bad("sign", "1.2.3.-1", "IP Address contains illegal symbols. IPAddressString[1.2.3.-1]");
    bad("percent signs", "%1.%2.3.4", "IP Address contains illegal symbols. IPAddressString[%1.%2.3.4]");
    // Messages are compared exactly, including the double space before IPAddressString.
    bad("last above 255", "1.2.3.256", "Triplets must be of range 0..255  IPAddressString[1.2.3.256]");
    bad("first above 255", "256.1.1.1", "Triplets must be of range 0..255  IPAddressString[256.1.1.1]");
    bad("999", "1.999.1.1", "Triplets must be of range 0..255  IPAddressString[1.999.1.1]");
}

void TestIPAddrUtils::checkIPString()
{
    QFETCH(QByteArray, dotted);
    QFETCH(QString, message);
    QCOMPARE(failureOf([&] { CheckIPString(dotted); }), message);
}

void TestIPAddrUtils::checkFixedIPLength()
{
    // An 11-character fixed string is refused; the message quotes the dotted form, then a space
    // and the length.
    QCOMPARE(failureOf([] { CheckFixedIP("01200300400", "12.3.4.0"); }),
             QStringLiteral("Illegal length for IPString![12.3.4.0 (Length:11) ]"));
}

void TestIPAddrUtils::fixedForm()
{
    QCOMPARE(IPStrToFixed("10.0.0.200"), QByteArray("010000000200"));
    QCOMPARE(IPStrToFixed("255.1.22.3"), QByteArray("255001022003"));
}

void TestIPAddrUtils::getIPOctet_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("expected");
    // Octets are numbered from 1; index 0 and index 5 fall outside and yield 0, the same value a
    // real zero octet gives at index 3.
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("1") << 1 << 192;
    QTest::newRow("2") << 2 << 168;
    QTest::newRow("3") << 3 << 0;
    QTest::newRow("4") << 4 << 249;
    QTest::newRow("5") << 5 << 0;
}

void TestIPAddrUtils::getIPOctet()
{
    QFETCH(int, n);
    QFETCH(int, expected);
    QCOMPARE(GetIPOctet("192.168.0.249", quint8(n)), expected);
    // For every index, out-of-range ones included, a malformed address throws the dot-count
    // message, so the whole string is validated first.
    QCOMPARE(failureOf([&] { GetIPOctet("192.168.0.1.", quint8(n)); }),
             QStringLiteral("Must include exactly 3 dots! [192.168.0.1.]"));
}

void TestIPAddrUtils::getToken_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QByteArray>("expected");
    // Fields are numbered from 1 and returned untrimmed; a missing field, an empty one, or an
    // index of zero or less gives an empty array.
    QTest::newRow("middle") << QByteArray("a.b.c") << 2 << QByteArray("b");
    QTest::newRow("beyond") << QByteArray("a.b.c") << 4 << QByteArray();
    QTest::newRow("empty field") << QByteArray("a..c") << 2 << QByteArray();
    QTest::newRow("untrimmed") << QByteArray(" a . b") << 2 << QByteArray(" b");
    QTest::newRow("empty text") << QByteArray() << 1 << QByteArray();
    QTest::newRow("n 0") << QByteArray("abc") << 0 << QByteArray();
    QTest::newRow("n negative") << QByteArray("abc") << -1 << QByteArray();
}

void TestIPAddrUtils::getToken()
{
    QFETCH(QByteArray, text);
    QFETCH(int, n);
    QFETCH(QByteArray, expected);
    QCOMPARE(GetToken(text, n, '.'), expected);
}

void TestIPAddrUtils::smallHelpers()
{
    QCOMPARE(CountChar("1.2.3.4", '.'), 3);
    QCOMPARE(CountChar("", '.'), 0);
    QCOMPARE(RemoveChars("1.2-3.4", ".-"), QByteArray("1234"));
    // An empty array passes, since it has no non-digit byte.
    QVERIFY(IsAllDigits(""));
    QVERIFY(IsAllDigits("0123456789"));
    QVERIFY(!IsAllDigits("12a"));
    QVERIFY(!IsAllDigits(QByteArray::fromHex("31b9")));
}

QTEST_APPLESS_MAIN(TestIPAddrUtils)
#include "test_ip_addr_utils.moc"
