#include "packet_decode.h"
#include <algorithm>
#include <cstring>

std::uint32_t ipValue(const TIpAddr &ip)
{
    std::uint32_t v;
    std::memcpy(&v, ip.data(), sizeof v);
    return v;
}

int ipHeaderLength(TBytes ip)
{
    return (byteAt(ip, 0) & 0x0F) * 4;
}

int tcpHeaderLength(TBytes tcp)
{
    return ((byteAt(tcp, 12) >> 4) & 0x0F) * 4;
}

template <std::size_t N>
static void copyBytes(TBytes b, std::size_t offset, std::array<std::uint8_t, N> &out)
{
    if (offset < b.size() && b.size() - offset >= N) {
        std::memcpy(out.data(), b.data() + offset, N);
        return;
    }
    for (std::size_t i = 0; i < N; ++i)
        out[i] = byteAt(b, offset + i);
}

void decodeIpAddresses(TBytes ip, TPacketInfo &p)
{
    copyBytes(ip, 12, p.ipSource);
    copyBytes(ip, 16, p.ipDest);
    p.ipProtocol = byteAt(ip, 9);
}

namespace {
// The kept payload: a copy, or for callers that keep the captured bytes
// alive while the record is used, a view of them without copying.
void keepPayload(TBytes payload, std::size_t length, TPayloadKeep keep, TPacketInfo &p)
{
    const std::size_t kept = std::min(length, payload.size());
    const char *bytes = reinterpret_cast<const char *>(payload.data());
    if (keep == TPayloadKeep::Borrow)
        p.data = QByteArray::fromRawData(bytes, qsizetype(kept));
    else
        p.data = QByteArray(bytes, qsizetype(kept));
}
} // namespace

void decodeIpPayload(TBytes ip, int limit, bool ignoreData, TPacketInfo &p)
{
    decodeIpPayload(ip, limit, ignoreData ? TPayloadKeep::None : TPayloadKeep::Copy, p);
}

void decodeIpPayload(TBytes ip, int limit, TPayloadKeep keep, TPacketInfo &p)
{
    const int h = ipHeaderLength(ip);
    int payloadOffset;
    switch (p.ipProtocol) {
    case 1: // ICMP: the whole message is shown, its header included
        p.icmpType = byteAt(ip, h);
        payloadOffset = h;
        break;
    case 6: // TCP
        p.portSource = be16At(ip, h);
        p.portDest = be16At(ip, h + 2);
        p.tcpFlags = be16At(ip, h + 12);
        payloadOffset = h + tcpHeaderLength(bytesFrom(ip, h));
        break;
    case 17: // UDP
        p.portSource = be16At(ip, h);
        p.portDest = be16At(ip, h + 2);
        payloadOffset = h + 8;
        break;
    default:
        return;
    }
    const int total = be16At(ip, 2);
    // A total length below the header lengths would give a negative length:
    // there is no payload then.
    p.dataLength = std::max(0, std::min(total, limit) - payloadOffset);
    if (p.dataLength == 0 || keep == TPayloadKeep::None)
        return;
    keepPayload(bytesFrom(ip, std::size_t(payloadOffset)), std::size_t(p.dataLength), keep, p);
}

void decodeEthernetHeader(TBytes frame, TPacketInfo &p)
{
    copyBytes(frame, 0, p.etherDest);
    copyBytes(frame, 6, p.etherSource);
    p.etherType = be16At(frame, 12);
}

void decodeDatagramHeader(TBytes ip, TPacketInfo &p)
{
    // Short frames are padded on the wire and the socket hands over the
    // padding too: the datagram is as long as its header says when that is
    // shorter (and still covers the header).
    std::size_t length = std::min<std::size_t>(ip.size(), 0x7fff0000);
    const std::size_t total = be16At(ip, 2);
    if (total < length && total >= 20 && total >= std::size_t(ipHeaderLength(ip)))
        length = total;
    p.packetLength = int(length) + kEthernetHeaderLength;
    p.etherType = kEtherTypeIp;
    decodeIpAddresses(ip, p);
}

void decodeFrameHeader(TBytes frame, int wireLength, TPacketInfo &p)
{
    p.packetLength = wireLength;
    decodeEthernetHeader(frame, p);
    if (p.etherType == kEtherTypeIp)
        decodeIpAddresses(bytesFrom(frame, kEthernetHeaderLength), p);
}

void decodeFramePayload(TBytes frame, bool ignoreData, TPacketInfo &p)
{
    decodeFramePayload(frame, ignoreData ? TPayloadKeep::None : TPayloadKeep::Copy, p);
}

void decodeFramePayload(TBytes frame, TPayloadKeep keep, TPacketInfo &p)
{
    const int behindHeader = int(std::max<std::int64_t>(std::int64_t(p.packetLength) - kEthernetHeaderLength, -1));
    if (p.etherType == kEtherTypeIp) {
        decodeIpPayload(bytesFrom(frame, kEthernetHeaderLength), behindHeader, keep, p);
        return;
    }
    if (behindHeader <= 0)
        return;
    p.dataLength = behindHeader;
    // ignoreData does not apply to frames other than IPv4
    keepPayload(bytesFrom(frame, kEthernetHeaderLength), std::size_t(behindHeader),
                keep == TPayloadKeep::Borrow ? keep : TPayloadKeep::Copy, p);
}

TPacketInfo decodeDatagram(TBytes ip, bool ignoreData)
{
    TPacketInfo p;
    decodeDatagramHeader(ip, p);
    decodeIpPayload(ip, kRawReceiveLimit, ignoreData, p);
    return p;
}

TPacketInfo decodeFrame(TBytes frame, int wireLength, bool ignoreData)
{
    TPacketInfo p;
    decodeFrameHeader(frame, wireLength, p);
    decodeFramePayload(frame, ignoreData, p);
    return p;
}
