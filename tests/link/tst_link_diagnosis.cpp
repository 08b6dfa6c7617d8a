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
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <clocale>

namespace {
// Fixed reference instant handed to every UnitDirectory and LinkDiagnosis here; each check offsets
// it by whole seconds, so the ten-second checklist threshold and the "No unit heard for 30 s" text
// are measured from this value.
const QDateTime T0 = QDateTime(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC);

// Gives an interface that is up, running and broadcast-capable, with a /24 mask unless another is
// passed; tests that need a dead link clear up or running on the copy afterwards.
LocalInterface iface(int index, const char *name, quint32 address, quint32 netmask = 0xffffff00)
{
    LocalInterface i;
    i.index = index;
    i.name = name;
    i.address = address;
    i.netmask = netmask;
    i.up = i.running = i.broadcast = true;
    return i;
}

// An IPv4/UDP packet as a packet socket gives it (IP header first).
QByteArray udpPacket(quint32 source, quint16 destinationPort, const QByteArray &payload, quint16 fragment = 0)
{
    // 20-byte IPv4 header without options plus the 8-byte UDP header; checksums, source port and
    // addresses other than the source stay zero. For the 23-byte heartbeat used below the total
    // length is 51 and the UDP length 31.
    QByteArray p(28, '\0');
    const int total = 28 + int(payload.size());
    // Version 4 and a header length of five 32-bit words.
    p[0] = char(0x45);
    p[2] = char(total >> 8);
    p[3] = char(total);
    // Flags and fragment offset share bytes 6–7, so 0x2000 sets the more-fragments flag.
    p[6] = char(fragment >> 8);
    p[7] = char(fragment);
    // Protocol 17 is UDP.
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
    // Lays the value out as <root>/<name>/rp_filter with a trailing newline, like the kernel's
    // conf tree, so the code under test can be pointed at a temporary folder.
    QDir().mkpath(root + QLatin1Char('/') + QLatin1String(name));
    QFile f(root + QLatin1Char('/') + QLatin1String(name) + QStringLiteral("/rp_filter"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::number(value) + '\n');
}
} // namespace

// QTest columns and QFETCH need the enum registered as a metatype.
Q_DECLARE_METATYPE(FirewallAdvice::Firewall)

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
    void withoutCaptureSaysWhatItCouldNotCheck_data();
    void withoutCaptureSaysWhatItCouldNotCheck();
    void firewallInUse_data();
    void firewallInUse();
    void interfaceWithoutLink_data();
    void interfaceWithoutLink();
    void unitsOnTheWireNeedNoChecklist();
};

void TestLinkDiagnosis::directoryKeepsLatestHeartbeatsInterface()
{
    UnitDirectory d;
    // Zero before any heartbeat; the existing comment gives its meaning.
    QCOMPARE(d.interfaceFor("0011AABBCCDD"), 0); // unknown: every interface
    d.heard("0011AABBCCDD", DatagramOrigin{3, "eth0", 0xA9FE1E02, 50000}, T0);
    d.heard("0011AABBCCEE", DatagramOrigin{4, "eth1", 0xA9FE2802, 50000}, T0);
    // A later heartbeat from the same unit on another interface replaces the stored origin and
    // time, so interfaceFor answers 5, not 3.
    d.heard("0011AABBCCDD", DatagramOrigin{5, "usb0", 0xA9FE1E09, 50000}, T0.addSecs(1));
    QCOMPARE(d.interfaceFor("0011AABBCCDD"), 5);
    QCOMPARE(d.find("0011AABBCCDD")->origin.interfaceName, QByteArray("usb0"));
    QCOMPARE(d.find("0011AABBCCDD")->lastHeard, T0.addSecs(1));
    // Three heartbeats but two distinct ids; the entry for the first id is kept in place when it
    // is heard again.
    QCOMPARE(d.units().size(), 2); // in the order first heard
    QCOMPARE(d.units().first().unitId, QByteArray("0011AABBCCDD"));
    d.setFirmware("0011AABBCCEE", "2.5.0", 0x20500);
    QCOMPARE(d.find("0011AABBCCEE")->firmwareNumber, quint32(0x20500));
    QVERIFY(!d.find("FFFFFFFFFFFF"));
    // The newest heartbeat over all units, here the second one from the first unit.
    QCOMPARE(d.lastHeartbeat(), T0.addSecs(1));
}

void TestLinkDiagnosis::failingInterfaceDoesNotStopTheOthers_data()
{
    // A positive value is an errno the fake send reports for that interface, in the order of the
    // ways list.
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
    // The expected texts name only the size failure; the unreachable third interface appears in
    // neither.
    QTest::newRow("too big") << QList<int>{EMSGSIZE, 0, ENETUNREACH} << QStringLiteral("Package Size Too Big.")
                             << QStringLiteral("Message too long");
    // -1 makes the fake return 10 of the 21 bytes.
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
    // Behaves like send(2): the try count picks this interface's row entry; a positive entry sets
    // errno and returns -1, a negative one returns 10, and zero returns 21, the full length passed
    // to run.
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
    // Holds in every row, including those where the first interface fails.
    QCOMPARE(tried, (QList<int>{3, 4, 5})); // every interface had its try
    QCOMPARE(raised, error);
    QCOMPARE(raisedSystemText, systemText);
    // The short text drops the "Socket Error #" line and keeps the system wording.
    if (QTest::currentDataTag() == QByteArray("first unreachable"))
        QCOMPARE(shortText, QStringLiteral("Network is unreachable on eth0"));
}

void TestLinkDiagnosis::heartbeatInPacket_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QByteArray>("unitId"); // empty: no heartbeat
    // Lower-case id on the wire; the expected unitId is upper-case, so the parser normalises case.
    const QByteArray beat = "0011aabbccdd,*VA45HB,1\r";
    QTest::newRow("heartbeat") << udpPacket(0xA9FE6302, 50000, beat) << QByteArray("0011AABBCCDD");
    // Same payload to port 50001 instead of 50000.
    QTest::newRow("other port") << udpPacket(0xA9FE6302, 50001, beat) << QByteArray();
    // Right port but a status reply, which is not a heartbeat.
    QTest::newRow("status reply") << udpPacket(0xA9FE6302, 50000, "0011AABBCCDD,*STATUS,x\r") << QByteArray();
    QTest::newRow("fragment") << udpPacket(0xA9FE6302, 50000, beat, 0x2000) << QByteArray();
    // 25 bytes stop inside the UDP header.
    QTest::newRow("short") << udpPacket(0xA9FE6302, 50000, beat).left(25) << QByteArray();
    // Both headers are whole, but only 8 of the 23 payload bytes the length fields announce are
    // present.
    QTest::newRow("cut payload") << udpPacket(0xA9FE6302, 50000, beat).left(36) << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestLinkDiagnosis::heartbeatInPacket()
{
    QFETCH(QByteArray, packet);
    QFETCH(QByteArray, unitId);
    // The global qualifier is needed because inside this member the unqualified name would find
    // the test slot itself.
    const auto found = ::heartbeatInPacket(packet);
    QCOMPARE(found.has_value(), !unitId.isEmpty());
    if (found) {
        QCOMPARE(found->unitId, unitId);
        // Read back from header bytes 12–15 as udpPacket wrote them.
        QCOMPARE(found->sourceAddress, quint32(0xA9FE6302));
    }
}

void TestLinkDiagnosis::listensThenChecklistAfterTenSeconds()
{
    LinkDiagnosis d(T0);
    d.setCaptureState(true);
    const QList<LocalInterface> ifs = {iface(2, "eth0", 0xA9FE1E01), iface(3, "wlan0", 0xC0A80105)};
    // At 9 s only the listening line, with interfaces in the order given and addresses in dotted
    // form.
    const QStringList early = d.advice(ifs, T0.addSecs(9));
    QCOMPARE(early, QStringList{QStringLiteral("Listening for units on: eth0 169.254.30.1, wlan0 192.168.1.5")});
    // Ten seconds exactly is enough: the checklist comes first and the listening line moves
    // second.
    const QStringList later = d.advice(ifs, T0.addSecs(10));
    QCOMPARE(later.size(), 2);
    QVERIFY(later[0].startsWith(QStringLiteral("No unit heard for 10 s. Check: the unit is powered")));
    QVERIFY(later[0].contains(QStringLiteral("cable")));
    QVERIFY(later[0].contains(QStringLiteral("this PC's interface")));
    QCOMPARE(later[1], early[0]);
    // With no interfaces the listening line becomes this sentence, even at the start instant.
    QCOMPARE(d.advice({}, T0).first(), QStringLiteral("Listening for units: no network interface has an address."));
}

void TestLinkDiagnosis::droppedHeartbeatsNameTheFix_data()
{
    using FirewallAdvice::Firewall;
    // own and all are the rp_filter values written for eth0 and for "all"; source is the
    // heartbeat's sender.
    QTest::addColumn<int>("own");
    QTest::addColumn<int>("all");
    QTest::addColumn<quint32>("source");
    QTest::addColumn<Firewall>("firewall");
    QTest::addColumn<QStringList>("inText");
    QTest::addColumn<QStringList>("fix");
    // Loose filtering on the interface alone is enough: the larger value counts.
    const QStringList loose{QStringLiteral("sudo sysctl -w net.ipv4.conf.eth0.rp_filter=2"),
                            QStringLiteral("# to keep it after a restart:"),
                            QStringLiteral("echo 'net.ipv4.conf.eth0.rp_filter = 2' | sudo tee /etc/sysctl.d/60-veltra-eth0.conf")};
    // Strict filtering on eth0 and a sender whose third address byte differs from eth0's /24
    // network, so the filter is blamed and the fix sets eth0 to 2.
    QTest::newRow("interface strict")
        << 1 << 0 << 0xA9FE6302u << Firewall::Nftables
        << QStringList{QStringLiteral("reverse-path filter drops"), QStringLiteral("rp_filter eth0=1, all=0"),
                       QStringLiteral("outside eth0's subnet")}
        << loose;
    // Strict only under "all": the larger of the two values counts, so the same eth0 fix applies.
    QTest::newRow("all strict") << 0 << 1 << 0xA9FE6302u << Firewall::Ufw
                                << QStringList{QStringLiteral("rp_filter eth0=0, all=1")} << loose;
    // Loose filtering already lets the packet through, so the blame moves to the firewall and the
    // fix is an nftables rule.
    QTest::newRow("loose already: firewall")
        << 0 << 2 << 0xA9FE6302u << Firewall::Nftables
        << QStringList{QStringLiteral("the firewall (nftables) drops them"), QStringLiteral("eth0=0, all=2")}
        << QStringList{QStringLiteral("sudo nft insert rule inet filter input iifname eth0 udp dport 50000 accept"),
                       QStringLiteral("# to keep it after a restart, add \"iifname eth0 udp dport 50000 accept\" to "
                                      "the input chain in /etc/nftables.conf")};
    // Filter off and a sender inside eth0's /24: the firewall is blamed; the ufw fix is one line
    // with no persistence lines.
    QTest::newRow("filter off: ufw") << 0 << 0 << 0xA9FE1E02u << Firewall::Ufw
                                     << QStringList{QStringLiteral("the firewall (ufw) drops them")}
                                     << QStringList{QStringLiteral("sudo ufw allow in on eth0 proto udp to any port 50000")};
    // firewalld gets a runtime command plus its --permanent twin.
    QTest::newRow("filter off: firewalld")
        << 0 << 0 << 0xA9FE1E02u << Firewall::Firewalld << QStringList{QStringLiteral("the firewall (firewalld)")}
        << QStringList{QStringLiteral("sudo firewall-cmd --add-port=50000/udp"), QStringLiteral("# to keep it after a restart:"),
                       QStringLiteral("sudo firewall-cmd --permanent --add-port=50000/udp")};
}

void TestLinkDiagnosis::droppedHeartbeatsNameTheFix()
{
    QFETCH(int, own);
    QFETCH(int, all);
    QFETCH(quint32, source);
    QFETCH(FirewallAdvice::Firewall, firewall);
    QFETCH(QStringList, inText);
    QFETCH(QStringList, fix);
    QTemporaryDir conf;
    writeFilter(conf.path(), "eth0", own);
    writeFilter(conf.path(), "all", all);
    // Reads eth0's own value back, not the combined one.
    QCOMPARE(LinkDiagnosis::reversePathFilter("eth0", conf.path()), own);
    LinkDiagnosis d(T0);
    d.setCaptureState(true);
    // Seen on the wire on interface 2 and never heard by the program, so it counts as dropped
    // before the program.
    d.seenOnWire(2, "0011AABBCCDD", source);
    // The conf root and the firewall are passed explicitly, so nothing of the running system is
    // read.
    const auto found = d.findings({iface(2, "eth0", 0xA9FE1E01)}, T0.addSecs(30), conf.path(), firewall);
    const QString text = found.first().text;
    QVERIFY2(text.startsWith(QStringLiteral("Unit 00:11:AA:BB:CC:DD sends heartbeats on eth0")), qPrintable(text));
    for (const QString &e : inText)
        QVERIFY2(text.contains(e), qPrintable(text));
    QCOMPARE(found.first().fix, fix);
    // The listening finding adds no fix lines, so the whole list's fixLines equal the first
    // finding's fix.
    QCOMPARE(LinkDiagnosis::fixLines(found), fix);
    // A unit on the wire is powered and cabled: no checklist saying otherwise.
    QCOMPARE(found.size(), 2);
    QVERIFY(found.last().text.startsWith(QStringLiteral("Listening for units on: eth0")));
    // For a terminal: the text, then the fix indented.
    QCOMPARE(LinkDiagnosis::lines(found).mid(1, fix.size()), QStringList(fix).replaceInStrings(QRegularExpression(QStringLiteral("^")), QStringLiteral("    ")));
}

void TestLinkDiagnosis::heardByProgramIsNoFinding()
{
    LinkDiagnosis d(T0);
    d.seenOnWire(2, "0011AABBCCDD", 0xA9FE1E02);
    // Heard by the program on the same interface it was seen on, so that interface reports no
    // drop.
    d.heardByProgram(2, T0);
    QVERIFY(d.droppedBeforeProgram().isEmpty());
    d.seenOnWire(7, "0011AABBCCEE", 0xA9FE1E03); // another interface: the socket never got it there
    // Keyed by interface index; only interface 7 saw a heartbeat the program never got.
    QCOMPARE(d.droppedBeforeProgram().keys(), QList<int>{7});
    // A conf root that does not exist makes each rp_filter read fail; the report keeps the order
    // of the interfaces passed.
    const auto report = d.report({iface(2, "eth0", 0xA9FE1E01), iface(7, "eth1", 0xA9FE2801)}, QStringLiteral("/nonexistent"));
    QCOMPARE(report.size(), 2);
    QVERIFY(report[0].heardByProgram && report[0].seenOnWire);
    QVERIFY(!report[1].heardByProgram && report[1].seenOnWire);
    // -1 marks a filter value that could not be read.
    QCOMPARE(report[1].reversePathFilter, -1);
}

void TestLinkDiagnosis::withoutCaptureSaysWhatItCouldNotCheck_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<bool>("forLackOfRight");
    // Only this row expects the cap_net_raw wording and a setcap fix.
    QTest::newRow("no right") << "a packet socket: Operation not permitted" << true;
    QTest::newRow("demo") << "demo mode" << false;
}

void TestLinkDiagnosis::withoutCaptureSaysWhatItCouldNotCheck()
{
    QFETCH(QString, problem);
    QFETCH(bool, forLackOfRight);
    LinkDiagnosis d(T0);
    d.setCaptureState(false, problem, forLackOfRight);
    // No conf root or firewall is passed, so the defaults apply.
    const auto found = d.findings({iface(2, "eth0", 0xA9FE1E01)}, T0.addSecs(30));
    QCOMPARE(found.size(), 3); // the checklist, this, the interfaces
    const DiagnosisFinding &cant = found[1];
    QVERIFY2(cant.text.startsWith(QStringLiteral("Could not check whether the system drops unit heartbeats "
                                                 "(reverse-path filter or firewall)")),
             qPrintable(cant.text));
    QVERIFY(cant.text.contains(problem));
    QCOMPARE(cant.text.contains(QStringLiteral("needs the cap_net_raw right")), forLackOfRight);
    // The fix grants the right to the test binary's own path, taken from QCoreApplication.
    QCOMPARE(cant.fix, forLackOfRight ? QStringList{QStringLiteral("sudo setcap cap_net_raw+ep ")
                                                    + QCoreApplication::applicationFilePath()}
                                      : QStringList{});
}

void TestLinkDiagnosis::firewallInUse_data()
{
    using FirewallAdvice::Firewall;
    // Each entry is a path relative to the temporary root, then "=", then the file's content.
    QTest::addColumn<QStringList>("files"); // path=content
    QTest::addColumn<Firewall>("expected");
    // With no marker files the answer falls back to nftables.
    QTest::newRow("nothing else: nftables") << QStringList{} << Firewall::Nftables;
    QTest::newRow("ufw enabled") << QStringList{"etc/ufw/ufw.conf=# comment\nENABLED=yes\nLOGLEVEL=low\n"} << Firewall::Ufw;
    QTest::newRow("ufw quoted") << QStringList{"etc/ufw/ufw.conf=ENABLED=\"yes\"\n"} << Firewall::Ufw;
    // ufw installed but ENABLED=no does not count.
    QTest::newRow("ufw installed, off") << QStringList{"etc/ufw/ufw.conf=ENABLED=no\n"} << Firewall::Nftables;
    // A firewalld pid file wins over an enabled ufw.
    QTest::newRow("firewalld running")
        << QStringList{"run/firewalld.pid=812\n", "etc/ufw/ufw.conf=ENABLED=yes\n"} << Firewall::Firewalld;
}

void TestLinkDiagnosis::firewallInUse()
{
    QFETCH(QStringList, files);
    QFETCH(FirewallAdvice::Firewall, expected);
    QTemporaryDir root;
    for (const QString &f : files) {
        const QString path = root.filePath(f.section(QLatin1Char('='), 0, 0));
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // section(…, 1) keeps everything after the first "=", so content such as ENABLED=yes keeps
        // its own "=".
        file.write(f.section(QLatin1Char('='), 1).toUtf8());
    }
    QCOMPARE(FirewallAdvice::inUse(root.path()), expected);
}

void TestLinkDiagnosis::interfaceWithoutLink_data()
{
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("fix");
    // Up but not running: no link, and only a hand check to offer, so no fix command.
    QTest::newRow("no cable") << true
                              << "eth0 has no link: plug the Ethernet cable into the unit (or its switch) and into "
                                 "this PC, and see that the port's lights come on."
                              << QStringList{};
    // Down: the fix brings the interface up.
    QTest::newRow("switched off") << false << "eth0 is switched off." << QStringList{"sudo ip link set eth0 up"};
}

void TestLinkDiagnosis::interfaceWithoutLink()
{
    QFETCH(bool, up);
    QFETCH(QString, text);
    QFETCH(QStringList, fix);
    LocalInterface eth0 = iface(2, "eth0", 0xA9FE1E01);
    eth0.up = up;
    // Both rows lack a running link; only up differs.
    eth0.running = false;
    LinkDiagnosis d(T0);
    d.setCaptureState(true);
    // One second in, far below the ten-second checklist, so only the link finding and the
    // listening line appear.
    const auto found = d.findings({eth0, iface(3, "wlan0", 0xC0A80105)}, T0.addSecs(1));
    QCOMPARE(found.size(), 2);
    QCOMPARE(found[0], (DiagnosisFinding{text, fix}));
    // The listening line tags eth0 with its state in parentheses and leaves wlan0 plain.
    QCOMPARE(found[1].text, QStringLiteral("Listening for units on: eth0 169.254.30.1 (%1), wlan0 192.168.1.5")
                                .arg(up ? QStringLiteral("no link") : QStringLiteral("off")));
}

void TestLinkDiagnosis::unitsOnTheWireNeedNoChecklist()
{
    // Seen on the wire, and (on another interface) heard by the program long ago.
    LinkDiagnosis d(T0);
    d.setCaptureState(true);
    const QList<LocalInterface> ifs{iface(2, "eth0", 0xA9FE1E01)};
    // With nothing seen, 30 s of silence brings the checklist.
    QVERIFY(d.advice(ifs, T0.addSecs(30)).first().startsWith(QStringLiteral("No unit heard for 30 s.")));
    d.seenOnWire(2, "0011AABBCCDD", 0xA9FE1E02);
    // Heard at T0, 30 s before the advice, so silence alone would still call for the checklist;
    // the wire sighting suppresses it.
    d.heardByProgram(2, T0);
    const QStringList advice = d.advice(ifs, T0.addSecs(30));
    QCOMPARE(advice.size(), 1);
    QVERIFY(advice.first().startsWith(QStringLiteral("Listening for units on:")));
}

QTEST_MAIN(TestLinkDiagnosis)
#include "tst_link_diagnosis.moc"
