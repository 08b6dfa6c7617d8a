/*
 * Assembles test frames as QByteArrays, one builder per layer, each putting its header in front of
 * the payload it is given, so frames nest as ether(ipv4(udp(...))). Multi-byte fields go through
 * put16 in network (big-endian) order. ARP requests come ready-made with a broadcast destination,
 * and bytes() turns a finished frame into the TBytes the decoder takes.
 */
#pragma once
// Builds test packets byte by byte (checksums left 0: nothing here checks them).
#include "packet_decode.h"
#include <QByteArray>
#include <cstdint>

namespace pb {

inline TIpAddr ip(int a, int b, int c, int d)
{
    return {std::uint8_t(a), std::uint8_t(b), std::uint8_t(c), std::uint8_t(d)};
}

// Writes the low 16 bits of v, high byte first, at offset and offset+1; both must lie inside b,
// and 65536 would write 00 00.
inline void put16(QByteArray &b, int offset, int v)
{
    b[offset] = char((v >> 8) & 0xFF);
    b[offset + 1] = char(v & 0xFF);
}

// An IPv4 header of ihlWords 32-bit words (options zero) in front of l4.
// totalLength < 0 writes the true total length.
inline QByteArray ipv4(TIpAddr src, TIpAddr dst, int protocol, const QByteArray &l4,
                       int ihlWords = 5, int totalLength = -1)
{
    QByteArray h(ihlWords * 4, '\0');
    // Byte 0 carries version 4 and the header length in words; the true total counts header plus
    // l4, so 5 words and an 8-byte UDP datagram give 28. Byte 8 is the TTL, byte 9 the protocol.
    h[0] = char(0x40 | (ihlWords & 0x0F));
    put16(h, 2, totalLength < 0 ? int(h.size() + l4.size()) : totalLength);
    h[8] = char(64);
    h[9] = char(protocol);
    for (int i = 0; i < 4; ++i) {
        h[12 + i] = char(src[i]);
        h[16 + i] = char(dst[i]);
    }
    return h + l4;
}

inline QByteArray udp(int sport, int dport, const QByteArray &payload)
{
    QByteArray h(8, '\0');
    put16(h, 0, sport);
    put16(h, 2, dport);
    put16(h, 4, int(8 + payload.size()));
    return h + payload;
}

inline QByteArray tcp(int sport, int dport, int flags, const QByteArray &payload, int offsetWords = 5)
{
    QByteArray h(20, '\0');
    put16(h, 0, sport);
    put16(h, 2, dport);
    // Only the data-offset field follows offsetWords; the header itself always stays 20 bytes
    // long.
    h[12] = char((offsetWords & 0x0F) << 4);
    h[13] = char(flags);
    put16(h, 14, 65535);
    return h + payload;
}

inline QByteArray icmp(int type, const QByteArray &rest)
{
    QByteArray h(8, '\0');
    h[0] = char(type);
    h[5] = 1;
    h[7] = 1;
    return h + rest;
}

inline QByteArray mac(const TMacAddr &m)
{
    return QByteArray(reinterpret_cast<const char *>(m.data()), 6);
}

inline QByteArray ether(const TMacAddr &dst, const TMacAddr &src, int type, const QByteArray &payload)
{
    QByteArray h = mac(dst) + mac(src) + QByteArray(2, '\0');
    put16(h, 12, type);
    return h + payload;
}

// A minimal ARP request frame: 14 + 28 = 42 bytes.
inline QByteArray arpRequest(const TMacAddr &src, TIpAddr sender, TIpAddr target)
{
    QByteArray a(8, '\0');
    put16(a, 0, 1);      // Ethernet
    put16(a, 2, 0x0800); // IPv4
    a[4] = 6;
    a[5] = 4;
    put16(a, 6, 1); // request
    a += mac(src);
    a += QByteArray(reinterpret_cast<const char *>(sender.data()), 4);
    a += QByteArray(6, '\0');
    a += QByteArray(reinterpret_cast<const char *>(target.data()), 4);
    return ether({0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, src, 0x0806, a);
}

inline TBytes bytes(const QByteArray &b)
{
    return TBytes(reinterpret_cast<const std::uint8_t *>(b.constData()), std::size_t(b.size()));
}

} // namespace pb
