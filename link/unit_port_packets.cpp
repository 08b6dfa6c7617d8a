/*
 * Reads the units' UDP traffic from a packet socket. openUnitPortPacketSocket opens an AF_PACKET
 * socket that delivers IPv4 packets with the link header removed and attaches a kernel filter.
 * unitPortDatagramInPacket then checks each packet's IPv4 and UDP headers and lifts out the
 * payload and the sender.
 */
#include "unit_port_packets.h"
#include "unit_message.h"
#include "winsock_errors.h"

#include <arpa/inet.h>
#include <cerrno>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <sys/socket.h>

namespace {

quint32 readBig(const QByteArray &b, int at, int size)
{
    // Bytes are combined most significant first, as in network order: the bytes 0x01 0xF4 read as
    // 500.
    quint32 v = 0;
    for (int i = 0; i < size; ++i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

} // namespace

std::optional<UnitPortDatagram> unitPortDatagramInPacket(const QByteArray &p)
{
    // IP version 4 and protocol 17 (UDP) at byte 9 are required before any other header field is
    // used.
    if (p.size() < 20 || (quint8(p[0]) >> 4) != 4 || quint8(p[9]) != 17)
        return std::nullopt;
    const int headerLength = (quint8(p[0]) & 0x0f) * 4;
    // The mask keeps the more-fragments flag and the fragment offset; if any of those bits is set,
    // the packet is only part of a datagram.
    if (headerLength < 20 || (readBig(p, 6, 2) & 0x3fff) != 0) // options bad, or a fragment
        return std::nullopt;
    // The IP total length is clamped to the bytes actually received, so a header claiming more
    // can't make the reads below run past the buffer.
    const int total = std::min<int>(int(readBig(p, 2, 2)), int(p.size()));
    if (total < headerLength + 8 || readBig(p, headerLength + 2, 2) != UnitMessage::Port)
        return std::nullopt;
    // The UDP length is clamped to what follows the IP header; below 8 there isn't even a full UDP
    // header.
    const int udpLength = std::min<int>(int(readBig(p, headerLength + 4, 2)), total - headerLength);
    if (udpLength < 8)
        return std::nullopt;
    UnitPortDatagram d;
    d.payload = p.mid(headerLength + 8, udpLength - 8);
    d.sourceAddress = readBig(p, 12, 4);
    d.sourcePort = quint16(readBig(p, headerLength, 2));
    return d;
}

int openUnitPortPacketSocket(int *error, QString *problem)
{
    // SOCK_DGRAM on a packet socket strips the link header, so each read starts at the IP header,
    // as unitPortDatagramInPacket expects.
    const int fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_IP));
    if (fd < 0) {
        *error = errno;
        const int code = winsockErrorFromErrno(*error);
        *problem = QStringLiteral("%1 (#%2 in socket)").arg(winsockErrorDescription(code)).arg(code);
        return -1;
    }
    // Only UDP to port 50000, unfragmented, reaches this program: the socket
    // stays quiet whatever else the machine carries.
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 9),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 17, 0, 6),
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 6),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, 0x3fff, 4, 0),
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 2),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, UnitMessage::Port, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0x40000),
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
    // The filter takes the IP header length from byte 0 (BPF_MSH) before reading the destination
    // port, so packets with IP options are checked at the right offset; a rejected packet gets a
    // return value of 0.
    sock_fprog program{sizeof code / sizeof code[0], code};
    ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
    *error = 0;
    return fd;
}
