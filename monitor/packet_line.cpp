#include "packet_line.h"
#include "packet_decode.h"
#include "packet_text.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kShownDataBytes = 96;

// Decimal digits of v at p; returns the end.
char *putUnsigned(char *p, std::uint64_t v)
{
    char digits[20];
    int n = 0;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    while (n)
        *p++ = digits[--n];
    return p;
}

char *putInt(char *p, std::int64_t v)
{
    if (v < 0) {
        *p++ = '-';
        return putUnsigned(p, std::uint64_t(-(v + 1)) + 1);
    }
    return putUnsigned(p, std::uint64_t(v));
}

char *putTwo(char *p, int v)
{
    *p++ = char('0' + v / 10);
    *p++ = char('0' + v % 10);
    return p;
}

// "a.b.c.d:port"
char *putIpPort(char *p, const TIpAddr &ip, std::int32_t port)
{
    p = putIpText(p, ip);
    *p++ = ':';
    return putInt(p, port);
}

QByteArrayView viewOf(const char *begin, const char *end)
{
    return QByteArrayView(begin, end - begin);
}

} // namespace

char *putIpText(char *p, const TIpAddr &ip)
{
    for (int i = 0; i < 4; ++i) {
        if (i)
            *p++ = '.';
        p = putUnsigned(p, ip[std::size_t(i)]);
    }
    return p;
}

char *putMacText(char *p, const TMacAddr &mac)
{
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < 6; ++i) {
        if (i)
            *p++ = '-';
        *p++ = hex[mac[std::size_t(i)] >> 4];
        *p++ = hex[mac[std::size_t(i)] & 0x0F];
    }
    return p;
}

// "hh:nn:ss:zzz", the time of day rounded to the millisecond.
char *putTimeText(char *p, double timestamp)
{
    constexpr long long msPerDay = 86400000LL;
    long long ms = 0;
    if (std::isfinite(timestamp)) {
        ms = std::llround(std::fmod(std::fabs(timestamp), 1.0) * double(msPerDay));
        if (ms >= msPerDay)
            ms = 0;
    }
    p = putTwo(p, int(ms / 3600000));
    *p++ = ':';
    p = putTwo(p, int(ms / 60000 % 60));
    *p++ = ':';
    p = putTwo(p, int(ms / 1000 % 60));
    *p++ = ':';
    const int z = int(ms % 1000);
    *p++ = char('0' + z / 100);
    return putTwo(p, z % 100);
}

char *putFlagsText(char *p, std::uint8_t flags)
{
    static const char names[8][4] = {"FIN", "SYN", "RST", "PSH", "ACK", "URG", "ECH", "CWR"};
    char *start = p;
    for (int bit = 0; bit < 8; ++bit) {
        if (!(flags & (1u << bit)))
            continue;
        if (p != start)
            *p++ = ' ';
        std::memcpy(p, names[bit], 3);
        p += 3;
    }
    return p;
}

namespace {
// Field text padded with blanks to a minimum width, on the left or right.
void appendField(std::string &out, QByteArrayView text, qsizetype width, bool alignRight = false)
{
    const qsizetype pad = std::max<qsizetype>(0, width - text.size());
    if (alignRight)
        out.append(std::size_t(pad), ' ');
    out.append(text.data(), std::size_t(text.size()));
    if (!alignRight)
        out.append(std::size_t(pad), ' ');
}
} // namespace

QByteArrayView serviceNameLower(int portSource, int portDest, char (&scratch)[16])
{
    const TPortNames &names = servicePortNames();
    if (names.count() > 0) {
        QByteArrayView named = names.lowerName(portDest);
        if (named.isEmpty())
            named = names.lowerName(portSource);
        if (!named.isEmpty())
            return named;
    }
    const int row = firstWellKnownRow(portSource, portDest);
    if (row >= 0)
        return QByteArrayView(wellKnownServiceName(row, true));
    char *p = scratch;
    *p++ = '<';
    p = putInt(p, portSource < 1024 ? portSource : portDest);
    *p++ = '>';
    return viewOf(scratch, p);
}

void appendPacketLine(std::string &out, const TPacketInfo &p, bool fullData, TLineDestination *destination)
{
    char source[32], dest[32], protocolNumber[4], serviceScratch[16];
    char *sourceEnd = source, *destEnd = dest;
    QByteArrayView protocol, service;
    bool flagsInsteadOfData = false;
    const int dataLength = std::max(0, p.dataLength);

    if (p.etherType == kEtherTypeIp) {
        sourceEnd = putIpPort(source, p.ipSource, p.portSource);
        destEnd = putIpPort(dest, p.ipDest, p.portDest);
        if (p.ipProtocol == 1) {
            static const QByteArray icmpNames[17] = {
                "echo_reply", "unknown", "unknown", "dest-unrea", "src_q", "redir", "unknown", "unknown",
                "echo", "unknown", "unknown", "ttlx", "badpar", "time", "time_reply", "info", "info_reply"};
            service = p.icmpType < 17 ? QByteArrayView(icmpNames[p.icmpType]) : QByteArrayView("unknown");
        } else {
            flagsInsteadOfData = dataLength == 0; // flags are 0 for other protocols: empty
            service = serviceNameLower(p.portSource, p.portDest, serviceScratch);
        }
        switch (p.ipProtocol) {
        case 0: protocol = "IP"; break;
        case 1: protocol = "ICMP"; break;
        case 2: protocol = "IGMP"; break;
        case 6: protocol = "TCP"; break;
        case 17: protocol = "UDP"; break;
        case 128: protocol = "ISO-IP"; break;
        default: protocol = viewOf(protocolNumber, putUnsigned(protocolNumber, p.ipProtocol));
        }
    } else {
        sourceEnd = putMacText(source, p.etherSource);
        destEnd = putMacText(dest, p.etherDest);
        if (const char *name = etherTypeTableName(p.etherType)) {
            protocol = QByteArrayView(name);
        } else {
            static const char hex[] = "0123456789ABCDEF";
            for (int i = 0; i < 4; ++i)
                protocolNumber[i] = hex[(p.etherType >> (12 - 4 * i)) & 0x0F];
            protocol = QByteArrayView(protocolNumber, 4);
        }
    }
    if (destination) {
        destination->size = p.etherType == kEtherTypeIp ? int(destEnd - dest) : 0;
        std::memcpy(destination->text, dest, std::size_t(destination->size));
    }

    char head[40];
    char *h = putTimeText(head, p.timestamp);
    *h++ = ' ';
    out.append(head, std::size_t(h - head));
    appendField(out, protocol, 4);
    out += ' ';
    h = putInt(head, p.packetLength);
    appendField(out, viewOf(head, h), 4, true);
    out.append("  ", 2);
    appendField(out, viewOf(source, sourceEnd), 20);
    out.append(" > ", 3);
    appendField(out, viewOf(dest, destEnd), 20);
    out += ' ';
    appendField(out, service, 12);
    out += ' ';
    h = putInt(head, dataLength);
    appendField(out, viewOf(head, h), 4, true);
    out += ' ';

    if (flagsInsteadOfData) {
        h = putFlagsText(head, std::uint8_t(p.tcpFlags));
        out.append(head, std::size_t(h - head));
        return;
    }
    qsizetype shown = p.data.size();
    if (!fullData && dataLength > kShownDataBytes)
        shown = std::min<qsizetype>(shown, kShownDataBytes);
    out += '[';
    const std::size_t at = out.size();
    out.append(p.data.constData(), std::size_t(shown));
    // Control bytes would break the line: they show as blanks.
    for (char *c = out.data() + at, *end = out.data() + out.size(); c != end; ++c)
        if (static_cast<unsigned char>(*c) < 32)
            *c = ' ';
    out += ']';
}
