// The monitors' filtering, counting and packet-library logic, fed with
// crafted datagrams and a scripted packet library: no rights needed.
#include "adapter_lists.h"
#include "monitor_pcap.h"
#include "monitor_socket.h"
#include "collected_packets.h"
#include "packet_builder.h"
#include "packet_text.h"
#include "veltra_error.h"
#include "winsock_errors.h"
#include <QtTest>
#include <cstring>

namespace {

// Tests for TMonitorSocket and TMonitorPcap that need no capture rights. The socket tests pass
// datagrams straight to handleDatagram, then read the send and receive totals and the records that
// a Collected handler gathers. The pcap tests build the monitor over FakeLibrary's PacketApi,
// whose lambdas record what the monitor asked for (filter, snap length, opens, closes,
// allocations, reads) and fail on demand through failAt. frameBlock packs frames into a block, and
// each fake read hands out one queued block. Free helpers such as InitialAdapterIndex and
// parseAdapterNames16 are checked directly, with table rows from the _data slots. kOwnMac is the
// address the fake's MAC request reports.
const TMacAddr kOwnMac{0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
const TMacAddr kOtherMac{0x02, 0x66, 0x77, 0x88, 0x99, 0xaa};


// Builds a bare IPv4/UDP datagram with no Ethernet header, from port 1234 to port 50000. The
// socket tests expect the monitor to count it as its size plus 14 bytes, the length of an Ethernet
// header.
QByteArray udpDatagram(const QString &from, const QString &to, const QByteArray &payload = "x")
{
    TIpAddr a, b;
    TextToIp(from, a);
    TextToIp(to, b);
    return pb::ipv4(a, b, 17, pb::udp(1234, 50000, payload));
}

// A block as the packet library returns it: frame headers and frames.
QByteArray frameBlock(const QList<QPair<QByteArray, quint32>> &frames, quint32 seconds = 0)
{
    QByteArray block;
    for (const auto &f : frames) {
        TFrameHeader h;
        // Every frame in the block gets the same seconds. Blocks built with 0 lead
        // captureThroughLibrary to expect the fixed day count 25569 plus the local offset.
        h.seconds = seconds;
        h.capturedLength = quint32(f.first.size());
        // The wire length can exceed the captured bytes, which mimics a frame cut short by the
        // snap length, as with udpIn.left(60) sent with its full size.
        h.wireLength = f.second;
        h.headerLength = kFrameHeaderStride;
        // The record is sized by frameRecordSize, so the next header starts where the monitor's
        // parser expects it. The zero fill makes any padding after the frame zero.
        QByteArray record(qsizetype(frameRecordSize(h.headerLength, h.capturedLength)), '\0');
        writeFrameHeader(reinterpret_cast<std::uint8_t *>(record.data()), h);
        std::memcpy(record.data() + kFrameHeaderStride, f.first.constData(), size_t(f.first.size()));
        block += record;
    }
    return block;
}

// A packet library whose answers the test scripts.
struct FakeLibrary {
    // Two NUL-ended names, an empty string ending the name list, then two descriptions and a final
    // empty string. The explicit 46 takes in every byte, including the literal's own trailing NUL,
    // which a char-pointer constructor would cut at the first NUL.
    QByteArray names = QByteArray("eth0\0eth1\0\0Dial-up adapter\0Gigabit Ethernet\0\0", 46);
    // wideAdapterNames checks that addressEntriesAreShort is false for this same text, and the
    // fake's net-info answer below writes long entries.
    QString version = QStringLiteral("libpcap version 1.10.3");
    QString failAt;                 // the operation that fails
    QList<QByteArray> blocks;       // what successive reads return
    // The tests compare these counters, for example freed against allocated after a failed start,
    // and reads against a time bound.
    int opened = 0, closed = 0, allocated = 0, freed = 0, reads = 0;
    std::uint32_t lastFilter = 0;
    int lastSnap = 0;
    // The fake only hands this pointer back and never dereferences it.
    TPacketAdapter *const adapter = reinterpret_cast<TPacketAdapter *>(0x1000);
    PacketApi api;
    bool withNetInfo = true;

    FakeLibrary()
    {
        // Every lambda captures this, so a FakeLibrary must outlive the monitor that uses its api
        // and must not be copied or moved once built.
        api.PacketGetVersion = [this] { return version; };
        api.PacketGetDriverVersion = [] { return QStringLiteral("fake driver 1"); };
        api.PacketGetAdapterNames = [this](char *buffer, std::uint32_t *size) {
            // A buffer smaller than the name block counts as a failure, and *size is left as it
            // was.
            if (failAt == "names" || std::uint32_t(names.size()) > *size)
                return false;
            std::memcpy(buffer, names.constData(), size_t(names.size()));
            return true;
        };
        api.PacketOpenAdapter = [this](const char *) -> TPacketAdapter * {
            if (failAt == "open")
                return nullptr;
            ++opened;
            return adapter;
        };
        api.PacketCloseAdapter = [this](TPacketAdapter *) { ++closed; };
        api.PacketSetHwFilter = [this](TPacketAdapter *, std::uint32_t f) {
            lastFilter = f;
            return failAt != "filter";
        };
        api.PacketGetNetType = [this](TPacketAdapter *, TNetType *) { return failAt != "nettype"; };
        // Returns the value just stored, so the monitor sees success unless it asked for a snap
        // length of 0. Tests read lastSnap: 2000 normally, 68 with data ignored.
        api.PacketSetSnapLen = [this](TPacketAdapter *, int snap) { return lastSnap = snap; };
        // Each packet object is a real heap object, freed in PacketFreePacket. The allocated and
        // freed counts let a test prove no object leaks on any exit path.
        api.PacketAllocatePacket = [this]() -> TPacketObject * {
            if (failAt == "packet")
                return nullptr;
            ++allocated;
            return new TPacketObject;
        };
        // Never fails; readContinuesAnEarlierBlock calls it directly to bind its own buffer to a
        // packet object.
        api.PacketInitPacket = [](TPacketObject *p, void *b, std::uint32_t n) {
            p->buffer = static_cast<std::uint8_t *>(b);
            p->length = n;
        };
        api.PacketFreePacket = [this](TPacketObject *p) {
            ++freed;
            delete p;
        };
        api.PacketSetBuff = [this](TPacketAdapter *, int) { return failAt != "buff"; };
        api.PacketSetReadTimeout = [](TPacketAdapter *, int) { return true; };
        api.PacketRequest = [this](TPacketAdapter *, bool, TPacketOidData *r) {
            // Only the current-address request is answered. It copies the six bytes of kOwnMac, so
            // the monitor's adapter MAC equals kOwnMac.
            if (failAt == "mac" || r->oid != kOidCurrentAddress)
                return false;
            std::memcpy(r->data, kOwnMac.data(), 6);
            return true;
        };
        api.PacketReceivePacket = [this](TPacketAdapter *, TPacketObject *p, bool) {
            ++reads;
            // Zeroed first, so a failing read or a read with nothing queued reports no bytes.
            p->bytesReceived = 0;
            if (failAt == "read")
                return false;
            if (blocks.isEmpty()) {
                // With the queue empty, the sleep keeps a capture loop that keeps reading from
                // spinning while a test waits.
                QThread::msleep(5); // a read time-out with nothing seen
                return true;
            }
            // Blocks are consumed in order, one per read; captureThroughLibrary queues two blocks
            // and so needs at least two reads.
            const QByteArray b = blocks.takeFirst();
            std::memcpy(p->buffer, b.constData(), size_t(b.size()));
            p->bytesReceived = std::uint32_t(b.size());
            return true;
        };
        api.PacketGetNetInfoEx = [this](const char *, std::uint8_t *entries, int *count) {
            TAdapterAddress a;
            a.address = pb::ip(169, 254, 1, 2);
            a.mask = pb::ip(255, 255, 0, 0);
            a.broadcast = pb::ip(169, 254, 255, 255);
            writeLongAddressEntry(entries, 0, a);
            a.address = pb::ip(10, 0, 0, 2);
            a.mask = pb::ip(255, 0, 0, 0);
            a.broadcast = pb::ip(10, 255, 255, 255);
            writeLongAddressEntry(entries, 1, a);
            *count = 2;
            return failAt != "netinfo";
        };
    }
};

} // namespace

// Each slot ending in _data supplies the rows for the slot of the same name without the suffix,
// which QFETCHes them.
class TestMonitorLogic : public QObject {
    Q_OBJECT
private slots:
    void socketFilters_data();
    void socketFilters();
    void ignoreListParsing();
    void socketWithoutHandlerOnlyCounts();
    void socketIgnoreData();
    void largeTcpSendsCountWirePackets_data();
    void largeTcpSendsCountWirePackets();
    void socketAddressErrors_data();
    void socketAddressErrors();
    void noPacketLibrary();
    void missingLibpcapLoadsNothing();
    void adapterListsFromLibrary();
    void initialAdapter_data();
    void initialAdapter();
    void wideAdapterNames();
    void openFailures_data();
    void openFailures();
    void captureThroughLibrary();
    void readContinuesAnEarlierBlock();
    void macFailureDoesNotStopStart();
    void readFailuresArePaced();
};

// Each row: filter settings, one datagram, whether it is kept.
void TestMonitorLogic::socketFilters_data()
{
    QTest::addColumn<QStringList>("ignored");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("ignoreLan");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("outbound");

    // One host and one broadcast address, so one row can drop by source and another by
    // destination.
    const QStringList defaults{QStringLiteral("192.168.1.4"), QStringLiteral("192.168.1.255")};
    QTest::newRow("own address sends") << defaults << "" << false << "192.168.1.10" << "255.255.255.255" << true << true;
    QTest::newRow("others receive") << defaults << "" << false << "192.168.1.20" << "255.255.255.255" << true << false;
    QTest::newRow("ignored source") << defaults << "" << false << "192.168.1.4" << "192.168.1.10" << false << false;
    QTest::newRow("ignored destination") << defaults << "" << false << "192.168.1.10" << "192.168.1.255" << false << true;
    QTest::newRow("lan dropped") << QStringList() << "255.255.255.0" << true << "192.168.1.5" << "192.168.1.9" << false << false;
    QTest::newRow("leaving lan kept") << QStringList() << "255.255.255.0" << true << "192.168.1.5" << "10.0.0.1" << true << false;
    QTest::newRow("to 0.0.0.0 dropped") << QStringList() << "255.255.255.0" << true << "192.168.1.5" << "0.0.0.0" << false << false;
    QTest::newRow("lan off") << QStringList() << "255.255.255.0" << false << "192.168.1.5" << "192.168.1.9" << true << false;
    // A blank mask turns the LAN rule off even with ignoreLan set.
    QTest::newRow("no mask, no lan rule") << QStringList() << " " << true << "192.168.1.5" << "192.168.1.9" << true << false;
}

void TestMonitorLogic::socketFilters()
{
    QFETCH(QStringList, ignored);
    QFETCH(QString, mask);
    QFETCH(bool, ignoreLan);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, kept);
    QFETCH(bool, outbound);

    Collected got;
    TMonitorSocket m;
    m.setAddr(QStringLiteral("192.168.1.10"));
    m.setAddrMask(mask);
    m.setIgnoreLAN(ignoreLan);
    for (const QString &a : ignored)
        m.addIgnoredAddress(a);
    m.OnPacketEvent = got.handler();
    // The start fails without rights or without the address, but takes the
    // settings first, as every start does.
    try {
        m.startCapture();
    } catch (const VeltraError &) {
    }
    // Stopping after a failed start leaves the filter settings in place for the direct feed below.
    m.stopCapture();

    const QByteArray d = udpDatagram(from, to);
    // Fed straight to the handler, so no socket or rights are involved.
    m.handleDatagram(pb::bytes(d));
    QCOMPARE(got.records.size(), kept ? 1 : 0);
    // Exactly one of the two packet counters rises for a kept datagram, and neither rises for a
    // dropped one.
    QCOMPARE(m.TotSendPackets() + m.TotRecvPackets(), kept ? 1 : 0);
    if (kept) {
        QCOMPARE(got.records[0].outbound, outbound);
        QCOMPARE(outbound ? m.TotSendBytes() : m.TotRecvBytes(), qint64(d.size() + 14));
        QCOMPARE(got.records[0].packetLength, int(d.size() + 14));
    }
}

void TestMonitorLogic::ignoreListParsing()
{
    TMonitorSocket m;
    // Seven texts, including blank, malformed, repeated and 0.x ones, leave two entries;
    // clearIgnoredAddresses then empties the list.
    for (const char *t : {"", "abc", "1.2.3", "10.0.0.2", "10.0.0.1", "10.0.0.2", "0.1.2.3"})
        m.addIgnoredAddress(QString::fromLatin1(t));
    QCOMPARE(m.ignoreList().count(), 2);
    m.clearIgnoredAddresses();
    QCOMPARE(m.ignoreList().count(), 0);
}

void TestMonitorLogic::socketWithoutHandlerOnlyCounts()
{
    TMonitorSocket m;
    const QByteArray d = udpDatagram(QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"));
    // No OnPacketEvent is set and no own address is set, yet each datagram is still counted, and
    // counted as received.
    m.handleDatagram(pb::bytes(d));
    m.handleDatagram(pb::bytes(d));
    QCOMPARE(m.TotRecvPackets(), 2);
    QCOMPARE(m.TotRecvBytes(), qint64(2 * (d.size() + 14)));
    QCOMPARE(m.TotSendPackets(), 0);
}

void TestMonitorLogic::socketIgnoreData()
{
    Collected got;
    TMonitorSocket m;
    m.setIgnoreData(true);
    m.OnPacketEvent = got.handler();
    m.handleDatagram(pb::bytes(udpDatagram(QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"), "payload")));
    QCOMPARE(got.records.size(), 1);
    // dataLength still gives the UDP payload length, 7 for "payload", while the bytes themselves
    // are withheld.
    QCOMPARE(got.records[0].dataLength, 7);
    QVERIFY(got.records[0].data.isEmpty());
    QCOMPARE(got.records[0].portDest, 50000);
    QVERIFY(got.records[0].timestamp > 40000); // a real date-time
}

// A TCP send larger than the link (segmentation offload hands the capture
// one datagram of up to 64 KB) counts as the packets that go on the wire:
// payload cut to the link's size, each piece with its own headers. The
// link here is the usual 1500 bytes.
void TestMonitorLogic::largeTcpSendsCountWirePackets_data()
{
    QTest::addColumn<int>("payload");
    QTest::addColumn<int>("packets");
    // 1500 minus 20 bytes of IP header and 20 of TCP header leaves 1460 bytes of payload per
    // segment, so 1460 fits one packet and 1461 needs two.
    QTest::newRow("one full segment") << 1460 << 1;
    QTest::newRow("just over") << 1461 << 2;
    // 65000 / 1460 is about 44.5, which rounds up to 45 wire packets.
    QTest::newRow("64 KB") << 65000 << 45;
}

void TestMonitorLogic::largeTcpSendsCountWirePackets()
{
    QFETCH(int, payload);
    QFETCH(int, packets);
    Collected got;
    TMonitorSocket m;
    m.OnPacketEvent = got.handler();
    const QByteArray d = pb::ipv4(pb::ip(10, 0, 0, 1), pb::ip(10, 0, 0, 2), 6,
                                  pb::tcp(443, 50123, 0x18, QByteArray(payload, 'x')));
    m.handleDatagram(pb::bytes(d));
    QCOMPARE(m.TotRecvPackets(), packets);
    // Each wire packet adds 54 header bytes (14 + 20 + 20). For 1461 bytes of payload that gives
    // 1461 + 2 × 54 = 1569.
    QCOMPARE(m.TotRecvBytes(), qint64(payload) + qint64(packets) * (14 + 20 + 20));
    QCOMPARE(got.records.size(), 1); // one line for the send
    // The record's length is the whole send plus 14 bytes, not the length of one segment.
    QCOMPARE(got.records[0].packetLength, int(d.size() + 14));
}

void TestMonitorLogic::socketAddressErrors_data()
{
    QTest::addColumn<QString>("addr");
    QTest::addColumn<QString>("error");
    // A blank address fails before any resolution is tried.
    QTest::newRow("empty") << "  " << "listen: address not assigned";
    QTest::newRow("bad dotted") << "1.2.3.400" << "Winsock Resolve Host: '1.2.3.400' Invalid IP address.";
    // A name that cannot be resolved reports Winsock error 11001 with its description from
    // winsockErrorDescription.
    QTest::newRow("name") << "unit-host"
                          << QStringLiteral("Winsock Resolve Host: Cannot convert host address 'unit-host' - %1 (#11001)")
                                 .arg(winsockErrorDescription(11001));
}

void TestMonitorLogic::socketAddressErrors()
{
    QFETCH(QString, addr);
    QFETCH(QString, error);
    TMonitorSocket m;
    m.setAddr(addr);
    try {
        m.startCapture();
        QFAIL("the start must fail");
    } catch (const VeltraError &e) {
        QCOMPARE(e.text(), error);
    }
    // A failed start leaves the monitor not capturing.
    QVERIFY(!m.isCapturing());
    // socketErrorText formats the error's description, its number and the call that failed.
    QCOMPARE(socketErrorText(10013, QStringLiteral("socket")), QStringLiteral("Permission denied (#10013 in socket)"));
}

void TestMonitorLogic::noPacketLibrary()
{
    // A null PacketApi leaves every library query answering with the same load-failure text.
    TMonitorPcap m(nullptr, nullptr);
    QCOMPARE(m.PacketVersion(), QStringLiteral("Cannot load packet.dll"));
    QCOMPARE(m.DriverVersion(), QStringLiteral("Cannot load packet.dll"));
    QCOMPARE(m.LastError(), QStringLiteral("Cannot load packet.dll"));
    QVERIFY(m.AdapterNameList().isEmpty());
    QVERIFY(!m.refreshAdapters());
    QStringList a, b, c;
    QCOMPARE(m.readAdapterAddresses(QStringLiteral("eth0"), &a, &b, &c), 0);
    QCOMPARE(m.LastError(), QStringLiteral("Cannot load packet.dll"));
    // Unlike TMonitorSocket, this start does not throw; it reports through LastError, and here the
    // no-adapter text replaces the load-failure text.
    m.startCapture();
    QCOMPARE(m.LastError(), QStringLiteral("No Adaptors Found to Monitor"));
    QVERIFY(!m.Connected());
}

void TestMonitorLogic::missingLibpcapLoadsNothing()
{
    QVERIFY(loadPacketLibrary({QStringLiteral("libpcap-does-not-exist.so.9")}) == nullptr);
}

void TestMonitorLogic::adapterListsFromLibrary()
{
    FakeLibrary lib;
    // The constructor already reads the adapter list: names before the empty string, descriptions
    // after it, with eth0 chosen as the monitored adapter.
    TMonitorPcap m(nullptr, &lib.api);
    QCOMPARE(m.AdapterNameList(), (QStringList{QStringLiteral("eth0"), QStringLiteral("eth1")}));
    QCOMPARE(m.AdapterDescList(), (QStringList{QStringLiteral("Dial-up adapter"), QStringLiteral("Gigabit Ethernet")}));
    QCOMPARE(m.MonAdapter(), QStringLiteral("eth0"));
    QCOMPARE(m.DriverVersion(), QStringLiteral("fake driver 1"));
    QCOMPARE(m.LastError(), QString());

    QStringList addresses, masks, broadcasts;
    // Returns the number of entries and fills three parallel lists in entry order.
    QCOMPARE(m.readAdapterAddresses(QStringLiteral("eth1"), &addresses, &masks, &broadcasts), 2);
    QCOMPARE(addresses, (QStringList{QStringLiteral("169.254.1.2"), QStringLiteral("10.0.0.2")}));
    QCOMPARE(masks, (QStringList{QStringLiteral("255.255.0.0"), QStringLiteral("255.0.0.0")}));
    QCOMPARE(broadcasts, (QStringList{QStringLiteral("169.254.255.255"), QStringLiteral("10.255.255.255")}));
    QString error;
    // A null list pointer gives 0 and an error text instead of a partial fill.
    QCOMPARE(ReadAdapterAddresses(&lib.api, QStringLiteral("eth1"), &addresses, nullptr, &broadcasts, error), 0);
    QCOMPARE(error, QStringLiteral("String List not intialised"));

    lib.failAt = "netinfo";
    // A failing net-info call returns 0, sets the error and leaves the lists empty.
    QCOMPARE(m.readAdapterAddresses(QStringLiteral("eth1"), &addresses, &masks, &broadcasts), 0);
    QCOMPARE(m.LastError(), QStringLiteral("Failed to get adaptor names"));
    QVERIFY(addresses.isEmpty());

    lib.api.PacketGetNetInfoEx = nullptr; // optional: its absence is no error
    QCOMPARE(m.readAdapterAddresses(QStringLiteral("eth1"), &addresses, &masks, &broadcasts), 0);
    QCOMPARE(m.LastError(), QString());
    lib.api.PacketGetDriverVersion = nullptr;
    // With the driver-version call absent, the text falls back to a fixed message.
    QCOMPARE(DriverVersionText(&lib.api), QStringLiteral("Version not available"));

    lib.failAt = "names";
    // A failed name read empties the adapter list and makes refreshAdapters return false.
    QVERIFY(!m.refreshAdapters());
    QCOMPARE(m.LastError(), QStringLiteral("Failed to get adaptor names"));
    QVERIFY(m.AdapterNameList().isEmpty());
    QCOMPARE(ReadAdapterNames(&lib.api, nullptr, &addresses, error), 0);
    QCOMPARE(error, QStringLiteral("String List not intialised"));
}

void TestMonitorLogic::initialAdapter_data()
{
    QTest::addColumn<QStringList>("descriptions");
    QTest::addColumn<int>("index");
    // The rows pick the first description that does not contain dial-up, in any letter case, or
    // else the last one. An empty list gives -1.
    QTest::newRow("none") << QStringList() << -1;
    QTest::newRow("one dial-up") << QStringList{"Dial-up Networking"} << 0;
    QTest::newRow("card after dial-ups") << QStringList{"Dial-up Networking", "WAN (dial-up) miniport", "Gigabit Ethernet adapter"} << 2;
    QTest::newRow("only dial-ups") << QStringList{"Dial-up A", "Dial-up B"} << 1;
    QTest::newRow("card first") << QStringList{"Ethernet adapter", "Dial-up Networking"} << 0;
}

void TestMonitorLogic::initialAdapter()
{
    QFETCH(QStringList, descriptions);
    QFETCH(int, index);
    QCOMPARE(InitialAdapterIndex(descriptions), index);
}

void TestMonitorLogic::wideAdapterNames()
{
    // The wide-name choice holds for "3.0 alpha" only when the second argument is true, and never
    // for "4.1.0.2980".
    QVERIFY(adapterNamesAreWide(QStringLiteral("3.0 alpha"), true));
    QVERIFY(!adapterNamesAreWide(QStringLiteral("3.0 alpha"), false));
    QVERIFY(!adapterNamesAreWide(QStringLiteral("4.1.0.2980"), true));
    QVERIFY(addressEntriesAreShort(QStringLiteral("2.3.1")));
    QVERIFY(!addressEntriesAreShort(QStringLiteral("2.3")));
    QVERIFY(!addressEntriesAreShort(QStringLiteral("libpcap version 1.10.3")));

    QByteArray block;
    // Each character is written as its low byte followed by a zero byte, building the 16-bit name
    // the parser expects.
    for (QChar c : QStringLiteral("\\Device\\NPF_{A}"))
        block += char(c.unicode()) + QByteArray(1, '\0');
    block += QByteArray(4, '\0'); // end of the name, then an empty name
    // The descriptions follow the wide names as 8-bit text: 15 characters plus two NULs make 17
    // bytes. The trailing space does not appear in the parsed description.
    block += QByteArray("Intel PRO/1000 \0\0", 17);
    QStringList names, descriptions;
    parseAdapterNames16(pb::bytes(block), names, descriptions);
    QCOMPARE(names, QStringList{QStringLiteral("\\Device\\NPF_{A}")});
    QCOMPARE(descriptions, QStringList{QStringLiteral("Intel PRO/1000")});
}

void TestMonitorLogic::openFailures_data()
{
    QTest::addColumn<QString>("failAt");
    QTest::addColumn<bool>("promiscuous");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("closes");
    // A failed open leaves nothing to close. Every later failure must close the adapter exactly
    // once.
    QTest::newRow("open") << "open" << true << "Cannot Open Adapter \"eth0\"" << 0;
    // The filter text names the mode that was asked for, so the promiscuous setting changes the
    // error.
    QTest::newRow("promiscuous") << "filter" << true << "Cannot set Device Filter to Promiscuous mode" << 1;
    QTest::newRow("directed") << "filter" << false << "Cannot set Device Filter to Directed mode" << 1;
    QTest::newRow("net type") << "nettype" << true << "Cannot determine network type and speed" << 1;
    QTest::newRow("packet") << "packet" << true << "Cannot allocate Global Packet Object" << 1;
    QTest::newRow("driver buffer") << "buff" << true << "Not enough memory to allocate Driver buffer" << 1;
}

void TestMonitorLogic::openFailures()
{
    QFETCH(QString, failAt);
    QFETCH(bool, promiscuous);
    QFETCH(QString, error);
    QFETCH(int, closes);
    FakeLibrary lib;
    TMonitorPcap m(nullptr, &lib.api);
    m.setPromiscuous(promiscuous);
    lib.failAt = failAt;
    m.startCapture();
    QCOMPARE(m.LastError(), error);
    QVERIFY(!m.Connected());
    // After a failed start no capture handle is left behind.
    QVERIFY(m.captureHandle() == nullptr);
    QCOMPARE(lib.closed, closes);
    // Any packet object allocated before the failure must be freed.
    QCOMPARE(lib.freed, lib.allocated);
}

void TestMonitorLogic::captureThroughLibrary()
{
    FakeLibrary lib;
    const QByteArray arp = pb::arpRequest(kOwnMac, pb::ip(169, 254, 1, 2), pb::ip(169, 254, 1, 3));
    const QByteArray udpIn = pb::ether(kOwnMac, kOtherMac, 0x0800,
                                       pb::ipv4(pb::ip(169, 254, 1, 3), pb::ip(255, 255, 255, 255), 17, pb::udp(50000, 50000, "hb")));
    // Its source is on the ignore list, so it is neither delivered nor counted.
    const QByteArray ignored = pb::ether(kOwnMac, kOtherMac, 0x0800,
                                         pb::ipv4(pb::ip(192, 168, 1, 4), pb::ip(169, 254, 1, 2), 17, pb::udp(1, 2, "no")));
    // The ARP frame is delivered with a wire length of 42. The second block holds udpIn cut to 60
    // captured bytes but with its full wire length, followed by a 14-byte runt.
    lib.blocks << frameBlock({{arp, 42}, {ignored, quint32(ignored.size())}}, 0)
               << frameBlock({{udpIn.left(60), quint32(udpIn.size())}, {QByteArray(14, '\1'), 14}});

    Collected got;
    TMonitorPcap m(nullptr, &lib.api);
    // The spaces are trimmed, as the Addr() check shows.
    m.setAddr(QStringLiteral(" 169.254.1.2 "));
    // Non-IP frames are kept, so the ARP frame reaches the handler.
    m.setIgnoreNonIP(false);
    m.setPromiscuous(true);
    m.addIgnoredAddress(QStringLiteral("192.168.1.4"));
    m.OnPacketEvent = got.handler();
    m.startCapture();
    QVERIFY2(m.Connected(), qPrintable(m.LastError()));
    QCOMPARE(m.Addr(), QStringLiteral("169.254.1.2"));
    QCOMPARE(lib.lastFilter, kFilterPromiscuous);
    // With data kept the snap length is 2000, compared with 68 in macFailureDoesNotStopStart where
    // data is ignored.
    QCOMPARE(lib.lastSnap, 2000);
    QCOMPARE(m.adapterMac(), kOwnMac);

    // Frames arrive asynchronously, so the check retries until both records are in.
    QTRY_COMPARE(got.records.size(), 2);
    const TPacketInfo a = got.records[0];
    QCOMPARE(a.etherType, std::uint16_t(0x0806));
    QCOMPARE(a.dataLength, 28);
    // The data is the frame after its 14-byte Ethernet header: the 28-byte ARP body.
    QCOMPARE(a.data, arp.mid(14));
    QVERIFY(a.outbound);
    QCOMPARE(a.timestamp, 25569.0 + CaptureClock::localOffsetDays());
    const TPacketInfo u = got.records[1];
    QVERIFY(!u.outbound);
    QCOMPARE(u.portSource, 50000);
    QCOMPARE(u.dataLength, 2);
    // The two payload bytes fit within the 60 captured bytes, so truncation loses nothing here.
    QCOMPARE(u.data, QByteArray("hb"));

    // The runt frame of 14 bytes is counted but has nothing to deliver.
    QCOMPARE(m.TotSendPackets(), 1);
    QCOMPARE(m.TotSendBytes(), qint64(42));
    QCOMPARE(m.TotRecvPackets(), 2);
    // Received bytes use wire lengths: udpIn's full size plus the runt's 14, not the 60 captured
    // bytes.
    QCOMPARE(m.TotRecvBytes(), qint64(udpIn.size() + 14));

    m.stopCapture();
    QVERIFY(!m.Connected());
    // Stopping closes the adapter and frees the packet object once each.
    QCOMPARE(lib.closed, 1);
    QCOMPARE(lib.freed, 1);

    // A new start works and begins with fresh totals.
    lib.blocks << frameBlock({{udpIn, quint32(udpIn.size())}});
    m.startCapture();
    QVERIFY(m.Connected());
    // got keeps its earlier records, so a third record means the new start delivers. Only the
    // monitor's totals start over.
    QTRY_COMPARE(got.records.size(), 3);
    QCOMPARE(m.TotRecvPackets(), 1);
}

void TestMonitorLogic::readContinuesAnEarlierBlock()
{
    FakeLibrary lib;
    // 14 bytes of Ethernet header plus "abc" make a 17-byte frame.
    const QByteArray f = pb::ether(kOwnMac, kOtherMac, 0x88CC, "abc");
    lib.blocks << frameBlock({{f, 17}, {f, 17}, {f, 17}});
    TMonitorPcap m(nullptr, &lib.api);
    TCaptureHandle h;
    // The test builds the handle itself, with a buffer of the monitor's receive size bound through
    // the fake's init call, and reads without starting a capture.
    h.buffer.assign(TMonitorPcap::kReceiveBufferSize, 0);
    TPacketObject packet;
    lib.api.PacketInitPacket(&packet, h.buffer.data(), std::uint32_t(h.buffer.size()));
    h.packet = &packet;
    int seen = 0;
    const auto count = [&](const TFrameHeader &, TBytes frame) { seen += frame.size() == 17; };
    // A limit of 2 takes two frames from the three-frame block and leaves the third.
    QCOMPARE(m.readFrames(h, 2, count), 2);
    QCOMPARE(lib.reads, 1);
    // The frame left over is taken from the buffered block; this call delivers only that one.
    QCOMPARE(m.readFrames(h, 0, count), 1);
    QCOMPARE(lib.reads, 1); // the rest of the same block, no new read
    QCOMPARE(seen, 3);
    lib.failAt = "read";
    // A failed read returns -1 and stores its text in the handle.
    QCOMPARE(m.readFrames(h, 0, count), -1);
    QCOMPARE(h.error, QStringLiteral("Read Error: PacketRecievePacket failed"));
}

void TestMonitorLogic::macFailureDoesNotStopStart()
{
    FakeLibrary lib;
    lib.failAt = "mac";
    TMonitorPcap m(nullptr, &lib.api);
    m.setIgnoreData(true);
    m.startCapture();
    QVERIFY(m.Connected());
    // The MAC failure is reported but the start still completes.
    QCOMPARE(m.LastError(), QStringLiteral("Failed to get adaptor MAC"));
    QCOMPARE(lib.lastSnap, 68);
    // Promiscuous mode is never set here, so the filter is directed.
    QCOMPARE(lib.lastFilter, kFilterDirected);
}

void TestMonitorLogic::readFailuresArePaced()
{
    FakeLibrary lib;
    TMonitorPcap m(nullptr, &lib.api);
    m.startCapture();
    QVERIFY(m.Connected());
    lib.failAt = "read";
    // Reads keep failing for 300 ms while the capture runs.
    QTest::qWait(300);
    m.stopCapture();
    // A failing adapter is retried, but not in a tight loop.
    QVERIFY2(lib.reads < 30, qPrintable(QString::number(lib.reads)));
    QVERIFY(!m.Connected());
}

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is declared in this source file.
QTEST_GUILESS_MAIN(TestMonitorLogic)
#include "tst_monitor_logic.moc"
