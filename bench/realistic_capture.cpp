/*
 * Builds a capture file of synthetic LAN traffic whose frames are the same on every run. Mix draws
 * each frame from a fixed-seed generator, picking among TCP, UDP, ICMP, IGMP, ARP, unit
 * broadcasts, fragments and deliberately malformed frames over a fixed set of hosts and a pool of
 * 300 connections. writeRealisticCapture pulls frames one at a time, calls takeCut right after
 * each one to learn whether only a prefix counts as captured, and gives each frame a timestamp a
 * few microseconds after the last. Fragments are queued inside Mix and handed out on the calls
 * that follow.
 */
#include "realistic_capture.h"
#include "packet_builder.h"
#include "pcap_writer.h"
#include <deque>
#include <vector>

namespace {

// A 64-bit linear congruential generator with a fixed start, so the sequence repeats exactly; next
// keeps state bits 33 to 63, and below(n) takes a remainder, so n must not be zero.
struct Rng {
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    std::uint32_t next()
    {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return std::uint32_t(s >> 33);
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

struct Host {
    TMacAddr mac;
    TIpAddr ip;
};

class Mix {
public:
    Mix()
    {
        for (int i = 0; i < 40; ++i)
            m_lan.push_back({TMacAddr{0x3c, 0x52, 0x82, 0x10, 0x20, std::uint8_t(i)}, pb::ip(192, 168, 1, 10 + i)});
        for (int i = 0; i < 6; ++i)
            m_units.push_back({TMacAddr{0x00, 0x1e, 0xc0, 0x44, 0x00, std::uint8_t(i)}, pb::ip(192, 168, 1, 200 + i)});
        m_gateway = {TMacAddr{0x00, 0x0d, 0xb9, 0x01, 0x02, 0x03}, pb::ip(192, 168, 1, 1)};
        const TIpAddr servers[] = {pb::ip(93, 184, 216, 34), pb::ip(151, 101, 1, 69), pb::ip(140, 82, 121, 4),
                                   pb::ip(142, 250, 185, 78), pb::ip(104, 16, 132, 229), pb::ip(13, 107, 42, 14),
                                   pb::ip(52, 94, 236, 248), pb::ip(185, 199, 108, 153)};
        for (const TIpAddr &s : servers)
            m_servers.push_back(s);
        // newConnection draws indices from the sizes of m_lan and m_servers, so both must be
        // filled before this loop.
        for (int i = 0; i < 300; ++i)
            m_connections.push_back(newConnection());
    }

    QByteArray next()
    {
        if (!m_pending.empty()) {
            QByteArray f = m_pending.front();
            m_pending.pop_front();
            return f;
        }
        // These draws, and the connection pick below, happen on every call even when the chosen
        // branch ignores them, so each frame consumes the same opening draws.
        const bool out = m_rng.below(2);
        const std::uint32_t kind = m_rng.below(100);
        // TCP runs over a few hundred open connections, as on a real LAN,
        // each now and then replaced by a new one.
        Connection &c = m_connections[m_rng.below(std::uint32_t(m_connections.size()))];
        // On average one call in 1000 overwrites the picked connection in place, so later frames
        // on that slot use new ports and peers.
        if (m_rng.below(1000) == 0)
            c = newConnection();
        const Host &h = m_lan[c.host];
        const TIpAddr server = m_servers[c.server];
        const int clientPort = c.clientPort, serverPort = c.serverPort;
        // kind splits 0 to 99 into shares: 3 junk, 27 TCP with payload, 25 bare TCP, 15 UDP, 8
        // unit traffic, 6 ICMP, 3 IGMP, 6 fragmented UDP, 5 ARP, 2 of ethertype 0x88CC; kind 40,
        // for example, gives a bare TCP segment.
        if (kind < 3)
            return junk(h);
        if (kind < 30) { // TCP with payload: encrypted bytes, or text for plain HTTP
            const int size = int(60 + m_rng.below(1400));
            const QByteArray payload = serverPort == 80 ? text(size) : binary(size);
            return out ? toGateway(h, pb::ipv4(h.ip, server, 6, pb::tcp(clientPort, serverPort, 0x18, payload)))
                       : fromGateway(h, pb::ipv4(server, h.ip, 6, pb::tcp(serverPort, clientPort, 0x18, payload)));
        }
        if (kind < 55) { // TCP without payload
            // Four of the eight entries are plain ACK (0x10), so half of the bare segments are
            // ACKs; the rest are SYN, SYN+ACK, FIN+ACK and RST.
            static const int flags[] = {0x10, 0x10, 0x10, 0x10, 0x02, 0x12, 0x11, 0x04};
            const int f = flags[m_rng.below(8)];
            return out ? toGateway(h, pb::ipv4(h.ip, server, 6, pb::tcp(clientPort, serverPort, f, {})))
                       : fromGateway(h, pb::ipv4(server, h.ip, 6, pb::tcp(serverPort, clientPort, f, {})));
        }
        if (kind < 70) { // UDP
            const std::uint32_t u = m_rng.below(4);
            if (u == 0)
                return toGateway(h, pb::ipv4(h.ip, m_gateway.ip, 17, pb::udp(clientPort, 53, dnsQuery())));
            if (u == 1)
                return fromGateway(h, pb::ipv4(m_gateway.ip, h.ip, 17, pb::udp(53, clientPort, dnsAnswer())));
            if (u == 2)
                return pb::ether({0x01, 0x00, 0x5e, 0x00, 0x00, 0xfb}, h.mac, 0x0800,
                                 pb::ipv4(h.ip, pb::ip(224, 0, 0, 251), 17, pb::udp(5353, 5353, dnsQuery())));
            return toGateway(h, pb::ipv4(h.ip, server, 17, pb::udp(clientPort, 123, QByteArray(48, '\x23'))));
        }
        if (kind < 78) { // the units' broadcasts, and the utility's commands
            const Host &u = m_units[m_rng.below(std::uint32_t(m_units.size()))];
            static const QByteArray status = "001EC0440001,*STATUS,associated,HomeNet,-54,00:1e:c0:44:00:01,192.168.1.201\r\n";
            static const QByteArray heartbeat = "001EC0440001,*HEARTBEAT\r\n";
            static const QByteArray command = "001EC0440001,#STATUS";
            // 2 sends the command from a LAN host on source port 50001; 1 sends the status text
            // and 0 the heartbeat, both from a unit.
            const std::uint32_t which = m_rng.below(3);
            if (which == 2)
                return broadcast(h, pb::ipv4(h.ip, pb::ip(255, 255, 255, 255), 17, pb::udp(50001, 50000, command)));
            return broadcast(u, pb::ipv4(u.ip, pb::ip(255, 255, 255, 255), 17,
                                         pb::udp(50000, 50000, which ? status : heartbeat)));
        }
        if (kind < 84) { // ICMP echo and reply
            const Host &o = m_lan[m_rng.below(std::uint32_t(m_lan.size()))];
            return pb::ether(o.mac, h.mac, 0x0800, pb::ipv4(h.ip, o.ip, 1, pb::icmp(out ? 8 : 0, QByteArray(56, 'p'))));
        }
        if (kind < 87) // IGMP membership reports
            return pb::ether({0x01, 0x00, 0x5e, 0x00, 0x00, 0x16}, h.mac, 0x0800,
                             pb::ipv4(h.ip, pb::ip(224, 0, 0, 22), 2, QByteArray("\x22\x00\xf9\x02\x00\x00\x00\x01\x04\x00\x00\x00\xe0\x00\x00\xfb", 16)));
        if (kind < 93) { // a UDP datagram of 3,000 bytes in three fragments
            const QByteArray whole = pb::udp(clientPort, 4500, QByteArray(3000, 'f'));
            const int id = int(m_rng.below(65536));
            // at steps by 1480, a multiple of 8 as the fragment offset field needs, giving offsets
            // of 0, 185 and 370 eight-byte units for the first three pieces.
            for (int at = 0; at < whole.size(); at += 1480) {
                QByteArray ip = pb::ipv4(h.ip, server, 17, whole.mid(at, 1480));
                // Bytes 4 and 6 of the IPv4 header hold the identification and the flags with
                // offset; the shared id ties the pieces together, and 0x2000 marks every piece but
                // the last as having more to follow.
                pb::put16(ip, 4, id);
                pb::put16(ip, 6, (at + 1480 < whole.size() ? 0x2000 : 0) | (at / 8));
                m_pending.push_back(toGateway(h, ip));
            }
            // The recursive call returns the first queued fragment at once; the remaining ones
            // come out ahead of any new draw on the following calls.
            return next();
        }
        if (kind < 98)
            return pb::arpRequest(h.mac, h.ip, m_lan[m_rng.below(std::uint32_t(m_lan.size()))].ip);
        return pb::ether({0x01, 0x80, 0xc2, 0x00, 0x00, 0x0e}, m_gateway.mac, 0x88CC, QByteArray(46, '\x02'));
    }

private:
    struct Connection {
        std::size_t host, server;
        int clientPort, serverPort;
    };
    Connection newConnection()
    {
        static const int tcpPorts[] = {443, 443, 443, 80, 22, 993};
        // Client ports fall in 49152 to 65151, and 443 fills three of the six server-port slots,
        // so half of all connections use it.
        return {m_rng.below(std::uint32_t(m_lan.size())), m_rng.below(std::uint32_t(m_servers.size())),
                49152 + int(m_rng.below(16000)), tcpPorts[m_rng.below(6)]};
    }

    // A query for www.example.com (A) and its answer with one address.
    static QByteArray dnsQuery()
    {
        static const QByteArray q("\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00"
                                  "\x03" "www" "\x07" "example" "\x03" "com" "\x00" "\x00\x01\x00\x01", 33);
        return q;
    }
    static QByteArray dnsAnswer()
    {
        QByteArray a = dnsQuery();
        // Turns the copied query into a response (flags 0x8180, one answer) and appends an answer
        // whose name is a compression pointer to offset 12, the query's name.
        a[2] = char(0x81);
        a[3] = char(0x80);
        a[7] = 1; // one answer
        a += QByteArray("\xc0\x0c\x00\x01\x00\x01\x00\x00\x01\x2c\x00\x04\x5d\xb8\xd8\x22", 16);
        return a;
    }

    QByteArray binary(int size)
    {
        QByteArray b(size, '\0');
        for (char &c : b)
            c = char(m_rng.next() >> 7);
        return b;
    }
    QByteArray text(int size)
    {
        static const QByteArray words = "GET /index.html HTTP/1.1\r\nHost: www.example.com\r\nAccept: */*\r\n"
                                        "Content-Type: text/html; charset=utf-8\r\n\r\n<html><body>";
        QByteArray t;
        while (t.size() < size)
            t += words;
        // The text is repeated until it is long enough and then cut, so a size of 60 takes the
        // first 60 bytes of words.
        return t.left(size);
    }

    // What a busy LAN also carries: random datagrams to random ports,
    // frames cut short by the capture, IPv6, and broken IPv4 headers.
    QByteArray junk(const Host &h)
    {
        const std::uint32_t which = m_rng.below(5);
        const TIpAddr peer = m_lan[m_rng.below(std::uint32_t(m_lan.size()))].ip;
        if (which == 0)
            return pb::ether(kEveryone, h.mac, 0x0800,
                             pb::ipv4(h.ip, pb::ip(192, 168, 1, 255), 17,
                                      pb::udp(1024 + int(m_rng.below(60000)), 1024 + int(m_rng.below(60000)),
                                              binary(1 + int(m_rng.below(1400))))));
        if (which == 1) { // captured with a short snap length
            // Only this branch sets m_cut, to between 64 and 127 bytes; the writer reads it
            // through takeCut before the next frame is built.
            m_cut = 64 + int(m_rng.below(64));
            return toGateway(h, pb::ipv4(h.ip, peer, 6, pb::tcp(49152 + int(m_rng.below(16000)), 445, 0x18,
                                                                  binary(200 + int(m_rng.below(1200))))));
        }
        if (which == 2)
            return pb::ether(h.mac, m_gateway.mac, 0x86DD, binary(40 + int(m_rng.below(200))));
        if (which == 3) { // a header length below 20 bytes and a total length shorter than the header
            QByteArray ip = pb::ipv4(h.ip, peer, 17, pb::udp(5000, 5001, binary(30)), 5, 12);
            // 0x43 is version 4 with a header length of 3 words, 12 bytes, below the 20-byte
            // minimum.
            ip[0] = char(0x43);
            return toGateway(h, ip);
        }
        // a protocol the monitor has no name for, with options in the header
        return toGateway(h, pb::ipv4(h.ip, peer, 47, binary(100 + int(m_rng.below(400))), 6));
    }

public:
    // How many bytes of the frame last returned were captured (0: all).
    int takeCut()
    {
        // Reading clears the value, so a cut never carries over to a later frame.
        const int cut = m_cut;
        m_cut = 0;
        return cut;
    }

private:
    static constexpr TMacAddr kEveryone{0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    QByteArray toGateway(const Host &h, const QByteArray &ip) { return pb::ether(m_gateway.mac, h.mac, 0x0800, ip); }
    QByteArray fromGateway(const Host &h, const QByteArray &ip) { return pb::ether(h.mac, m_gateway.mac, 0x0800, ip); }
    static QByteArray broadcast(const Host &from, const QByteArray &ip)
    {
        return pb::ether({0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, from.mac, 0x0800, ip);
    }

    Rng m_rng;
    std::vector<Host> m_lan, m_units;
    std::vector<TIpAddr> m_servers;
    std::vector<Connection> m_connections;
    Host m_gateway;
    std::deque<QByteArray> m_pending;
    int m_cut = 0;
};

} // namespace

bool writeRealisticCapture(const QString &path, std::uint64_t count, QString *why)
{
    TPcapWriter writer;
    // Each failure path copies the writer's message into why only when why is non-null, then
    // returns false.
    if (!writer.open(path, 1, 65535)) {
        if (why)
            *why = writer.message();
        return false;
    }
    Mix mix;
    // A second Rng with the same start as the one inside Mix, kept separate so that the timestamp
    // draws never shift the frames Mix produces.
    Rng jitter;
    std::uint64_t micros = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const QByteArray frame = mix.next();
        const int cut = mix.takeCut();
        // The recorded original length stays frame.size() while only the prefix is stored, so a
        // cut of 100 on a 1000-byte frame records 1000 and stores 100.
        const QByteArray captured = cut ? frame.left(cut) : frame;
        // Each frame lands 5 to 94 µs after the one before; with micros at 1,000,050 the frame is
        // stamped at the base plus 1 s and 50 µs.
        micros += 5 + jitter.below(90);
        const std::uint32_t seconds = std::uint32_t(1765540800u + micros / 1000000);
        if (!writer.write(seconds, std::uint32_t(micros % 1000000), std::uint32_t(frame.size()),
                          pb::bytes(captured))) {
            if (why)
                *why = writer.message();
            return false;
        }
    }
    if (!writer.close()) {
        if (why)
            *why = writer.message();
        return false;
    }
    return true;
}
