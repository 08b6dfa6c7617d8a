// Real captures, each in a network namespace of its own made by the test.
#include "adapter_lists.h"
#include "monitor_pcap.h"
#include "monitor_socket.h"
#include "pcap_file.h"
#include "private_network.h"
#include "skip_or_fail.h"
#include "collected_packets.h"
#include "packet_builder.h"
#include "packet_text.h"
#include "veltra_error.h"
#include <QHostAddress>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QProcess>
#include <QtTest>
#include <arpa/inet.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {
// When this variable is set, main runs runChild instead of the tests;
// withoutNetRawTheStartIsRefused sets it to start this same program again without the raw-packet
// capability.
const char *kChildModeVar = "VELTRA_MONITOR_TEST_CHILD";


// Binding to from:fromPort first makes the datagram leave with that source; true only when the
// whole payload was accepted.
bool sendUdp(const QString &from, int fromPort, const QString &to, int toPort, const QByteArray &payload)
{
    QUdpSocket s;
    if (!s.bind(QHostAddress(from), quint16(fromPort)))
        return false;
    return s.writeDatagram(payload, QHostAddress(to), quint16(toPort)) == payload.size();
}

TMacAddr interfaceMac(const char *name)
{
    // Stays zeroed when the socket or the SIOCGIFHWADDR request fails; the name is cut so that it
    // fits ifr_name with its terminator.
    TMacAddr mac{};
    ifreq req{};
    std::strncpy(req.ifr_name, name, sizeof req.ifr_name - 1);
    // This datagram socket serves only as a handle for the ioctl.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd >= 0 && ::ioctl(fd, SIOCGIFHWADDR, &req) == 0)
        std::memcpy(mac.data(), req.ifr_hwaddr.sa_data, 6);
    if (fd >= 0)
        ::close(fd);
    return mac;
}

// Sends a whole Ethernet frame out of an interface of the test namespace.
bool sendFrame(const char *interfaceName, const QByteArray &frame)
{
    // With protocol 0 a packet socket sends but receives nothing.
    const int fd = ::socket(AF_PACKET, SOCK_RAW, 0);
    if (fd < 0)
        return false;
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = int(if_nametoindex(interfaceName));
    to.sll_halen = 6;
    // The link-layer address given is the frame's own destination, its first 6 bytes.
    std::memcpy(to.sll_addr, frame.constData(), 6);
    const ssize_t n = ::sendto(fd, frame.constData(), size_t(frame.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    ::close(fd);
    return n == frame.size();
}

// Child mode: start a raw-socket monitor and print what happened.
int runChild()
{
    // All four totals are summed into one number, so a refused start must show 0.
    TMonitorSocket m;
    m.setAddr(QStringLiteral("127.0.0.1"));
    QString text = QStringLiteral("started");
    try {
        m.startCapture();
    } catch (const VeltraError &e) {
        text = e.text();
    }
    // Prints text|capturing|totals as one line, which the parent compares whole.
    std::printf("%s|%d|%lld\n", qPrintable(text), int(m.isCapturing()),
                (long long)(m.TotRecvPackets() + m.TotSendPackets() + m.TotRecvBytes() + m.TotSendBytes()));
    // Always 0, so only the printed line tells a start from a refusal.
    return 0;
}
} // namespace

// Sets up one piece of a namespace, failing the test with ip's message.
#define NETNS_IP(args)                                                                                 \
    do {                                                                                               \
        const QString _err = PrivateNetwork::ip(QStringLiteral(args));                                 \
        QVERIFY2(_err.isEmpty(), qPrintable(_err));                                                    \
    } while (0)

class TestMonitorCapture : public QObject {
    Q_OBJECT
private slots:
    void init();
    void rawSocketLogsUnitBroadcast();
    void rawSocketIgnoreListAndLanFilter();
    void rawSocketCountsOverlongDatagrams();
    void rawSocketStartFailures();
    void rawSocketRingHandsOverWantedRecords();
    void savedCaptureReadsBack();
    void withoutNetRawTheStartIsRefused();
    void localAddressList();
    void pcapSeesArpWhenNonIpAllowed();
    void pcapDropsArpWhenNonIpIgnored();
    void pcapAdapterAddresses();
};

void TestMonitorCapture::init()
{
    // Runs before each test function; when the private network cannot be entered, why holds the
    // reason handed to VELTRA_SKIP_OR_FAIL.
    QString why;
    if (!PrivateNetwork::enter(false, &why))
        VELTRA_SKIP_OR_FAIL(why);
}

void TestMonitorCapture::rawSocketLogsUnitBroadcast()
{
    NETNS_IP("link add veth0 type veth peer name veth1");
    NETNS_IP("addr add 169.254.10.1/16 dev veth0");
    NETNS_IP("link set veth0 up");
    NETNS_IP("link set veth1 up");
    // A datagram sent before veth0 reports up could be lost, and the QTRY below would then time
    // out.
    QVERIFY(PrivateNetwork::waitUntilUp(QStringLiteral("veth0")));

    Collected got;
    TMonitorSocket m;
    // Blanks around the address are trimmed, as Addr() shows.
    m.setAddr(QStringLiteral(" 169.254.10.1 "));
    QCOMPARE(m.Addr(), QStringLiteral("169.254.10.1"));
    // Neither ignored address is the sender or the receiver, so the datagram must still be
    // delivered.
    m.addIgnoredAddress(QStringLiteral("192.168.1.4"));
    m.addIgnoredAddress(QStringLiteral("192.168.1.255"));
    m.OnPacketEvent = got.handler();
    m.startCapture();
    QVERIFY(m.isCapturing());

    const QByteArray command = "00112233AABB,#VERSION\r";
    // Broadcast from Addr itself, so the record is expected to be outbound.
    QVERIFY(sendUdp(QStringLiteral("169.254.10.1"), 50000, QStringLiteral("255.255.255.255"), 50000, command));
    QTRY_COMPARE(got.udpTo(50000).size(), 1);

    const TPacketInfo p = got.udpTo(50000).first();
    QVERIFY(p.outbound);
    const TPacketLine line = FormatPacketLine(p, false);
    QCOMPARE(line.destination, QStringLiteral("255.255.255.255:50000"));
    // The first 12 characters are the time, which depends on when the test runs, so only their
    // shape is checked.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d$")).match(line.line.left(12)).hasMatch(),
             qPrintable(line.line));
    // 64 = 14+20+8+22 payload bytes; the trailing carriage return shows as a blank in the data
    // column.
    QCOMPARE(line.line.mid(12),
             QStringLiteral(" UDP    64  169.254.10.1:50000   > 255.255.255.255:50000 <50000>        22 [00112233AABB,#VERSION ]"));
    QVERIFY(m.TotSendPackets() >= 1);
    QVERIFY(m.TotSendBytes() >= 64);

    m.stopCapture();
    QVERIFY(!m.isCapturing());
    // Totals stay until the next start.
    QVERIFY(m.TotSendPackets() >= 1);
}

void TestMonitorCapture::rawSocketIgnoreListAndLanFilter()
{
    NETNS_IP("link add veth0 type veth peer name veth1");
    NETNS_IP("addr add 169.254.10.1/16 dev veth0");
    NETNS_IP("addr add 192.168.1.4/24 dev veth0");
    NETNS_IP("addr add 192.168.1.5/24 dev veth0");
    NETNS_IP("link set veth0 up");
    NETNS_IP("link set veth1 up");
    NETNS_IP("route add default dev veth0");
    // Fixed neighbours, so nothing waits for an address resolution.
    NETNS_IP("neigh add 10.0.0.1 lladdr 02:00:00:00:00:01 dev veth0 nud permanent");
    NETNS_IP("neigh add 192.168.1.9 lladdr 02:00:00:00:00:09 dev veth0 nud permanent");
    QVERIFY(PrivateNetwork::waitUntilUp(QStringLiteral("veth0")));

    Collected got;
    TMonitorSocket m;
    m.setAddr(QStringLiteral("169.254.10.1"));
    m.setAddrMask(QStringLiteral("255.255.255.0"));
    m.setIgnoreLAN(true);
    m.addIgnoredAddress(QStringLiteral("192.168.1.4"));
    m.OnPacketEvent = got.handler();
    m.startCapture();

    // The test expects the ignored source's datagram to be dropped, the one between two
    // 192.168.1.x addresses to fall to the LAN filter, and the one leaving that range to stay.
    QVERIFY(sendUdp(QStringLiteral("192.168.1.4"), 40001, QStringLiteral("10.0.0.1"), 50000, "ignored source"));
    QVERIFY(sendUdp(QStringLiteral("192.168.1.5"), 40002, QStringLiteral("192.168.1.9"), 50000, "inside the LAN"));
    QVERIFY(sendUdp(QStringLiteral("192.168.1.5"), 40003, QStringLiteral("10.0.0.1"), 50000, "leaves the LAN"));
    // Sent last and from Addr: the wait ends when port 40009 arrives, which relies on the records
    // coming in sending order.
    QVERIFY(sendUdp(QStringLiteral("169.254.10.1"), 40009, QStringLiteral("10.0.0.1"), 50000, "last"));
    QTRY_VERIFY(!got.udpTo(50000).isEmpty() && got.udpTo(50000).last().portSource == 40009);

    QList<int> ports;
    for (const auto &p : got.udpTo(50000))
        ports << p.portSource;
    QCOMPARE(ports, (QList<int>{40003, 40009}));
    QVERIFY(!got.udpTo(50000).at(0).outbound); // another address of this host is not Addr
    QVERIFY(got.udpTo(50000).at(1).outbound);
    // Only what was delivered was counted.
    QCOMPARE(m.TotSendPackets() + m.TotRecvPackets(), got.records.size());
}

// A datagram longer than the monitor decodes is still counted whole and
// shown with the part the monitor keeps: no packet is missing from the totals.
void TestMonitorCapture::rawSocketCountsOverlongDatagrams()
{
    Collected got;
    TMonitorSocket m;
    m.setAddr(QStringLiteral("127.0.0.1"));
    m.OnPacketEvent = got.handler();
    m.startCapture();
    QUdpSocket receiver; // so that no port-unreachable answers join the capture
    QVERIFY(receiver.bind(QHostAddress(QStringLiteral("127.0.0.1")), 50001));
    QVERIFY(sendUdp(QStringLiteral("127.0.0.1"), 40001, QStringLiteral("127.0.0.1"), 50001, QByteArray(9000, 'x')));
    QVERIFY(sendUdp(QStringLiteral("127.0.0.1"), 40002, QStringLiteral("127.0.0.1"), 50001, "marker"));
    QTRY_COMPARE(got.udpTo(50001).size(), 2);
    const TPacketInfo longOne = got.udpTo(50001).first();
    QCOMPARE(longOne.portSource, 40001);
    // packetLength is the whole datagram plus a counted Ethernet header: 14+20+8+9000 = 9042.
    QCOMPARE(longOne.packetLength, 14 + 20 + 8 + 9000);
    QCOMPARE(longOne.dataLength, kRawReceiveLimit - 28); // as far as the monitor reads
    QCOMPARE(longOne.data, QByteArray(kRawReceiveLimit - 28, 'x'));
    QCOMPARE(got.udpTo(50001).last().data, QByteArray("marker"));
    QCOMPARE(m.TotSendPackets(), 2); // loopback shows each datagram once
    // Worked total: 9042 for the long datagram and 14+28+6 = 48 for the marker, 9090 bytes.
    QCOMPARE(m.TotSendBytes(), 14 + 28 + 9000 + 14 + 28 + 6);
}

// The kernel's ring is read on a capture thread; every packet is counted
// there, and only the records the owner wants reach it, on its thread.
void TestMonitorCapture::rawSocketRingHandsOverWantedRecords()
{
    Collected got;
    TMonitorSocket m;
    m.setAddr(QStringLiteral("127.0.0.1"));
    m.OnPacketEvent = got.handler();
    // Decides which records are handed over; datagrams to other ports are only counted.
    m.PacketWanted = [](const TPacketInfo &p) { return p.portDest == 50001; };
    m.startCapture();
    QVERIFY(m.usesRing());
    QUdpSocket receiver;
    QVERIFY(receiver.bind(QHostAddress(QStringLiteral("127.0.0.1")), 50001));
    QUdpSocket other;
    // Bound receivers keep port-unreachable replies out of the capture, as in the overlong test.
    QVERIFY(other.bind(QHostAddress(QStringLiteral("127.0.0.1")), 50002));
    // Each round sends one unwanted and one wanted datagram, 600 in all, hence 300 records and 600
    // sent packets below.
    constexpr int count = 300;
    for (int i = 0; i < count; ++i) {
        QVERIFY(sendUdp(QStringLiteral("127.0.0.1"), 40001, QStringLiteral("127.0.0.1"), 50002, "not wanted"));
        QVERIFY(sendUdp(QStringLiteral("127.0.0.1"), 40001, QStringLiteral("127.0.0.1"), 50001, QByteArray::number(i)));
    }
    QTRY_COMPARE(got.udpTo(50001).size(), count);
    QCOMPARE(got.records.size(), count); // the others stayed on the capture thread
    // Payloads 0..299 must arrive in that order, so the handover keeps sending order.
    for (int i = 0; i < count; ++i)
        QCOMPARE(got.udpTo(50001).at(i).data, QByteArray::number(i));
    QCOMPARE(m.TotSendPackets(), 2 * count);
    // Neither the kernel's ring nor the handover may lose anything at this rate.
    QCOMPARE(m.KernelDrops(), quint64(0));
    QCOMPARE(m.droppedRecords(), std::size_t(0));
}

// The last packets captured, saved as a pcap file: tcpdump reads it, and so
// does the program's own reader, byte for byte as far as each was kept.
void TestMonitorCapture::savedCaptureReadsBack()
{
    TMonitorSocket m;
    m.setAddr(QStringLiteral("127.0.0.1"));
    // A handler that keeps nothing; the saved packets come from the monitor's own store.
    m.OnPacketEvent = [](QObject *, const TPacketInfo &) {};
    m.startCapture();
    QUdpSocket receiver;
    QVERIFY(receiver.bind(QHostAddress(QStringLiteral("127.0.0.1")), 50001));
    const QList<QByteArray> payloads{"first", QByteArray(1000, 'y'), "last"};
    for (const QByteArray &payload : payloads)
        QVERIFY(sendUdp(QStringLiteral("127.0.0.1"), 40001, QStringLiteral("127.0.0.1"), 50001, payload));
    // Waits for the three sends to be counted before checking how many were kept.
    QTRY_COMPARE(m.TotSendPackets(), 3);
    QCOMPARE(m.capturedPacketsKept(), std::size_t(3));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saved.pcap"));
    QString why;
    // On failure, why holds the reason, which the failure message shows.
    QVERIFY2(m.saveCapture(path, &why), qPrintable(why));

    TPcapReader reader;
    QVERIFY2(reader.open(path), qPrintable(reader.message()));
    // The saved file holds bare IPv4 datagrams, so each record is 20+8 header bytes plus the
    // payload, without the 14 that the live counts add.
    QCOMPARE(reader.linkType(), kLinkTypeRaw);
    TPcapRecord r;
    for (const QByteArray &payload : payloads) {
        QCOMPARE(reader.next(r), TPcapReader::Result::Record);
        // wireLength keeps the full datagram size even where the kept bytes are cut.
        QCOMPARE(r.wireLength, quint32(28 + payload.size()));
        const QByteArray kept(reinterpret_cast<const char *>(r.bytes.data()), qsizetype(r.bytes.size()));
        // Records are cut at kSnapLength; the 1000-byte payload shows how much of a long one
        // survives, whatever that length is.
        QCOMPARE(kept.size(), std::min<qsizetype>(28 + payload.size(), TCaptureRing::kSnapLength));
        QCOMPARE(kept.mid(28), payload.left(TCaptureRing::kSnapLength - 28));
    }
    QCOMPARE(reader.next(r), TPcapReader::Result::End);

    QProcess tcpdump;
    tcpdump.start(QStringLiteral("tcpdump"), {QStringLiteral("-nn"), QStringLiteral("-r"), path});
    QVERIFY(tcpdump.waitForFinished(30000));
    QCOMPARE(tcpdump.exitCode(), 0);
    const QStringList lines = QString::fromLatin1(tcpdump.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    // tcpdump takes the UDP length from the header, so it says 1000 even where the file keeps
    // fewer bytes.
    QVERIFY2(lines[1].contains(QStringLiteral("IP 127.0.0.1.40001 > 127.0.0.1.50001: UDP, length 1000")), qPrintable(lines[1]));

    // A folder that does not exist: a clear reason, no file.
    QVERIFY(!m.saveCapture(dir.filePath(QStringLiteral("missing/saved.pcap")), &why));
    QVERIFY2(why.contains(QStringLiteral("missing/saved.pcap")), qPrintable(why));
}

void TestMonitorCapture::rawSocketStartFailures()
{
    TMonitorSocket m;
    m.setAddr(QStringLiteral("10.99.99.99"));
    try {
        m.startCapture();
        QFAIL("an address no interface owns must fail");
    } catch (const VeltraError &e) {
        // The error text names the failing step in parentheses, here Bind.
        QVERIFY2(e.text().endsWith(QLatin1String(" in Bind)")), qPrintable(e.text()));
    }
    QVERIFY(!m.isCapturing());

    m.setAddr(QStringLiteral("127.0.0.1"));
    m.startCapture();
    try {
        m.setAddr(QStringLiteral("127.0.0.2"));
        QFAIL("Addr must not change while capturing");
    } catch (const VeltraError &e) {
        QCOMPARE(e.text(), QStringLiteral("Cannot change Addr if not closed"));
    }
    m.setAddr(QStringLiteral("127.0.0.1")); // the same value is fine
    m.stopCapture();
    m.setAddr(QStringLiteral("127.0.0.2"));
    QCOMPARE(m.Addr(), QStringLiteral("127.0.0.2"));
}

void TestMonitorCapture::withoutNetRawTheStartIsRefused()
{
    // setpriv starts this program again with net_raw removed from the inherited and bounding sets,
    // so the child's raw socket is refused.
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        VELTRA_SKIP_OR_FAIL(QStringLiteral("setpriv (util-linux) is not installed"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildModeVar), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(setpriv, {QStringLiteral("--inh-caps=-net_raw"), QStringLiteral("--bounding-set=-net_raw"),
                          QCoreApplication::applicationFilePath()});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    // Expected: the socket error, not capturing, and nothing counted.
    QCOMPARE(QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed(),
             QStringLiteral("Permission denied (#10013 in socket)|0|0"));
}

void TestMonitorCapture::localAddressList()
{
    // The list starts as loopback's address alone.
    QCOMPARE(LocalAddressList(), QStringList{QStringLiteral("127.0.0.1")});
    // Interface order: a veth pair registers its peer first (eth1, eth0, eth3, eth2).
    NETNS_IP("link add eth0 type veth peer name eth1");
    NETNS_IP("link add eth2 type veth peer name eth3");
    NETNS_IP("addr add 10.2.2.2/8 dev eth1"); // stays down
    NETNS_IP("addr add 169.254.10.1/16 dev eth0");
    NETNS_IP("addr add 169.254.10.3/16 dev eth0");
    NETNS_IP("addr add 10.1.1.1/8 dev eth2");
    NETNS_IP("link set eth0 up");
    NETNS_IP("link set eth2 up");
    // eth1's address is left out because eth1 stays down; eth0's two addresses keep the order they
    // were added in, then comes eth2's.
    QCOMPARE(LocalAddressList(),
             (QStringList{QStringLiteral("169.254.10.1"), QStringLiteral("169.254.10.3"), QStringLiteral("10.1.1.1")}));
}

namespace {
// A veth pair in the namespace; frames sent out of one end are seen on it.
bool makeVethPair()
{
    for (const char *args : {"link add veth0 type veth peer name veth1", "addr add 169.254.20.1/16 brd + dev veth0",
                             "link set veth0 up", "link set veth1 up"})
        if (!PrivateNetwork::ip(QString::fromLatin1(args)).isEmpty())
            return false;
    return PrivateNetwork::waitUntilUp(QStringLiteral("veth0"));
}

QList<TPacketInfo> arpRecords(const Collected &got)
{
    // 0x0806 is the ARP EtherType, as pb::arpRequest writes it.
    QList<TPacketInfo> out;
    for (const auto &p : got.records)
        if (p.etherType == 0x0806)
            out << p;
    return out;
}
} // namespace

void TestMonitorCapture::pcapSeesArpWhenNonIpAllowed()
{
    if (!packetLibrary())
        VELTRA_SKIP_OR_FAIL(QStringLiteral("libpcap is not installed"));
    QVERIFY(makeVethPair());
    Collected got;
    TMonitorPcap m;
    // The names are joined into the failure message, so a missing veth0 shows what was found
    // instead.
    QVERIFY2(m.AdapterNameList().contains(QStringLiteral("veth0")), qPrintable(m.AdapterNameList().join(',')));
    // Each adapter name has its description at the same index.
    QCOMPARE(m.AdapterDescList().size(), m.AdapterNameList().size());
    QVERIFY(!m.PacketVersion().isEmpty());
    m.setMonAdapter(QStringLiteral("veth0"));
    m.setIgnoreNonIP(false);
    m.setPromiscuous(true);
    m.OnPacketEvent = got.handler();
    m.startCapture();
    QVERIFY2(m.Connected(), qPrintable(m.LastError()));
    QCOMPARE(m.adapterMac(), interfaceMac("veth0"));

    const TMacAddr mac = interfaceMac("veth0");
    const QByteArray arp = pb::arpRequest(mac, pb::ip(169, 254, 20, 1), pb::ip(169, 254, 20, 2));
    QVERIFY(sendFrame("veth0", arp));
    QTRY_VERIFY(!arpRecords(got).isEmpty());

    const TPacketInfo p = arpRecords(got).first();
    // 42 = a 14-byte Ethernet header plus the 28-byte ARP message; the data is just the message.
    QCOMPARE(p.packetLength, 42);
    QCOMPARE(p.dataLength, 28);
    QCOMPARE(p.data, arp.mid(14));
    QCOMPARE(p.etherSource, mac);
    // Sent from veth0's own MAC, so the frame counts as outbound and as sent.
    QVERIFY(p.outbound);
    QVERIFY(m.TotSendPackets() >= 1);
    const TPacketLine line = FormatPacketLine(p, false);
    QVERIFY2(line.line.mid(12).startsWith(QStringLiteral(" ARP    42  %1    > ff-ff-ff-ff-ff-ff ").arg(MacToText(mac))),
             qPrintable(line.line));
    // A non-IP record has no address:port destination, so that column stays empty.
    QCOMPARE(line.destination, QString());

    // A second start while running is refused and leaves the capture alone.
    m.startCapture();
    QCOMPARE(m.LastError(), QStringLiteral("PCap Driver Already Running"));
    QVERIFY(m.Connected());
    m.stopCapture();
    QVERIFY(!m.Connected());
    // Stopping also releases the library's capture handle.
    QVERIFY(m.captureHandle() == nullptr);
}

void TestMonitorCapture::pcapDropsArpWhenNonIpIgnored()
{
    if (!packetLibrary())
        VELTRA_SKIP_OR_FAIL(QStringLiteral("libpcap is not installed"));
    QVERIFY(makeVethPair());
    Collected got;
    TMonitorPcap m;
    m.setMonAdapter(QStringLiteral("veth0"));
    m.setIgnoreNonIP(true);
    // Promiscuous mode is off here; frames sent out of veth0 are still seen on it.
    m.setPromiscuous(false);
    m.OnPacketEvent = got.handler();
    m.startCapture();
    QVERIFY2(m.Connected(), qPrintable(m.LastError()));

    const TMacAddr mac = interfaceMac("veth0");
    const TMacAddr peer = interfaceMac("veth1");
    const QByteArray arp = pb::arpRequest(mac, pb::ip(169, 254, 20, 1), pb::ip(169, 254, 20, 2));
    const QByteArray udp = pb::ether(peer, mac, 0x0800,
                                     pb::ipv4(pb::ip(169, 254, 20, 1), pb::ip(169, 254, 20, 2), 17, pb::udp(40000, 50000, "marker")));
    // ARP goes first, so by the time the later UDP frame has been delivered, an ARP record would
    // already be there had it been passed on.
    QVERIFY(sendFrame("veth0", arp));
    QVERIFY(sendFrame("veth0", udp));
    QTRY_VERIFY(!got.udpTo(50000).isEmpty());
    QVERIFY(arpRecords(got).isEmpty());
    // Everything counted is delivered; the ARP frame was neither.
    QTRY_COMPARE(m.TotSendPackets() + m.TotRecvPackets(), got.records.size());
    QCOMPARE(got.udpTo(50000).first().data, QByteArray("marker"));
    // Sent from veth0's own MAC, so it is outbound.
    QVERIFY(got.udpTo(50000).first().outbound);
}

void TestMonitorCapture::pcapAdapterAddresses()
{
    if (!packetLibrary())
        VELTRA_SKIP_OR_FAIL(QStringLiteral("libpcap is not installed"));
    QVERIFY(makeVethPair());
    TMonitorPcap m;
    QStringList addresses, masks, broadcasts;
    QCOMPARE(m.readAdapterAddresses(QStringLiteral("veth0"), &addresses, &masks, &broadcasts), 1);
    QCOMPARE(addresses, QStringList{QStringLiteral("169.254.20.1")});
    QCOMPARE(masks, QStringList{QStringLiteral("255.255.0.0")});
    QCOMPARE(broadcasts, QStringList{QStringLiteral("169.254.255.255")});
    // veth1 has no address, so the result is 0, and that sets no error.
    QCOMPARE(m.readAdapterAddresses(QStringLiteral("veth1"), &addresses, &masks, &broadcasts), 0);
    QCOMPARE(m.LastError(), QString());
}

int main(int argc, char **argv)
{
    // The child-mode check comes first, so a copy started again prints one line and exits instead
    // of running the tests.
    if (qEnvironmentVariableIsSet(kChildModeVar)) {
        // runChild uses Qt types, so the child gets its own application object too.
        QCoreApplication app(argc, argv);
        return runChild();
    }
    QCoreApplication app(argc, argv);
    TestMonitorCapture test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_monitor_capture.moc"
