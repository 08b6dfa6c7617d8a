// Decoding and formatting of captured packets, from crafted bytes to log lines.
#include "find_list.h"
#include "packet_builder.h"
#include "packet_decode.h"
#include "packet_line.h"
#include "packet_text.h"
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Qt Test suite that feeds crafted IPv4 datagrams and Ethernet frames through decodeDatagram and
// decodeFrame, then checks the log lines, destination texts and lengths that result. It also
// covers the helpers those lines are built from: address and name texts, service names with an
// optional ports.txt, byte-size and thousands texts, time texts and the header row, plus the
// sorted TFindList. Each *_data slot fills rows that Qt Test hands, one at a time, to the slot of
// the same name. Two pieces of state are shared. The default locale and the current folder are set
// once in initTestCase. Service names are cached until resetServiceNames, which cleanup calls
// after each test, so a folder change must be followed by a reset before the names are read.
const TMacAddr kMacA{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
const TMacAddr kMacB{0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
const TIpAddr kPc = pb::ip(169, 254, 10, 1);
const TIpAddr kBroadcast = pb::ip(255, 255, 255, 255);
// The integer part counts days and only the fraction gives the time: 0.5 × 86400 s = 43200 s =
// 12:00:00.
const double kNoon = 45000.5; // 12:00:00.000

// Bytes cycle A to Z, so for n = 28 the result is A…Z then AB; any shorter result is a prefix of a
// longer one, which lets the cut rows expect bytesUpTo(96) out of bytesUpTo(200).
QByteArray bytesUpTo(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += char('A' + i % 26);
    return b;
}

// Bytes 0 to 255 in order.
QByteArray everyByte()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b += char(i);
    return b;
}

// The log line, as the window's monitor and veltra decode write it, of a
// UDP datagram carrying "x" from the PC to everyone at noon.
QString udpLine(int source, int dest)
{
    // The timestamp is overwritten after decoding so that the time column is always 12:00:00:000;
    // Latin-1 maps each byte to one character, so high bytes survive into the QString.
    TPacketInfo p = decodeDatagram(pb::bytes(pb::ipv4(kPc, kBroadcast, 17, pb::udp(source, dest, "x"))), false);
    p.timestamp = kNoon;
    std::string line;
    appendPacketLine(line, p, false);
    return QString::fromLatin1(line.data(), qsizetype(line.size()));
}

// Changes the current folder for one test and restores it.
struct CurrentDir {
    // Member initializers run before the constructor body, so the folder is saved before it is
    // changed; the destructor still restores it when a QVERIFY returns early from the test.
    QString saved = QDir::currentPath();
    explicit CurrentDir(const QString &path) { QDir::setCurrent(path); }
    ~CurrentDir() { QDir::setCurrent(saved); }
};
} // namespace

// Qt Test runs the private slots in declaration order, with initTestCase once at the start and
// cleanup after each test function.
class TestMonitorDecode : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup() { resetServiceNames(); }
    void packetLines_data();
    void packetLines();
    void decodeNeverLeavesCapture_data();
    void decodeNeverLeavesCapture();
    void ignoreDataKeepsLengths();
    void textToIp_data();
    void textToIp();
    void addressTexts();
    void serviceColumn_data();
    void serviceColumn();
    void portsFileReadOnce();
    void portsFileLines_data();
    void portsFileLines();
    void tcpFlags_data();
    void tcpFlags();
    void shortByteSize_data();
    void shortByteSize();
    void thousandsAndDecimalPointFollowLocale();
    void timeText_data();
    void timeText();
    void logHeaderMatchesColumns();
    void findList();

private:
    // The folder lives as long as the test object, so it stays the current folder for the whole
    // run; it never holds a ports.txt, so only built-in service names apply outside the tests that
    // switch folders.
    QTemporaryDir m_emptyDir;
};

void TestMonitorDecode::initTestCase()
{
    // Fixes the separators that ThousandsText and ShortByteSize expect: comma for thousands and
    // dot for decimals.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Service names come from "ports.txt" in the current folder: run in an
    // empty one so that the expected lines hold wherever the suite starts.
    QVERIFY(m_emptyDir.isValid());
    QDir::setCurrent(m_emptyDir.path());
    // Discards any names already read from the folder the suite was started in.
    resetServiceNames();
}

// kind "ip": a bare IPv4 datagram as raw sockets deliver it; "frame": an
// Ethernet frame with its wire length, as the packet driver delivers it.
void TestMonitorDecode::packetLines_data()
{
    // Layout seen in the expected lines: a time column, then protocol padded to 5, then captured
    // length right-aligned in 4. Source and destination are each padded to 20 and separated by " >
    // ". The service is padded to 12, then come a blank, the data length right-aligned in 4, and
    // the data. Wider values push the following columns right.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("wireLength");
    QTest::addColumn<bool>("fullData");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("destination");

    const QByteArray command = "00112233AABB,#VERSION\r";
    // For "ip" rows the captured length is the datagram plus 14 for the Ethernet header the socket
    // leaves out: 20 + 8 + 22 = 50, shown as 64. The trailing \r is written as a blank.
    QTest::newRow("udp broadcast command")
        << "ip" << pb::ipv4(kPc, kBroadcast, 17, pb::udp(50000, 50000, command)) << 0 << false
        << "12:00:00:000 UDP    64  169.254.10.1:50000   > 255.255.255.255:50000 <50000>        22 [00112233AABB,#VERSION ]"
        << "255.255.255.255:50000";
    // A short frame padded to the Ethernet minimum: the socket hands over the
    // padding too, but the datagram is the 33 bytes its header gives.
    QTest::newRow("padded short datagram")
        << "ip" << pb::ipv4(kPc, kBroadcast, 17, pb::udp(50000, 50000, "hello")) + QByteArray(13, '\0') << 0 << false
        << "12:00:00:000 UDP    47  169.254.10.1:50000   > 255.255.255.255:50000 <50000>         5 [hello]"
        << "255.255.255.255:50000";
    // The 8-byte ICMP header counts as data (8 + 4 = 12), ports are 0 and the service column holds
    // the ICMP type name.
    QTest::newRow("icmp echo")
        << "ip" << pb::ipv4(pb::ip(192, 168, 1, 10), pb::ip(192, 168, 1, 1), 1, pb::icmp(8, "abcd")) << 0 << false
        << "12:00:00:000 ICMP   46  192.168.1.10:0       > 192.168.1.1:0        echo           12 [        abcd]"
        << "192.168.1.1:0";
    // With no payload, the TCP flags take the place of the bracketed data; 20 + 20 + 14 = 54.
    QTest::newRow("tcp syn without payload")
        << "ip" << pb::ipv4(pb::ip(10, 0, 0, 2), pb::ip(10, 0, 0, 1), 6, pb::tcp(1025, 80, 0x02, {})) << 0 << false
        << "12:00:00:000 TCP    54  10.0.0.2:1025        > 10.0.0.1:80          http            0 SYN"
        << "10.0.0.1:80";
    QTest::newRow("tcp syn ack without payload")
        << "ip" << pb::ipv4(pb::ip(10, 0, 0, 1), pb::ip(10, 0, 0, 2), 6, pb::tcp(80, 1025, 0x12, {})) << 0 << false
        << "12:00:00:000 TCP    54  10.0.0.1:80          > 10.0.0.2:1025        http            0 SYN ACK"
        << "10.0.0.2:1025";
    QTest::newRow("tcp with payload")
        << "ip" << pb::ipv4(pb::ip(10, 0, 0, 2), pb::ip(10, 0, 0, 1), 6, pb::tcp(40000, 443, 0x18, "GET /")) << 0 << false
        << "12:00:00:000 TCP    59  10.0.0.2:40000       > 10.0.0.1:443         https           5 [GET /]"
        << "10.0.0.1:443";
    // Data offset 8 makes a 32-byte TCP header, so the 12 option bytes are skipped and only "ls"
    // is data: 14 + 20 + 32 + 2 = 68.
    QTest::newRow("tcp with options")
        << "ip" << pb::ipv4(pb::ip(10, 0, 0, 2), pb::ip(10, 0, 0, 1), 6, pb::tcp(2000, 22, 0x18, QByteArray(12, '\x01') + "ls", 8)) << 0 << false
        << "12:00:00:000 TCP    68  10.0.0.2:2000        > 10.0.0.1:22          ssh             2 [ls]"
        << "10.0.0.1:22";
    QTest::newRow("udp without payload")
        << "ip" << pb::ipv4(kPc, pb::ip(169, 254, 10, 2), 17, pb::udp(1000, 40000, {})) << 0 << false
        << "12:00:00:000 UDP    42  169.254.10.1:1000    > 169.254.10.2:40000   <1000>          0 "
        << "169.254.10.2:40000";
    // Protocol 2 is named IGMP while protocol 47 has no name and is written as its number; both
    // carry no ports, so the service is "loopback".
    QTest::newRow("igmp")
        << "ip" << pb::ipv4(kPc, pb::ip(224, 0, 0, 22), 2, QByteArray(8, '\x22')) << 0 << false
        << "12:00:00:000 IGMP   42  169.254.10.1:0       > 224.0.0.22:0         loopback        0 "
        << "224.0.0.22:0";
    QTest::newRow("unknown ip protocol")
        << "ip" << pb::ipv4(kPc, pb::ip(10, 1, 2, 3), 47, QByteArray(4, '\0')) << 0 << false
        << "12:00:00:000 47     38  169.254.10.1:0       > 10.1.2.3:0           loopback        0 "
        << "10.1.2.3:0";
    // Bytes below 32 show as blanks while 127 and above are kept, as the next row and the
    // every-byte row also show.
    QTest::newRow("control bytes in data")
        << "ip" << pb::ipv4(kPc, kBroadcast, 17, pb::udp(2000, 50000, "abc\r\n")) << 0 << false
        << "12:00:00:000 UDP    47  169.254.10.1:2000    > 255.255.255.255:50000 <50000>         5 [abc  ]"
        << "255.255.255.255:50000";
    QTest::newRow("high bytes kept")
        << "ip" << pb::ipv4(kPc, kBroadcast, 17, pb::udp(2000, 50000, "\xe9\x7f\x1f")) << 0 << false
        << QString::fromLatin1("12:00:00:000 UDP    45  169.254.10.1:2000    > 255.255.255.255:50000 <50000>         3 [\xe9\x7f ]")
        << "255.255.255.255:50000";
    // Without fullData only the first 96 payload bytes are written, but the data length stays 200.
    QTest::newRow("200-byte payload cut")
        << "ip" << pb::ipv4(kPc, kBroadcast, 17, pb::udp(50000, 50000, bytesUpTo(200))) << 0 << false
        << "12:00:00:000 UDP   242  169.254.10.1:50000   > 255.255.255.255:50000 <50000>       200 [" + QString::fromLatin1(bytesUpTo(96)) + "]"
        << "255.255.255.255:50000";
    QTest::newRow("200-byte payload full")
        << "ip" << pb::ipv4(kPc, kBroadcast, 17, pb::udp(50000, 50000, bytesUpTo(200))) << 0 << true
        << "12:00:00:000 UDP   242  169.254.10.1:50000   > 255.255.255.255:50000 <50000>       200 [" + QString::fromLatin1(bytesUpTo(200)) + "]"
        << "255.255.255.255:50000";
    // For frames the captured-length column shows the wire length (70000), and the data length
    // comes from the IP total length: 65535 − 28 = 65507.
    QTest::newRow("five-digit lengths")
        << "frame" << pb::ether(kMacB, kMacA, 0x0800, pb::ipv4(kPc, kBroadcast, 17, pb::udp(50000, 50000, "ABCDEFGHIJ"), 5, 65535))
        << 70000 << false
        << "12:00:00:000 UDP  70000  169.254.10.1:50000   > 255.255.255.255:50000 <50000>      65507 [ABCDEFGHIJ]"
        << "255.255.255.255:50000";
    QTest::newRow("every byte value, full")
        << "ip" << pb::ipv4(kPc, kBroadcast, 17, pb::udp(50000, 50000, everyByte())) << 0 << true
        << "12:00:00:000 UDP   298  169.254.10.1:50000   > 255.255.255.255:50000 <50000>       256 ["
               + QString(32, QLatin1Char(' ')) + QString::fromLatin1(everyByte().mid(32)) + "]"
        << "255.255.255.255:50000";
    // Frames that are not IPv4 show MAC addresses, an empty service and an empty destination; the
    // data is everything after the 14-byte Ethernet header, 42 − 14 = 28.
    QTest::newRow("arp frame")
        << "frame" << pb::arpRequest(kMacA, pb::ip(169, 254, 10, 1), pb::ip(169, 254, 10, 2)) << 42 << false
        << QString::fromLatin1("12:00:00:000 ARP    42  00-1a-2b-3c-4d-5e    > ff-ff-ff-ff-ff-ff    ")
               + "               28 [" + QString(10, ' ') + "+<M^" + QString::fromLatin1("\xa9\xfe") + QString(8, ' ')
               + QString::fromLatin1("\xa9\xfe") + "  ]"
        << "";
    QTest::newRow("unknown ether type")
        << "frame" << pb::ether(kMacB, kMacA, 0x88CC, "LLDP") << 18 << false
        << "12:00:00:000 88CC   18  00-1a-2b-3c-4d-5e    > ff-ff-ff-ff-ff-ff                    4 [LLDP]"
        << "";
    // Of the 68 captured bytes, 14 + 20 + 8 = 42 are headers, so 26 payload bytes show. The
    // lengths still come from the wire (1042) and the UDP header (1000).
    QTest::newRow("ip frame cut by snap length")
        << "frame" << pb::ether(kMacB, kMacA, 0x0800, pb::ipv4(kPc, kBroadcast, 17, pb::udp(50000, 50000, bytesUpTo(1000)))).left(68)
        << 1042 << false
        << "12:00:00:000 UDP  1042  169.254.10.1:50000   > 255.255.255.255:50000 <50000>      1000 [" + QString::fromLatin1(bytesUpTo(26)) + "]"
        << "255.255.255.255:50000";
    // The header claims 1000 bytes but only 28 are captured: the data length is taken from the
    // claim (1000 − 28 = 972), the shown bytes are empty and the captured length is 28 + 14.
    QTest::newRow("total length beyond capture")
        << "ip" << pb::ipv4(kPc, kBroadcast, 17, pb::udp(50000, 50000, {}), 5, 1000) << 0 << false
        << "12:00:00:000 UDP    42  169.254.10.1:50000   > 255.255.255.255:50000 <50000>       972 []"
        << "255.255.255.255:50000";
    // A total of 10 is below the 28 bytes of headers, so the data length is 0 and the captured
    // size (31 + 14 = 45) is used.
    QTest::newRow("total length below header lengths")
        << "ip" << pb::ipv4(kPc, kBroadcast, 17, pb::udp(50000, 50000, "xyz"), 5, 10) << 0 << false
        << "12:00:00:000 UDP    45  169.254.10.1:50000   > 255.255.255.255:50000 <50000>         0 "
        << "255.255.255.255:50000";
    // 0x4f keeps version 4 but sets the header length to 15 words (60 bytes), more than the 31
    // captured, so the ports are left at 0.
    QTest::newRow("header length beyond capture")
        << "ip" << pb::ipv4(kPc, kBroadcast, 17, pb::udp(50000, 50000, "xyz")).replace(0, 1, "\x4f") << 0 << false
        << "12:00:00:000 UDP    45  169.254.10.1:0       > 255.255.255.255:0    loopback        0 "
        << "255.255.255.255:0";
    QTest::newRow("tcp header length beyond capture")
        << "ip" << pb::ipv4(kPc, kBroadcast, 6, pb::tcp(5900, 40000, 0x10, "ab", 15), 5, 60) << 0 << false
        << "12:00:00:000 TCP    56  169.254.10.1:5900    > 255.255.255.255:40000 vnc             0 ACK"
        << "255.255.255.255:40000";
    // Only 14 bytes survive, so the protocol byte (offset 9) and the first two source bytes
    // (offsets 12–13) are read, and the rest of the addresses stay zero.
    QTest::newRow("truncated ip header")
        << "ip" << pb::ipv4(kPc, kBroadcast, 17, {}).left(14) << 0 << false
        << "12:00:00:000 UDP    28  169.254.0.0:0        > 0.0.0.0:0            loopback        0 "
        << "0.0.0.0:0";
    QTest::newRow("empty datagram")
        << "ip" << QByteArray() << 0 << false
        << "12:00:00:000 IP     14  0.0.0.0:0            > 0.0.0.0:0            loopback        0 "
        << "0.0.0.0:0";
    // The first 6 bytes are the destination MAC, so 3 bytes give 01-02-03-00-00-00 and an ether
    // type of 0000.
    QTest::newRow("runt frame")
        << "frame" << QByteArray("\x01\x02\x03", 3) << 3 << false
        << "12:00:00:000 0000    3  00-00-00-00-00-00    > 01-02-03-00-00-00                    0 []"
        << "";
}

void TestMonitorDecode::packetLines()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(int, wireLength);
    QFETCH(bool, fullData);
    QFETCH(QString, line);
    QFETCH(QString, destination);

    // Each row chooses the decoder; the wire length is used only for frames.
    TPacketInfo p = kind == "ip" ? decodeDatagram(pb::bytes(bytes), false)
                                 : decodeFrame(pb::bytes(bytes), wireLength, false);
    p.timestamp = kNoon;
    const TPacketLine out = FormatPacketLine(p, fullData);
    QCOMPARE(out.line, line);
    QCOMPARE(out.destination, destination);
}

// Every kept payload byte lies inside the capture, whatever the headers claim.
void TestMonitorDecode::decodeNeverLeavesCapture_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("dataLength");
    QTest::addColumn<QByteArray>("data");

    // 20 + 20 + 8 + 7 would be wrong: the datagram is 20 + 8 + 7 = 35 bytes, so left(31) keeps 3
    // payload bytes and left(24) ends inside the UDP header. The data length of 7 still comes from
    // the headers.
    const QByteArray full = pb::ipv4(kPc, kBroadcast, 17, pb::udp(1, 2, "payload"));
    QTest::newRow("whole") << full << 7 << QByteArray("payload");
    QTest::newRow("cut in payload") << full.left(31) << 7 << QByteArray("pay");
    QTest::newRow("cut in udp header") << full.left(24) << 7 << QByteArray();
    // A total length of 65535 is capped, so the data length becomes kRawReceiveLimit − 28.
    QTest::newRow("total 65535") << pb::ipv4(kPc, kBroadcast, 17, pb::udp(1, 2, "p"), 5, 65535)
                                 << kRawReceiveLimit - 28 << QByteArray("p");
    // left(21) keeps one ICMP byte (type 0), while the length 30 − 20 = 10 comes from the IP
    // header.
    QTest::newRow("icmp cut") << pb::ipv4(kPc, kPc, 1, pb::icmp(0, "zz")).left(21) << 10 << QByteArray("\0", 1);
}

void TestMonitorDecode::decodeNeverLeavesCapture()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, dataLength);
    QFETCH(QByteArray, data);
    // A copy the exact size of the capture, so any read past it would be
    // outside the allocation (and caught under the address sanitizer).
    const QByteArray exact(bytes.constData(), bytes.size());
    const TPacketInfo p = decodeDatagram(pb::bytes(exact), false);
    QCOMPARE(p.dataLength, dataLength);
    QCOMPARE(p.data, data);
}

// With ignoreData set, no IPv4 payload bytes are kept, but the length and ports are still decoded.
void TestMonitorDecode::ignoreDataKeepsLengths()
{
    const QByteArray d = pb::ipv4(kPc, kBroadcast, 17, pb::udp(50000, 50000, "hello"));
    const TPacketInfo p = decodeDatagram(pb::bytes(d), true);
    QCOMPARE(p.dataLength, 5);
    QVERIFY(p.data.isEmpty());
    QCOMPARE(p.portDest, 50000);

    // Frames other than IPv4 keep their bytes whatever the option says.
    const QByteArray arp = pb::arpRequest(kMacA, kPc, pb::ip(169, 254, 10, 2));
    // ARP keeps its 28 bytes after the Ethernet header even with ignoreData set; kMacB is the
    // broadcast destination.
    const TPacketInfo a = decodeFrame(pb::bytes(arp), 42, true);
    QCOMPARE(a.etherType, std::uint16_t(0x0806));
    QCOMPARE(a.dataLength, 28);
    QCOMPARE(a.data, arp.mid(14));
    QCOMPARE(a.etherSource, kMacA);
    QCOMPARE(a.etherDest, kMacB);
}

void TestMonitorDecode::textToIp_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("address");

    QTest::newRow("plain") << "1.2.3.4" << true << "1.2.3.4";
    QTest::newRow("three parts") << "1.2.3" << false << "0.0.0.0";
    QTest::newRow("trailing dot") << "1.2.3." << false << "0.0.0.0";
    QTest::newRow("three parts, long") << "100.200.30" << false << "0.0.0.0";
    QTest::newRow("trailing dot, long") << "100.200.30." << false << "0.0.0.0";
    QTest::newRow("leading zero part") << "0.1.2.3" << false << "0.0.0.0";
    QTest::newRow("all zero") << "0.0.0.0" << true << "0.0.0.0";
    QTest::newRow("part above 255") << "256.1.1.1" << false << "0.0.0.0";
    QTest::newRow("huge part") << "1.99999999999999999999.1.1" << false << "0.0.0.0";
    QTest::newRow("junk after digits") << "192.168.1.1x" << true << "192.168.1.1";
    QTest::newRow("empty parts") << "1..2.3.4" << true << "1.0.2.3";
    QTest::newRow("empty") << "" << false << "0.0.0.0";
    QTest::newRow("letters") << "abc.def" << false << "0.0.0.0";
    QTest::newRow("mask") << "255.255.255.0" << true << "255.255.255.0";
    QTest::newRow("broadcast") << "255.255.255.255" << true << "255.255.255.255";
    QTest::newRow("leading blank") << " 1.2.3.4" << false << "0.0.0.0";
}

void TestMonitorDecode::textToIp()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, address);
    TIpAddr ip{9, 9, 9, 9};
    QCOMPARE(TextToIp(text, ip), ok);
    QCOMPARE(IpToText(ip), address);
}

void TestMonitorDecode::addressTexts()
{
    // Unnamed ether types come out as four uppercase hex digits, unnamed IP protocols in decimal
    // and unnamed ICMP types as "UNKNOWN".
    QCOMPARE(MacToText(kMacA), QStringLiteral("00-1a-2b-3c-4d-5e"));
    QCOMPARE(EtherTypeName(0x0806), QStringLiteral("ARP"));
    QCOMPARE(EtherTypeName(0x900D), QStringLiteral("LOOP"));
    QCOMPARE(EtherTypeName(0x88CC), QStringLiteral("88CC"));
    QCOMPARE(EtherTypeName(0x0001), QStringLiteral("0001"));
    QCOMPARE(IpProtocolName(128), QStringLiteral("ISO-IP"));
    QCOMPARE(IpProtocolName(89), QStringLiteral("89"));
    QCOMPARE(IcmpTypeName(3), QStringLiteral("DEST-UNREA"));
    QCOMPARE(IcmpTypeName(16), QStringLiteral("INFO_REPLY"));
    QCOMPARE(IcmpTypeName(9), QStringLiteral("UNKNOWN"));
}

// The service column as the log line writer fills it, for a UDP datagram
// between the two ports; with portsFile, "ports.txt" of the current folder
// names 50000 UnitLink, 80 web and 1000 mysvc.
void TestMonitorDecode::serviceColumn_data()
{
    QTest::addColumn<bool>("portsFile");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("dest");
    QTest::addColumn<QString>("service");
    // Without a file these rules apply. 50000 shows as <50000>. A source below 1024 shows as
    // <source> and otherwise the destination is shown (1023 versus 1024). Both ports 0 give
    // "loopback", and 5900 → 7 gives "echo".
    QTest::newRow("unit port") << false << 50000 << 50000 << "<50000>";
    QTest::newRow("dns") << false << 1025 << 53 << "dns";
    QTest::newRow("http reply") << false << 80 << 1025 << "http";
    QTest::newRow("zero") << false << 0 << 0 << "loopback";
    QTest::newRow("low source") << false << 1000 << 40000 << "<1000>";
    QTest::newRow("highest low source") << false << 1023 << 40000 << "<1023>";
    QTest::newRow("source 1024 is high") << false << 1024 << 40000 << "<40000>";
    QTest::newRow("high source") << false << 2000 << 40000 << "<40000>";
    QTest::newRow("table order wins") << false << 5900 << 7 << "echo";
    // File names are lowercased and override built-ins (UnitLink for 50000); a named destination
    // is chosen before a named source, and built-in names still apply to ports the file leaves
    // out.
    QTest::newRow("file: unit port") << true << 50000 << 50000 << "unitlink";
    QTest::newRow("file: destination named") << true << 1025 << 80 << "web";
    QTest::newRow("file: destination before source") << true << 1000 << 80 << "web";
    QTest::newRow("file: destination before source, reversed") << true << 80 << 1000 << "mysvc";
    QTest::newRow("file: only the source named") << true << 1000 << 4444 << "mysvc";
    QTest::newRow("file: built-in still there") << true << 1025 << 53 << "dns";
    QTest::newRow("file: neither named") << true << 40000 << 1025 << "<1025>";
    // A 30-character name is not cut; it widens the column instead.
    QTest::newRow("file: name wider than the column") << true << 40000 << 6000 << "extraordinarilylongservicename";
}

void TestMonitorDecode::serviceColumn()
{
    QFETCH(bool, portsFile);
    QFETCH(int, source);
    QFETCH(int, dest);
    QFETCH(QString, service);
    // Created even without a file, so the run happens in a folder with no ports.txt; it is
    // declared before cd, so the folder is restored before the directory is removed.
    QTemporaryDir dir;
    if (portsFile) {
        // The QFile closes when the if block ends, so the text is on disk before the names are
        // read.
        QFile f(dir.filePath(QStringLiteral("ports.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Mixes CRLF and LF endings and a comment line, all of which the reader must accept.
        f.write("# local names\r\nUnitLink 50000/udp\r\nweb   80/tcp\nmysvc 1000/tcp\n"
                "ExtraordinarilyLongServiceName 6000/udp\n");
    }
    CurrentDir cd(dir.path());
    // Without this reset the names cached from the previous folder would still be used.
    resetServiceNames();
    // Columns are separated by blanks, and no service name holds one.
    const QString line = udpLine(source, dest);
    // Skipping empty sections, the fields are time 0, protocol 1, length 2, source 3, ">" 4,
    // destination 5 and service 6.
    QCOMPARE(line.section(QLatin1Char(' '), 6, 6, QString::SectionSkipEmpty), service);
    // The data length follows the column, padded or not.
    QVERIFY(line.endsWith(service + (service.size() < 12 ? QString(12 - service.size(), QLatin1Char(' ')) : QString())
                          + QStringLiteral("    1 [x]")));
}

void TestMonitorDecode::portsFileReadOnce()
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("ports.txt")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("UnitLink 50000/udp\n");
    // Closing flushes the line to disk before resetServiceNames reads the folder.
    f.close();
    CurrentDir cd(dir.path());
    resetServiceNames();
    // 20 + 8 + 1 + 14 = 43.
    QCOMPARE(udpLine(50000, 50000),
             QStringLiteral("12:00:00:000 UDP    43  169.254.10.1:50000   > 255.255.255.255:50000 unitlink        1 [x]"));
    // Later changes show only after a reset.
    QVERIFY(QFile::remove(f.fileName()));
    // The names stay cached after the file is deleted, until the next reset.
    QVERIFY(udpLine(50000, 50000).contains(QStringLiteral(" unitlink ")));
    resetServiceNames();
    QVERIFY(udpLine(50000, 50000).contains(QStringLiteral(" <50000> ")));
}

void TestMonitorDecode::portsFileLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("count");

    // A non-empty text gives a table of 65536 entries even when no line is valid; an empty text
    // leaves 0. A line must start with the name, with a blank before the port and a slash after
    // the digits. Port 0 and 65536 are rejected, digits followed by junk count, a later line for
    // the same port replaces an earlier one, and a lone CR ends a line.
    QTest::newRow("services line") << QByteArray("echo  7/tcp") << 7 << QByteArray("echo") << 65536;
    QTest::newRow("comment") << QByteArray("#echo 7/tcp") << 7 << QByteArray() << 65536;
    QTest::newRow("too short") << QByteArray("a 7/") << 7 << QByteArray() << 65536;
    QTest::newRow("no space before slash") << QByteArray("echo/tcp 7") << 7 << QByteArray() << 65536;
    QTest::newRow("no slash") << QByteArray("echo 7 tcp") << 7 << QByteArray() << 65536;
    QTest::newRow("leading space") << QByteArray(" echo 7/tcp") << 7 << QByteArray() << 65536;
    QTest::newRow("later line wins") << QByteArray("one 9/tcp\ntwo 9/udp\n") << 9 << QByteArray("two") << 65536;
    QTest::newRow("cr only") << QByteArray("one 9/tcp\rtwo 10/udp") << 10 << QByteArray("two") << 65536;
    QTest::newRow("port 0") << QByteArray("zero 0/tcp") << 0 << QByteArray() << 65536;
    QTest::newRow("highest port") << QByteArray("top 65535/udp") << 65535 << QByteArray("top") << 65536;
    QTest::newRow("beyond ports") << QByteArray("big 65536/udp") << 65535 << QByteArray() << 65536;
    QTest::newRow("digits then junk") << QByteArray("x  12ab/tcp") << 12 << QByteArray("x") << 65536;
    QTest::newRow("empty file") << QByteArray() << 7 << QByteArray() << 0;
}

void TestMonitorDecode::portsFileLines()
{
    QFETCH(QByteArray, text);
    QFETCH(int, port);
    QFETCH(QByteArray, name);
    QFETCH(int, count);
    TPortNames names;
    names.parse(text);
    QCOMPARE(names.count(), count);
    QCOMPARE(names.name(port), name);
}

void TestMonitorDecode::tcpFlags_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("text");
    // Bits are named from the lowest up, FIN 0x01 to CWR 0x80, so 0x12 = SYN 0x02 + ACK 0x10.
    QTest::newRow("none") << 0 << "";
    QTest::newRow("syn ack") << 0x12 << "SYN ACK";
    QTest::newRow("all") << 0xFF << "FIN SYN RST PSH ACK URG ECH CWR";
    QTest::newRow("fin") << 0x01 << "FIN";
}

void TestMonitorDecode::tcpFlags()
{
    QFETCH(int, flags);
    QFETCH(QString, text);
    QCOMPARE(TcpFlagsText(std::uint8_t(flags)), text);
}

void TestMonitorDecode::shortByteSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // Below 1024 the plain count is shown. Above that, three significant digits of K, M or G are
    // shown: 1536 / 1024 = 1.5 gives "1.50K" and 15728640 / 2^20 = 15 gives "15.0M". G is the
    // largest unit, so 123456 G stays "123456G".
    const qint64 G = qint64(1) << 30;
    QTest::newRow("0") << qint64(0) << "0";
    QTest::newRow("500") << qint64(500) << "500";
    QTest::newRow("1023") << qint64(1023) << "1023";
    QTest::newRow("1024") << qint64(1024) << "1.00K";
    QTest::newRow("1536") << qint64(1536) << "1.50K";
    QTest::newRow("10240") << qint64(10240) << "10.0K";
    QTest::newRow("102400") << qint64(102400) << "100K";
    QTest::newRow("1048576") << qint64(1048576) << "1.00M";
    QTest::newRow("15728640") << qint64(15728640) << "15.0M";
    QTest::newRow("104857600") << qint64(104857600) << "100M";
    QTest::newRow("2^30") << G << "1.00G";
    QTest::newRow("10G") << 10 * G << "10.0G";
    QTest::newRow("100G") << 100 * G << "100G";
    QTest::newRow("huge") << qint64(123456) * G << "123456G";
}

void TestMonitorDecode::shortByteSize()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(ShortByteSize(bytes), text);
}

void TestMonitorDecode::thousandsAndDecimalPointFollowLocale()
{
    // 2147483647 is the largest int, so grouping is checked on all ten digits.
    QCOMPARE(ThousandsText(0), QStringLiteral("0"));
    QCOMPARE(ThousandsText(999), QStringLiteral("999"));
    QCOMPARE(ThousandsText(1000), QStringLiteral("1,000"));
    QCOMPARE(ThousandsText(1234567), QStringLiteral("1,234,567"));
    QCOMPARE(ThousandsText(2147483647), QStringLiteral("2,147,483,647"));
    // Both the thousands separator and the decimal point follow the default locale; US English is
    // restored afterwards for the tests that follow.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(ThousandsText(1234567), QStringLiteral("1.234.567"));
    QCOMPARE(ShortByteSize(1536), QStringLiteral("1,50K"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestMonitorDecode::timeText_data()
{
    QTest::addColumn<double>("timestamp");
    QTest::addColumn<QString>("text");
    // 25569.0 has no fraction, so the time is midnight.
    QTest::newRow("midnight") << 25569.0 << "00:00:00:000";
    QTest::newRow("noon") << kNoon << "12:00:00:000";
    QTest::newRow("ms") << 1.0 + (13 * 3600 + 14 * 60 + 15.678) / 86400.0 << "13:14:15:678";
    // 0.1 ms before midnight rounds to the next whole millisecond, which is the next day, and the
    // text wraps to 00:00:00:000.
    QTest::newRow("rounds to next day") << 2.0 - 0.0001 / 86400.0 << "00:00:00:000";
    QTest::newRow("not a number") << std::nan("") << "00:00:00:000";
}

void TestMonitorDecode::timeText()
{
    QFETCH(double, timestamp);
    QFETCH(QString, text);
    QCOMPARE(PacketTimeText(timestamp), text);
}

void TestMonitorDecode::logHeaderMatchesColumns()
{
    const QString header = LogHeaderText();
    QVERIFY(header.startsWith(QStringLiteral("\r\nTime ")));
    QVERIFY(header.endsWith(QStringLiteral("Packet Data\r\n")));
    // Strips the leading and trailing CRLF so that the indexes line up with a log line.
    const QString title = header.mid(2, header.size() - 4);
    TPacketInfo p = decodeDatagram(pb::bytes(pb::ipv4(kPc, pb::ip(10, 0, 0, 1), 17, pb::udp(50000, 50000, "x"))), false);
    const QString line = FormatPacketLine(p, false).line;
    // Each title must lie within the line and start right after a blank there; at > 0 also fails
    // when the title is missing.
    for (const char *column : {"Prot", "Plen", "Source", "Dest", "Service", "Dlen"}) {
        const int at = title.indexOf(QLatin1String(column));
        QVERIFY2(at > 0 && line[at - 1] == QLatin1Char(' '), column);
    }
    // The Source title starts in the same column as the source address.
    QCOMPARE(title.indexOf(QLatin1String("Source")), line.indexOf(QLatin1String("169.")));
}

void TestMonitorDecode::findList()
{
    TFindList list;
    int index = -1;
    // On a miss, index is set to the insertion point, which for an empty list is 0.
    QVERIFY(!list.find(5, compareUnsigned, index));
    QCOMPARE(index, 0);

    list.sorted = true;
    // The second 10 is a duplicate and is not added, so six values give five entries; the unsigned
    // compare puts 0xFFFFFFF0 last.
    for (std::uint32_t v : {50u, 10u, 0xFFFFFFF0u, 30u, 10u, 20u})
        list.addSorted(v, compareUnsigned);
    QCOMPARE(list.count(), 5);
    const std::uint32_t expected[] = {10u, 20u, 30u, 50u, 0xFFFFFFF0u};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(list.at(i), expected[i]);
    // Adding a value already present returns its index and leaves the count unchanged.
    QCOMPARE(list.addSorted(30, compareUnsigned), 2);
    QCOMPARE(list.count(), 5);

    QVERIFY(list.find(0xFFFFFFF0u, compareUnsigned, index));
    QCOMPARE(index, 4);
    // The miss indexes are where each value would go: 40 goes before 50 at 3, 0xFFFFFFFF goes at
    // the end (5) and 1 goes at the front (0).
    QVERIFY(!list.find(40, compareUnsigned, index));
    QCOMPARE(index, 3);
    QVERIFY(!list.find(0xFFFFFFFFu, compareUnsigned, index));
    QCOMPARE(index, 5);
    QVERIFY(!list.find(1, compareUnsigned, index));
    QCOMPARE(index, 0);

    list.clear();
    // With sorted false, addSorted appends and returns the new index, so 3 lands after 9.
    list.sorted = false;
    QCOMPARE(list.addSorted(9, compareUnsigned), 0);
    QCOMPARE(list.addSorted(3, compareUnsigned), 1);
    QCOMPARE(list.at(1), 3u);
}

// Runs the suite under a QCoreApplication, without a GUI; the .moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestMonitorDecode)
#include "tst_monitor_decode.moc"
