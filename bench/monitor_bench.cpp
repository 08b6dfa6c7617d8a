// Decoding and formatting speed of the traffic monitor against tcpdump:
// writes a pcap file of mixed packets, decodes and formats every packet,
// then lets `tcpdump -nn -r` read the same file, and prints both rates.
#include "packet_builder.h"
#include "packet_decode.h"
#include "packet_text.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <cstdio>
#include <cstring>

namespace {

void putLe32(QByteArray &out, quint32 v)
{
    char b[4];
    std::memcpy(b, &v, 4); // pcap files are written in the writer's byte order
    out.append(b, 4);
}

QByteArray pcapFileHeader()
{
    QByteArray h;
    putLe32(h, 0xa1b2c3d4);
    putLe32(h, 2 | (4u << 16)); // version 2.4
    putLe32(h, 0);              // time zone
    putLe32(h, 0);              // accuracy
    putLe32(h, 65535);          // snap length
    putLe32(h, 1);              // Ethernet
    return h;
}

// The mix: unit broadcasts, TCP with and without payload, ICMP, IGMP, ARP, LLDP.
QByteArray makeFrame(quint32 i)
{
    const TMacAddr a{0x02, 0, 0, 0, 0, std::uint8_t(i)};
    const TMacAddr b{0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    const TIpAddr src = pb::ip(169, 254, (i >> 8) & 0xFF, i & 0xFF);
    const TIpAddr dst = pb::ip(169, 254, 0, 1);
    static const QByteArray text = "00112233AABB,*STATUS,associated,-54,00:11:22:33:44:55\r";
    static const QByteArray web(600, 'w');
    switch (i % 8) {
    case 0:
    case 1:
        return pb::ether(b, a, 0x0800, pb::ipv4(src, pb::ip(255, 255, 255, 255), 17, pb::udp(50000, 50000, text)));
    case 2:
        return pb::ether(b, a, 0x0800, pb::ipv4(src, dst, 6, pb::tcp(40000 + i % 1000, 80, 0x02, {})));
    case 3:
        return pb::ether(b, a, 0x0800, pb::ipv4(dst, src, 6, pb::tcp(80, 40000 + i % 1000, 0x18, web)));
    case 4:
        return pb::ether(b, a, 0x0800, pb::ipv4(src, dst, 1, pb::icmp(8, QByteArray(56, 'p'))));
    case 5:
        return pb::ether(b, a, 0x0800, pb::ipv4(src, pb::ip(224, 0, 0, 22), 2, QByteArray(8, '\x22')));
    case 6:
        return pb::arpRequest(a, src, dst);
    default:
        return pb::ether(b, a, 0x88CC, QByteArray(40, 'l'));
    }
}

bool writePcap(const QString &path, quint32 count)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(pcapFileHeader());
    QByteArray chunk;
    for (quint32 i = 0; i < count; ++i) {
        const QByteArray frame = makeFrame(i);
        putLe32(chunk, 1700000000 + i / 1000);
        putLe32(chunk, (i % 1000) * 1000);
        putLe32(chunk, quint32(frame.size()));
        putLe32(chunk, quint32(frame.size()));
        chunk += frame;
        if (chunk.size() > (1 << 20)) {
            f.write(chunk);
            chunk.clear();
        }
    }
    f.write(chunk);
    return f.error() == QFile::NoError;
}

// Decodes and formats every record of the file; returns the packet count.
quint64 decodeAll(const QByteArray &file, quint64 &checksum)
{
    quint64 packets = 0;
    qsizetype at = 24;
    while (file.size() - at >= 16) {
        quint32 hdr[4];
        std::memcpy(hdr, file.constData() + at, 16);
        at += 16;
        const qsizetype captured = std::min<qsizetype>(hdr[2], file.size() - at);
        const TBytes frame(reinterpret_cast<const std::uint8_t *>(file.constData() + at), std::size_t(captured));
        at += captured;
        TPacketInfo p = decodeFrame(frame, int(hdr[3]), false);
        p.timestamp = 25569.0 + (hdr[0] + hdr[1] / 1e6) / 86400.0;
        const TPacketLine line = FormatPacketLine(p, false);
        checksum += quint64(line.line.size()) + quint64(line.destination.size());
        ++packets;
    }
    return packets;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const quint32 count = argc > 1 ? quint32(QByteArray(argv[1]).toUInt()) : 1000000u;
    const QString path = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                  : QDir::temp().filePath(QStringLiteral("veltra-monitor-bench.pcap"));
    if (count == 0) {
        std::fprintf(stderr, "usage: monitor_bench [packets] [pcap-file]\n");
        return 2;
    }

    std::printf("writing %u packets to %s\n", count, qPrintable(path));
    if (!writePcap(path, count)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray file = f.readAll();

    ServiceName(0, 0); // the port table is read once, outside the timing
    QElapsedTimer t;
    t.start();
    quint64 checksum = 0;
    const quint64 decoded = decodeAll(file, checksum);
    const double ours = double(t.nsecsElapsed()) / 1e9;
    std::printf("decode+format: %llu packets in %.3f s = %.0f packets/s (checksum %llu)\n",
                (unsigned long long)decoded, ours, decoded / ours, (unsigned long long)checksum);

    QProcess tcpdump;
    tcpdump.setStandardOutputFile(QProcess::nullDevice());
    tcpdump.setStandardErrorFile(QProcess::nullDevice());
    t.restart();
    tcpdump.start(QStringLiteral("tcpdump"), {QStringLiteral("-nn"), QStringLiteral("-r"), path});
    if (!tcpdump.waitForStarted() || !tcpdump.waitForFinished(-1) || tcpdump.exitCode() != 0) {
        std::fprintf(stderr, "tcpdump did not run (%s)\n", qPrintable(tcpdump.errorString()));
        return 1;
    }
    const double theirs = double(t.nsecsElapsed()) / 1e9;
    std::printf("tcpdump -nn -r: %u packets in %.3f s = %.0f packets/s\n", count, theirs, count / theirs);
    std::printf("ratio (ours / tcpdump): %.2f\n", (decoded / ours) / (count / theirs));
    if (argc <= 2)
        QFile::remove(path);
    return 0;
}
