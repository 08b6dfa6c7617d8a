/*
 * Converts addresses, protocol numbers, service ports, times and counts to text and back for the
 * packet monitor, and builds its log lines. The lookup tables for Ethernet types, IP protocols and
 * well-known services are fixed at compile time; the service table is sorted by port and expanded
 * into a per-port row array, so finding a port's row is one index. Names from "ports.txt" are
 * parsed on the first servicePortNames() call and kept in one program-wide TPortNames until
 * resetServiceNames() clears it, which makes the next call load the file again. The QString
 * helpers write into small stack buffers through the put* functions of packet_line, so the display
 * and the log line share one formatting.
 */
#include "packet_text.h"
#include "packet_decode.h"
#include "packet_line.h"
#include <QFile>
#include <QLocale>
#include <algorithm>
#include <array>
#include <iterator>
#include <cmath>
#include <cstdio>

namespace {

constexpr TEtherProto kEtherProtos[] = {
    {0x0200, "PUP"},  {0x0600, "XNS"},  {0x0800, "IP"},   {0x0806, "ARP"},
    {0x0835, "RARP"}, {0x6007, "SCA"},  {0x809B, "ATLK"}, {0x80F3, "AARP"},
    {0x8137, "IPX"},  {0x8138, "NOVL"}, {0x814C, "SNMP"}, {0x86DD, "IPV6"},
    {0x88AD, "XIMT"}, {0x900D, "LOOP"},
};

constexpr TIPProto kIpProtos[] = {
    {0, "IP"}, {1, "ICMP"}, {2, "IGMP"}, {6, "TCP"}, {17, "UDP"}, {128, "ISO-IP"},
};

constexpr TWellKnownSvc kWellKnownSvcs[] = {
    {0, "LOOPBACK"}, {1, "TCPMUX"}, {7, "ECHO"}, {9, "DISCARD"}, {13, "DAYTIME"},
    {17, "QOTD"}, {19, "CHARGEN"}, {20, "FTP_DATA"}, {21, "FTP_CTL"}, {22, "SSH"},
    {23, "TELNET"}, {25, "SMTP"}, {37, "TIME"}, {42, "NAME"}, {43, "WHOIS"},
    {53, "DNS"}, {66, "SQL*NET"}, {67, "BOOTPS"}, {68, "BOOTPC"}, {69, "TFTP"},
    {70, "GOPHER"}, {79, "FINGER"}, {80, "HTTP"}, {88, "KERBEROS"}, {92, "NPP"},
    {93, "DCP"}, {109, "POP2"}, {110, "POP3"}, {111, "SUNRPC"}, {119, "NNTP"},
    {123, "NTP"}, {135, "LOCSVC"}, {137, "NETBIOS-NAME"}, {138, "NETBIOS-DATA"},
    {139, "NETBIOS-SESS"}, {161, "SNMP"}, {162, "SNMPTRAP"}, {220, "IMAP3"},
    {443, "HTTPS"}, {445, "MS-DS-SMB"}, {514, "SYSLOG"}, {520, "ROUTER"},
    {1433, "MSSQLSRV"}, {1434, "MSSQLMON"}, {3306, "MYSQL"}, {5900, "VNC"},
};

// firstWellKnownRow picks the smaller row of two ports, and sorting by port makes that the lower
// port: ports 80 and 443 give the HTTP row.
static_assert(std::is_sorted(std::begin(kWellKnownSvcs), std::end(kWellKnownSvcs),
                             [](const TWellKnownSvc &a, const TWellKnownSvc &b) { return a.port < b.port; }),
              "the first matching row is the one with the lowest port");

constexpr int kShownDataBytes = 96;

// Blanks at both ends, as the port file's fields are trimmed.
QByteArrayView trimmed(QByteArrayView s)
{
    // Every byte up to and including the space counts as a blank, so tabs and other control bytes
    // are trimmed too.
    while (!s.isEmpty() && quint8(s.front()) <= ' ')
        s = s.sliced(1);
    while (!s.isEmpty() && quint8(s.back()) <= ' ')
        s.chop(1);
    return s;
}

} // namespace

QString IpToText(const TIpAddr &ip)
{
    // putIpText can write 16 bytes (15 of text plus the dot copied behind the last octet), so the
    // buffer needs all 16.
    char buf[16];
    return QString::fromLatin1(buf, putIpText(buf, ip) - buf);
}

// Reads only the digits at the start of text and stops at the first other byte; an empty or
// non-digit start gives 0. Past the ceiling it returns ceiling + 1 at once, so a long digit run
// cannot overflow: "300" with ceiling 255 gives 3, 30, then 300, and returns 256.
int leadingNumber(QByteArrayView text, int ceiling)
{
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value > ceiling)
            return ceiling + 1;
    }
    return value;
}

bool TextToIp(QByteArrayView text, TIpAddr &ip)
{
    // Cleared first, so a rejected text leaves the address all zero.
    ip = {};
    if (text.size() < 7)
        return false;
    int parts[4];
    qsizetype pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= text.size())
            return false;
        QByteArrayView part;
        if (i < 3) {
            const qsizetype dot = text.indexOf('.', pos);
            if (dot < 0)
                return false;
            part = text.sliced(pos, dot - pos);
            pos = dot + 1;
        } else {
            part = text.sliced(pos);
        }
        parts[i] = leadingNumber(part, 255);
        if (parts[i] > 255)
            return false;
    }
    if (parts[0] == 0 && (parts[1] > 0 || parts[2] > 0 || parts[3] > 0))
        return false;
    for (int i = 0; i < 4; ++i)
        ip[i] = std::uint8_t(parts[i]);
    return true;
}

bool TextToIp(const QString &text, TIpAddr &ip)
{
    const QByteArray bytes = text.toLatin1();
    return TextToIp(QByteArrayView(bytes), ip);
}

QString MacToText(const TMacAddr &mac)
{
    char buf[18];
    return QString::fromLatin1(buf, putMacText(buf, mac) - buf);
}

const char *etherTypeTableName(std::uint16_t type)
{
    for (const auto &row : kEtherProtos)
        if (row.type == type)
            return row.name;
    return nullptr;
}

QString EtherTypeName(std::uint16_t type)
{
    if (const char *name = etherTypeTableName(type))
        return QString::fromLatin1(name);
    // An unknown type becomes four zero-padded upper-case hex digits: 0x88cc gives "88CC".
    return QStringLiteral("%1").arg(type, 4, 16, QLatin1Char('0')).toUpper();
}

QString IpProtocolName(std::uint8_t protocol)
{
    for (const auto &row : kIpProtos)
        if (row.protocol == protocol)
            return QString::fromLatin1(row.name);
    return QString::number(protocol);
}

QString IcmpTypeName(std::uint8_t type)
{
    switch (type) {
    case 0: return QStringLiteral("ECHO_REPLY");
    case 3: return QStringLiteral("DEST-UNREA");
    case 4: return QStringLiteral("SRC_Q");
    case 5: return QStringLiteral("REDIR");
    case 8: return QStringLiteral("ECHO");
    case 11: return QStringLiteral("TTLX");
    case 12: return QStringLiteral("BADPAR");
    case 13: return QStringLiteral("TIME");
    case 14: return QStringLiteral("TIME_REPLY");
    case 15: return QStringLiteral("INFO");
    case 16: return QStringLiteral("INFO_REPLY");
    default: return QStringLiteral("UNKNOWN");
    }
}

QString TcpFlagsText(std::uint8_t flags)
{
    char buf[32];
    return QString::fromLatin1(buf, putFlagsText(buf, flags) - buf);
}

QString PacketTimeText(double timestamp)
{
    char buf[16];
    return QString::fromLatin1(buf, putTimeText(buf, timestamp) - buf);
}

// ---- port names ------------------------------------------------------------

const TPortNames::Names *TPortNames::find(int port) const
{
    // m_count is 0 before a parse and after an empty one, so then every port misses; port 0 and
    // negative ports are never looked up.
    if (port <= 0 || port >= m_count || m_names.empty())
        return nullptr;
    const auto it = m_names.find(port);
    return it == m_names.end() ? nullptr : &it->second;
}

QByteArray TPortNames::name(int port) const
{
    const Names *n = find(port);
    return n ? n->name : QByteArray();
}

QByteArrayView TPortNames::lowerName(int port) const
{
    const Names *n = find(port);
    return n ? QByteArrayView(n->lower) : QByteArrayView();
}

void TPortNames::parse(QByteArrayView text)
{
    // Reset first, so a new parse replaces earlier names; empty text leaves m_count at 0, which
    // putServiceColumn reads as having no port file.
    m_count = 0;
    m_longest = 0;
    m_names.clear();
    if (text.isEmpty())
        return; // no lines
    m_count = kTableSize;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        const QByteArrayView line = text.sliced(start, end - start);
        // After CR LF, start moves past both bytes, so no empty line is seen between them.
        start = end + 1; // CR, LF and CR LF all end a line
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
        if (line.size() < 5 || line[0] == '#')
            continue;
        // A line reads "name port/protocol": the name ends at the first space and the port lies
        // between that space and the first slash. "http 80/tcp" gives sp 4, sl 7, the field " 80",
        // port 80 and name "http". A later line for the same port replaces the earlier name.
        const qsizetype sp = line.indexOf(' ');  // 0-based here
        const qsizetype sl = line.indexOf('/');
        // sp < 1 means no space or a leading space; sp > sl means the slash comes before the name
        // ends.
        if (sp < 1 || sl < 0 || sp > sl)
            continue;
        const int port = leadingNumber(trimmed(line.sliced(sp, sl - sp)), kTableSize);
        if (port > 0 && port < m_count) {
            const QByteArray name = line.first(sp).toByteArray();
            m_names[port] = Names{name, name.toLower()};
            // The longest name sets how much room packetLineRoom reserves for the service column.
            m_longest = std::max(m_longest, int(name.size()));
        }
    }
}

void TPortNames::loadFile(const QString &path)
{
    QFile f(path);
    // An unreadable file parses as empty text: no names, and m_count stays 0.
    if (!f.open(QIODevice::ReadOnly)) {
        parse({});
        return;
    }
    // A port list is a few kilobytes; a device or a FIFO named ports.txt
    // must not fill memory.
    parse(f.read(1024 * 1024));
}

namespace {
TPortNames g_portNames;
bool g_portNamesLoaded = false;
}

void resetServiceNames()
{
    g_portNames = TPortNames();
    g_portNamesLoaded = false;
}

const TPortNames &servicePortNames()
{
    if (!g_portNamesLoaded) {
        g_portNames.loadFile(QStringLiteral("ports.txt"));
        // Marked as loaded even when the file is missing, so it is not opened again until
        // resetServiceNames().
        g_portNamesLoaded = true;
    }
    return g_portNames;
}

namespace {
// Every port up to the table's highest, with its row or -1: a port's row is
// one look-up away.
constexpr int kHighestWellKnownPort = std::end(kWellKnownSvcs)[-1].port;
// One signed byte per port from 0 to 5900, the highest port in the table, holding the port's row
// or -1.
constexpr auto kWellKnownRowOfPort = [] {
    std::array<std::int8_t, kHighestWellKnownPort + 1> rows{};
    for (auto &r : rows)
        r = -1;
    for (std::size_t i = 0; i < std::size(kWellKnownSvcs); ++i)
        rows[std::size_t(kWellKnownSvcs[i].port)] = std::int8_t(i);
    return rows;
}();
static_assert(std::size(kWellKnownSvcs) < 128, "rows fit in a signed byte");

int wellKnownServiceRow(int port)
{
    return port >= 0 && port <= kHighestWellKnownPort ? kWellKnownRowOfPort[std::size_t(port)] : -1;
}
} // namespace

const char *wellKnownServiceName(int row, bool lower)
{
    // Built once on the first call; the returned pointers stay valid for the program's lifetime.
    // row must lie in 0..wellKnownServiceCount() - 1 and is not checked.
    static const auto lowered = [] {
        std::array<QByteArray, std::size(kWellKnownSvcs)> names;
        for (std::size_t i = 0; i < names.size(); ++i)
            names[i] = QByteArray(kWellKnownSvcs[i].name).toLower();
        return names;
    }();
    return lower ? lowered[std::size_t(row)].constData() : kWellKnownSvcs[row].name;
}

int wellKnownServiceCount()
{
    return int(std::size(kWellKnownSvcs));
}

int firstWellKnownRow(int portSource, int portDest)
{
    // -1 when neither port is in the table; source 51234 with destination 53 gives the DNS row.
    const int s = wellKnownServiceRow(portSource), d = wellKnownServiceRow(portDest);
    if (s < 0)
        return d;
    return d < 0 ? s : std::min(s, d);
}

// ---- counts ----------------------------------------------------------------

QString ShortByteSize(std::int64_t bytes)
{
    // Rows are tried from the largest threshold down, and the first one reached sets unit and
    // precision, giving about three significant digits: 1536 bytes meets the 1024 row and prints
    // "1.50K"; 150000 meets 102400 and prints "146K". Below 1024 the plain count is printed with
    // no unit.
    struct Row { double threshold; const char *format; double divisor; const char *unit; };
    constexpr double G = 1073741824.0, M = 1048576.0, K = 1024.0;
    static const Row rows[] = {
        {G * 100, "%5.0f", G, "G"}, {G * 10, "%5.1f", G, "G"}, {G, "%5.2f", G, "G"},
        {104857600, "%5.0f", M, "M"}, {10485760, "%5.1f", M, "M"}, {1048576, "%5.2f", M, "M"},
        {102400, "%5.0f", K, "K"}, {10240, "%5.1f", K, "K"}, {1024, "%5.2f", K, "K"},
    };
    const double x = double(bytes);
    const char *format = "%5.0f";
    double divisor = 1;
    const char *unit = "";
    for (const auto &row : rows) {
        if (x >= row.threshold) {
            format = row.format;
            divisor = row.divisor;
            unit = row.unit;
            break;
        }
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, format, x / divisor);
    QString text = QString::fromLatin1(buf).trimmed();
    // printf always writes a dot; the locale's decimal point replaces it.
    text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return text + QLatin1String(unit);
}

QString ThousandsText(std::int64_t count)
{
    // Negated as -(count + 1) + 1 in unsigned arithmetic, so the smallest int64 value does not
    // overflow.
    const quint64 magnitude = count < 0 ? quint64(-(count + 1)) + 1 : quint64(count);
    const QString digits = QString::number(magnitude);
    const QString separator = QLocale().groupSeparator();
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit that starts a group of three counted from the right:
        // 1234567 gives 1, 234, 567.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return count < 0 ? QLatin1Char('-') + out : out;
}

// ---- log line --------------------------------------------------------------

TPacketLine FormatPacketLine(const TPacketInfo &p, bool fullData)
{
    std::string line;
    TLineDestination destination;
    // appendPacketLine copies the destination column of an IPv4 line into destination; for other
    // lines it stays empty.
    appendPacketLine(line, p, fullData, &destination);
    TPacketLine result;
    result.line = QString::fromLatin1(line.data(), qsizetype(line.size()));
    result.destination = QString::fromLatin1(destination.view());
    return result;
}

QString LogHeaderText()
{
    // Starts with a line break, so the header begins on its own line.
    return QStringLiteral("\r\nTime         Prot Plen  Source IP:Port         Dest IP:Port         "
                          "Service      Dlen Packet Data\r\n");
}
