// Where units live and why none shows: the unit directory, sending out of
// each interface (a fake send, as no firewall here can fail one link), the heartbeat
// found in a captured packet, and the advice of the diagnosis (reverse-path
// filter values read from a folder laid out like /proc/sys/net/ipv4/conf).
#include "heartbeat_capture.h"
#include "link_diagnosis.h"
#include "send_error.h"
#include "send_out_of_each.h"
#include "unit_directory.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <clocale>

namespace {
const QDateTime T0 = QDateTime(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC);

LocalInterface iface(int index, const char *name, quint32 address, quint32 netmask = 0xffffff00)
{
    LocalInterface i;
    i.index = index;
    i.name = name;
    i.address = address;
    i.netmask = netmask;
    i.up = i.broadcast = true;
    return i;
}

// An IPv4/UDP packet as a packet socket gives it (IP header first).
QByteArray udpPacket(quint32 source, quint16 destinationPort, const QByteArray &payload, quint16 fragment = 0)
{
    QByteArray p(28, '\0');
    const int total = 28 + int(payload.size());
    p[0] = char(0x45);
    p[2] = char(total >> 8);
    p[3] = char(total);
    p[6] = char(fragment >> 8);
    p[7] = char(fragment);
    p[9] = char(17);
    for (int i = 0; i < 4; ++i)
        p[12 + i] = char(source >> (24 - 8 * i));
    p[20 + 2] = char(destinationPort >> 8);
    p[20 + 3] = char(destinationPort);
    p[20 + 4] = char((8 + payload.size()) >> 8);
    p[20 + 5] = char(8 + payload.size());
    return p + payload;
}

void writeFilter(const QString &root, const char *name, int value)
{
    QDir().mkpath(root + QLatin1Char('/') + QLatin1String(name));
    QFile f(root + QLatin1Char('/') + QLatin1String(name) + QStringLiteral("/rp_filter"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::number(value) + '\n');
}
} // namespace

class TestLinkDiagnosis : public QObject {
    Q_OBJECT
private slots:
    void directoryKeepsLatestHeartbeatsInterface();
    void failingInterfaceDoesNotStopTheOthers_data();
    void failingInterfaceDoesNotStopTheOthers();
    void heartbeatInPacket_data();
    void heartbeatInPacket();
    void listensThenChecklistAfterTenSeconds();
    void droppedHeartbeatsNameTheFix_data();
    void droppedHeartbeatsNameTheFix();
    void heardByProgramIsNoFinding();
    void withoutCaptureSaysItCantLook();
};

void TestLinkDiagnosis::directoryKeepsLatestHeartbeatsInterface()
{
    UnitDirectory d;
    QCOMPARE(d.interfaceFor("0011AABBCCDD"), 0); // unknown: every interface
    d.heard("0011AABBCCDD", DatagramOrigin{3, "eth0", 0xA9FE1E02, 50000}, T0);
    d.heard("0011AABBCCEE", DatagramOrigin{4, "eth1", 0xA9FE2802, 50000}, T0);
    d.heard("0011AABBCCDD", DatagramOrigin{5, "usb0", 0xA9FE1E09, 50000}, T0.addSecs(1));
    QCOMPARE(d.interfaceFor("0011AABBCCDD"), 5);
    QCOMPARE(d.find("0011AABBCCDD")->origin.interfaceName, QByteArray("usb0"));
    QCOMPARE(d.find("0011AABBCCDD")->lastHeard, T0.addSecs(1));
    QCOMPARE(d.units().size(), 2); // in the order first heard
    QCOMPARE(d.units().first().unitId, QByteArray("0011AABBCCDD"));
    d.setFirmware("0011AABBCCEE", "2.5.0", 0x20500);
    QCOMPARE(d.find("0011AABBCCEE")->firmwareNumber, quint32(0x20500));
    QVERIFY(!d.find("FFFFFFFFFFFF"));
    QCOMPARE(d.lastHeartbeat(), T0.addSecs(1));
}

void TestLinkDiagnosis::failingInterfaceDoesNotStopTheOthers_data()
{
    QTest::addColumn<QList<int>>("errnos"); // per interface; 0 sends it whole, -1 sends a part
    QTest::addColumn<QString>("error");     // empty: none raised
    QTest::addColumn<QString>("systemText"); // the same in the system's words (C locale)
    QTest::newRow("all fine") << QList<int>{0, 0, 0} << QString() << QString();
    QTest::newRow("first unreachable")
        << QList<int>{ENETUNREACH, 0, 0} << QStringLiteral("Socket Error # 10051\r\nNetwork is unreachable on eth0")
        << QStringLiteral("Network is unreachable on eth0");
    QTest::newRow("two fail")
        << QList<int>{0, ENETDOWN, EPERM}
        << QStringLiteral("Socket Error # 10050\r\nNetwork is down on eth1\r\nSocket Error # 10013\r\n"
                          "Permission denied on wlan0")
        << QStringLiteral("Network is down on eth1; Operation not permitted on wlan0");
    QTest::newRow("too big") << QList<int>{EMSGSIZE, 0, ENETUNREACH} << QStringLiteral("Package Size Too Big.")
                             << QStringLiteral("Message too long");
    QTest::newRow("cut") << QList<int>{0, -1, 0} << QStringLiteral("Not all bytes sent.")
                         << QStringLiteral("Not all bytes sent.");
}

void TestLinkDiagnosis::failingInterfaceDoesNotStopTheOthers()
{
    QFETCH(QList<int>, errnos);
    QFETCH(QString, error);
    QFETCH(QString, systemText);
    ::setlocale(LC_MESSAGES, "C");
    const QList<SendWay> ways = {{3, "eth0"}, {4, "eth1"}, {5, "wlan0"}};
    QList<int> tried;
    const auto fakeSend = [&](int index) -> ssize_t {
        tried << index;
        const int e = errnos[int(tried.size()) - 1];
        if (e > 0) {
            errno = e;
            return -1;
        }
        return e < 0 ? 10 : 21;
    };
    QString raised;
    QString raisedSystemText;
    QString shortText;
    try {
        SendOutOfEach::run(ways, 21, fakeSend);
    } catch (const SendError &e) {
        raised = e.text();
        raisedSystemText = e.systemText();
        shortText = e.shortText();
    } catch (const VeltraError &e) {
        raised = e.text();
        raisedSystemText = e.systemText();
    }
    QCOMPARE(tried, (QList<int>{3, 4, 5})); // every interface had its try
    QCOMPARE(raised, error);
    QCOMPARE(raisedSystemText, systemText);
    if (QTest::currentDataTag() == QByteArray("first unreachable"))
        QCOMPARE(shortText, QStringLiteral("Network is unreachable on eth0"));
}

void TestLinkDiagnosis::heartbeatInPacket_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QByteArray>("unitId"); // empty: no heartbeat
    const QByteArray beat = "0011aabbccdd,*VA45HB,1\r";
    QTest::newRow("heartbeat") << udpPacket(0xA9FE6302, 50000, beat) << QByteArray("0011AABBCCDD");
    QTest::newRow("other port") << udpPacket(0xA9FE6302, 50001, beat) << QByteArray();
    QTest::newRow("status reply") << udpPacket(0xA9FE6302, 50000, "0011AABBCCDD,*STATUS,x\r") << QByteArray();
    QTest::newRow("fragment") << udpPacket(0xA9FE6302, 50000, beat, 0x2000) << QByteArray();
    QTest::newRow("short") << udpPacket(0xA9FE6302, 50000, beat).left(25) << QByteArray();
    QTest::newRow("cut payload") << udpPacket(0xA9FE6302, 50000, beat).left(36) << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestLinkDiagnosis::heartbeatInPacket()
{
    QFETCH(QByteArray, packet);
    QFETCH(QByteArray, unitId);
    const auto found = ::heartbeatInPacket(packet);
    QCOMPARE(found.has_value(), !unitId.isEmpty());
    if (found) {
        QCOMPARE(found->unitId, unitId);
        QCOMPARE(found->sourceAddress, quint32(0xA9FE6302));
    }
}

void TestLinkDiagnosis::listensThenChecklistAfterTenSeconds()
{
    LinkDiagnosis d(T0);
    d.setCaptureState(true);
    const QList<LocalInterface> ifs = {iface(2, "eth0", 0xA9FE1E01), iface(3, "wlan0", 0xC0A80105)};
    const QStringList early = d.advice(ifs, T0.addSecs(9));
    QCOMPARE(early, QStringList{QStringLiteral("Listening for units on: eth0 169.254.30.1, wlan0 192.168.1.5")});
    const QStringList later = d.advice(ifs, T0.addSecs(10));
    QCOMPARE(later.size(), 2);
    QVERIFY(later[0].startsWith(QStringLiteral("No unit heard for 10 s. Check: the unit is powered")));
    QVERIFY(later[0].contains(QStringLiteral("cable")));
    QVERIFY(later[0].contains(QStringLiteral("this PC's interface")));
    QCOMPARE(later[1], early[0]);
    QCOMPARE(d.advice({}, T0).first(), QStringLiteral("Listening for units: no network interface has an address."));
}

void TestLinkDiagnosis::droppedHeartbeatsNameTheFix_data()
{
    QTest::addColumn<int>("own");
    QTest::addColumn<int>("all");
    QTest::addColumn<quint32>("source");
    QTest::addColumn<QStringList>("expected");
    const QString rp = QStringLiteral("sysctl -w net.ipv4.conf.eth0.rp_filter=0 net.ipv4.conf.all.rp_filter=0");
    QTest::newRow("interface strict") << 1 << 0 << 0xA9FE6302u
                                      << QStringList{rp, QStringLiteral("rp_filter eth0=1, all=0"),
                                                     QStringLiteral("outside eth0's subnet")};
    QTest::newRow("all loose counts") << 0 << 2 << 0xA9FE6302u << QStringList{rp, QStringLiteral("eth0=0, all=2")};
    QTest::newRow("filter off: firewall") << 0 << 0 << 0xA9FE1E02u
                                          << QStringList{QStringLiteral("(a firewall). Fix: open UDP port 50000")};
}

void TestLinkDiagnosis::droppedHeartbeatsNameTheFix()
{
    QFETCH(int, own);
    QFETCH(int, all);
    QFETCH(quint32, source);
    QFETCH(QStringList, expected);
    QTemporaryDir conf;
    writeFilter(conf.path(), "eth0", own);
    writeFilter(conf.path(), "all", all);
    QCOMPARE(LinkDiagnosis::reversePathFilter("eth0", conf.path()), own);
    LinkDiagnosis d(T0);
    d.setCaptureState(true);
    d.seenOnWire(2, "0011AABBCCDD", source);
    const QStringList lines = d.advice({iface(2, "eth0", 0xA9FE1E01)}, T0.addSecs(1), conf.path());
    QVERIFY(lines.first().startsWith(QStringLiteral("Unit 00:11:AA:BB:CC:DD sends heartbeats on eth0")));
    QVERIFY(lines.first().contains(QStringLiteral("never reach this program")));
    for (const QString &e : expected)
        QVERIFY2(lines.first().contains(e), qPrintable(lines.first()));
}

void TestLinkDiagnosis::heardByProgramIsNoFinding()
{
    LinkDiagnosis d(T0);
    d.seenOnWire(2, "0011AABBCCDD", 0xA9FE1E02);
    d.heardByProgram(2, T0);
    QVERIFY(d.droppedBeforeProgram().isEmpty());
    d.seenOnWire(7, "0011AABBCCEE", 0xA9FE1E03); // another interface: the socket never got it there
    QCOMPARE(d.droppedBeforeProgram().keys(), QList<int>{7});
    const auto report = d.report({iface(2, "eth0", 0xA9FE1E01), iface(7, "eth1", 0xA9FE2801)}, QStringLiteral("/nonexistent"));
    QCOMPARE(report.size(), 2);
    QVERIFY(report[0].heardByProgram && report[0].seenOnWire);
    QVERIFY(!report[1].heardByProgram && report[1].seenOnWire);
    QCOMPARE(report[1].reversePathFilter, -1);
}

void TestLinkDiagnosis::withoutCaptureSaysItCantLook()
{
    LinkDiagnosis d(T0);
    d.setCaptureState(false, QStringLiteral("Permission denied (#10013 in socket)"));
    const QStringList lines = d.advice({iface(2, "eth0", 0xA9FE1E01)}, T0.addSecs(30));
    QVERIFY(lines.join('\n').contains(
        QStringLiteral("Can't look for heartbeats the system drops (Permission denied (#10013 in socket)): the program needs cap_net_raw")));
}

QTEST_MAIN(TestLinkDiagnosis)
#include "tst_link_diagnosis.moc"
