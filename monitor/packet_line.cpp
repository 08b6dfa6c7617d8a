#include "packet_line.h"
#include "packet_decode.h"
#include "packet_text.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

// Columns are written in whole pieces: blanks first, then the text over
// them, the line's end moving past the column's width or the text,
// whichever is longer. What is written beyond the end is overwritten by the
// next column or left outside the line; packetLineRoom() leaves room for it.

namespace {

constexpr int kShownDataBytes = 96;

// "00".."99", for writing two digits at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

int decimalDigits(std::uint64_t v)
{
    int n = 1;
    for (;;) {
        if (v < 10) return n;
        if (v < 100) return n + 1;
        if (v < 1000) return n + 2;
        if (v < 10000) return n + 3;
        v /= 10000;
        n += 4;
    }
}

// Decimal digits of v at p; returns the end.
char *putUnsigned(char *p, std::uint64_t v)
{
    char *const end = p + decimalDigits(v);
    char *d = end;
    while (v >= 100) {
        d -= 2;
        std::memcpy(d, kDigitPairs + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v >= 10)
        std::memcpy(d - 2, kDigitPairs + 2 * v, 2);
    else
        d[-1] = char('0' + v);
    return end;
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
    std::memcpy(p, kDigitPairs + 2 * v, 2);
    return p + 2;
}

// "a.b.c.d:port"
char *putIpPort(char *p, const TIpAddr &ip, std::int32_t port)
{
    p = putIpText(p, ip);
    *p++ = ':';
    return putInt(p, port);
}

// Each byte's decimal text followed by a dot, padded with blanks to four
// bytes, and its length.
struct TOctetText {
    char text[4];
    std::uint8_t length;
};
constexpr std::array<TOctetText, 256> makeOctetTexts()
{
    std::array<TOctetText, 256> t{};
    for (int v = 0; v < 256; ++v) {
        TOctetText &o = t[std::size_t(v)];
        o.text[2] = o.text[3] = ' ';
        int n = 0;
        if (v >= 100)
            o.text[n++] = char('0' + v / 100);
        if (v >= 10)
            o.text[n++] = char('0' + v / 10 % 10);
        o.text[n++] = char('0' + v % 10);
        o.text[n] = '.';
        o.length = std::uint8_t(n);
    }
    return t;
}
constexpr std::array<TOctetText, 256> kOctetTexts = makeOctetTexts();

constexpr char kBlanks[] = "                                ";

// A column at least width (at most 32) wide: blanks, then the text that
// write puts over them.
template <typename Write>
char *putColumn(char *p, std::size_t width, Write write)
{
    std::memcpy(p, kBlanks, 32);
    char *end = write(p);
    return std::max(end, p + width);
}

// Any text left-aligned in a column of at least width characters.
char *putLeft(char *p, QByteArrayView text, std::size_t width)
{
    std::memcpy(p, text.data(), std::size_t(text.size()));
    if (std::size_t(text.size()) < width) {
        std::memcpy(p + text.size(), kBlanks, width - std::size_t(text.size()));
        return p + width;
    }
    return p + text.size();
}

// A number right-aligned in a column of four characters at least.
char *putRight4(char *p, std::int64_t v)
{
    if (v >= 0 && v < 10000) {
        std::memcpy(p, kBlanks, 4);
        char *const end = p + 4;
        putUnsigned(end - decimalDigits(std::uint64_t(v)), std::uint64_t(v));
        return end;
    }
    return putInt(p, v); // five characters or more: no padding
}

// Bytes of the data column, those below 32 (they would break the line) as
// blanks; eight at a time.
char *putShownBytes(char *p, const char *bytes, std::size_t size)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t x;
        std::memcpy(&x, bytes + i, 8);
        // A byte is below 32 when its top three bits are clear.
        const std::uint64_t top = x & (0xE0 * ones);
        const std::uint64_t set = (top | ((top & (0x7F * ones)) + 0x7F * ones)) & (0x80 * ones);
        const std::uint64_t control = ((~set & (0x80 * ones)) >> 7) * 0xFF;
        x = (x & ~control) | (0x20 * ones & control);
        std::memcpy(p + i, &x, 8);
    }
    for (; i < size; ++i)
        p[i] = static_cast<unsigned char>(bytes[i]) < 32 ? ' ' : bytes[i];
    return p + size;
}

std::size_t shownDataBytes(const TPacketInfo &p, bool fullData)
{
    std::size_t shown = std::size_t(p.data.size());
    if (!fullData && p.dataLength > kShownDataBytes)
        shown = std::min<std::size_t>(shown, kShownDataBytes);
    return shown;
}

// A name of at most 16 bytes, padded with blanks to 16.
struct TPadded {
    char text[16];
    std::uint8_t length;
};
TPadded padded(const char *name)
{
    TPadded t;
    std::memcpy(t.text, kBlanks, 16);
    t.length = std::uint8_t(std::min<std::size_t>(std::strlen(name), 16));
    std::memcpy(t.text, name, t.length);
    return t;
}

// The IP protocol column (4 wide, names up to 6).
char *putIpProtocol(char *p, std::uint8_t protocol)
{
    static const TPadded names[] = {padded("IP"), padded("ICMP"), padded("IGMP"),
                                    padded("TCP"), padded("UDP"), padded("ISO-IP")};
    int i;
    switch (protocol) {
    case 0: i = 0; break;
    case 1: i = 1; break;
    case 2: i = 2; break;
    case 6: i = 3; break;
    case 17: i = 4; break;
    case 128: i = 5; break;
    default: return putColumn(p, 4, [protocol](char *at) { return putUnsigned(at, protocol); });
    }
    std::memcpy(p, names[i].text, 8);
    return p + std::max<int>(4, names[i].length);
}

// The service column of an ICMP message: its type.
char *putIcmpColumn(char *p, std::uint8_t type)
{
    static const TPadded names[17] = {
        padded("echo_reply"), padded("unknown"), padded("unknown"), padded("dest-unrea"), padded("src_q"),
        padded("redir"), padded("unknown"), padded("unknown"), padded("echo"), padded("unknown"),
        padded("unknown"), padded("ttlx"), padded("badpar"), padded("time"), padded("time_reply"),
        padded("info"), padded("info_reply")};
    std::memcpy(p, names[type < 17 ? type : 1].text, 12);
    return p + 12;
}

} // namespace

char *putIpText(char *p, const TIpAddr &ip)
{
    for (int i = 0; i < 3; ++i) {
        const TOctetText &o = kOctetTexts[ip[std::size_t(i)]];
        std::memcpy(p, o.text, 4);
        p += o.length + 1;
    }
    const TOctetText &o = kOctetTexts[ip[3]];
    std::memcpy(p, o.text, 4); // the dot behind is left outside the text
    return p + o.length;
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

// "hh:nn:ss:zzz", the time of day rounded to the millisecond (halves away
// from zero). The fraction of a day and the rounding are done by hand:
// both are exact, as fmod and llround are, at a fraction of their cost.
char *putTimeText(char *p, double timestamp)
{
    constexpr long long msPerDay = 86400000LL;
    long long ms = 0;
    if (std::isfinite(timestamp)) {
        const double a = std::fabs(timestamp);
        // From 2^52 on every double is a whole number: no fraction.
        const double fraction = a < 4503599627370496.0 ? a - double(static_cast<long long>(a)) : 0.0;
        const double y = fraction * double(msPerDay);
        ms = static_cast<long long>(y);
        if (y - double(ms) >= 0.5)
            ++ms;
        if (ms >= msPerDay)
            ms = 0;
    }
    const int total = int(ms);
    p = putTwo(p, total / 3600000);
    *p++ = ':';
    p = putTwo(p, total / 60000 % 60);
    *p++ = ':';
    p = putTwo(p, total / 1000 % 60);
    *p++ = ':';
    const int z = total % 1000;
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

char *putServiceColumn(char *p, int portSource, int portDest)
{
    const TPortNames &names = servicePortNames();
    if (names.count() > 0) {
        QByteArrayView named = names.lowerName(portDest);
        if (named.isEmpty())
            named = names.lowerName(portSource);
        if (!named.isEmpty())
            return putLeft(p, named, 12);
    }
    const int row = firstWellKnownRow(portSource, portDest);
    if (row >= 0) {
        static const std::vector<TPadded> rows = [] {
            std::vector<TPadded> r;
            for (int i = 0; i < wellKnownServiceCount(); ++i)
                r.push_back(padded(wellKnownServiceName(i, true)));
            return r;
        }();
        const TPadded &name = rows[std::size_t(row)];
        std::memcpy(p, name.text, 16);
        return p + std::max<int>(12, name.length);
    }
    return putColumn(p, 12, [&](char *at) {
        *at++ = '<';
        at = putInt(at, portSource < 1024 ? portSource : portDest);
        *at++ = '>';
        return at;
    });
}

std::size_t packetLineRoom(const TPacketInfo &p, bool fullData)
{
    // Time, protocol, lengths, addresses with ports and flags take at most
    // 135 bytes; the rest is room for blanks written in whole pieces.
    return 200 + std::size_t(servicePortNames().longestName()) + shownDataBytes(p, fullData);
}

char *putPacketLine(char *out, const TPacketInfo &p, bool fullData, TLineDestination *destination)
{
    const int dataLength = std::max(0, p.dataLength);
    const bool ip = p.etherType == kEtherTypeIp;
    char *o = putTimeText(out, p.timestamp);
    *o++ = ' ';
    if (ip) {
        o = putIpProtocol(o, p.ipProtocol);
    } else if (const char *name = etherTypeTableName(p.etherType)) {
        o = putLeft(o, QByteArrayView(name), 4);
    } else {
        static const char hex[] = "0123456789ABCDEF";
        for (int i = 0; i < 4; ++i)
            *o++ = hex[(p.etherType >> (12 - 4 * i)) & 0x0F];
    }
    *o++ = ' ';
    o = putRight4(o, p.packetLength);
    std::memcpy(o, "  ", 2);
    o += 2;
    char *destAt = nullptr, *destEnd = nullptr;
    if (ip) {
        o = putColumn(o, 20, [&](char *at) { return putIpPort(at, p.ipSource, p.portSource); });
        std::memcpy(o, " > ", 3);
        o += 3;
        destAt = o;
        o = putColumn(o, 20, [&](char *at) { return destEnd = putIpPort(at, p.ipDest, p.portDest); });
    } else {
        o = putColumn(o, 20, [&](char *at) { return putMacText(at, p.etherSource); });
        std::memcpy(o, " > ", 3);
        o += 3;
        o = putColumn(o, 20, [&](char *at) { return putMacText(at, p.etherDest); });
    }
    if (destination) {
        destination->size = ip ? int(destEnd - destAt) : 0;
        if (destination->size > 0) // no address column to copy without IP
            std::memcpy(destination->text, destAt, std::size_t(destination->size));
    }
    *o++ = ' ';
    bool flagsInsteadOfData = false;
    if (!ip) {
        o = putColumn(o, 12, [](char *at) { return at; });
    } else if (p.ipProtocol == 1) {
        o = putIcmpColumn(o, p.icmpType);
    } else {
        flagsInsteadOfData = dataLength == 0; // flags are 0 for other protocols: empty
        o = putServiceColumn(o, p.portSource, p.portDest);
    }
    *o++ = ' ';
    o = putRight4(o, dataLength);
    *o++ = ' ';
    if (flagsInsteadOfData)
        return putFlagsText(o, std::uint8_t(p.tcpFlags));
    *o++ = '[';
    o = putShownBytes(o, p.data.constData(), shownDataBytes(p, fullData));
    *o++ = ']';
    return o;
}

void appendPacketLine(std::string &out, const TPacketInfo &p, bool fullData, TLineDestination *destination)
{
    const std::size_t at = out.size();
    out.resize(at + packetLineRoom(p, fullData));
    char *end = putPacketLine(out.data() + at, p, fullData, destination);
    out.resize(std::size_t(end - out.data()));
}
