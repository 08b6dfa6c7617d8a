#pragma once
// Reading captured headers into a TPacketInfo. Every read is checked against
// the bytes actually captured: a byte outside the capture reads as 0, so a
// truncated or lying header can never lead outside the buffer.
#include "packet_info.h"
#include <cstddef>
#include <cstdint>
#include <span>

using TBytes = std::span<const std::uint8_t>;

inline std::uint8_t byteAt(TBytes b, std::size_t offset)
{
    return offset < b.size() ? b[offset] : 0;
}
// 0 unless both bytes are inside
inline std::uint16_t be16At(TBytes b, std::size_t offset)
{
    if (offset >= b.size() || b.size() - offset < 2)
        return 0;
    return std::uint16_t((b[offset] << 8) | b[offset + 1]);
}
// empty when offset is past the end
inline TBytes bytesFrom(TBytes b, std::size_t offset)
{
    return offset < b.size() ? b.subspan(offset) : TBytes{};
}

int ipHeaderLength(TBytes ip);   // (byte 0 & 0x0F) * 4
int tcpHeaderLength(TBytes tcp); // ((byte 12 >> 4) & 0x0F) * 4

constexpr std::uint16_t kEtherTypeIp = 0x0800;
constexpr int kEthernetHeaderLength = 14;

// Source, destination and protocol of an IPv4 header: all that the filters need.
void decodeIpAddresses(TBytes ip, TPacketInfo &p);

// How the payload is kept in the record: copied, not at all, or borrowed
// (a view of the captured bytes, for callers that keep them while the
// record is used).
enum class TPayloadKeep { Copy, None, Borrow };

// Ports, flags, ICMP type, payload length and (unless ignoreData) the payload.
// limit is how many bytes the back-end allows behind the IP header start.
void decodeIpPayload(TBytes ip, int limit, bool ignoreData, TPacketInfo &p);
void decodeIpPayload(TBytes ip, int limit, TPayloadKeep keep, TPacketInfo &p);

// Ethernet addresses and type of a frame (0 where the capture is too short).
void decodeEthernetHeader(TBytes frame, TPacketInfo &p);

// The raw-socket back-end receives bare IPv4 datagrams and allows this many
// bytes behind the header start.
constexpr int kRawReceiveLimit = 8004;

// First half of a bare IPv4 datagram (raw sockets): length as a frame would
// have it, type IPv4, addresses and protocol. The filters run on this.
void decodeDatagramHeader(TBytes ip, TPacketInfo &p);

// First half of an Ethernet frame (packet driver): the wire length, the
// Ethernet header and, for IPv4, addresses and protocol.
void decodeFrameHeader(TBytes frame, int wireLength, TPacketInfo &p);
// Second half: IPv4 ports and payload, or the bytes behind the Ethernet
// header of any other frame (ignoreData does not apply to those).
void decodeFramePayload(TBytes frame, bool ignoreData, TPacketInfo &p);
void decodeFramePayload(TBytes frame, TPayloadKeep keep, TPacketInfo &p);

// Both halves at once, for callers without filters.
TPacketInfo decodeDatagram(TBytes ip, bool ignoreData);
TPacketInfo decodeFrame(TBytes frame, int wireLength, bool ignoreData);
