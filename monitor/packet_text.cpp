#include "packet_text.h"
#include "packet_decode.h"
#include <QFile>
#include <QLocale>
#include <algorithm>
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

constexpr int kShownDataBytes = 96;

QByteArray padRight(QByteArray s, qsizetype width)
{
    if (s.size() < width)
        s.append(width - s.size(), ' ');
    return s;
}

QByteArray padLeft(const QByteArray &s, qsizetype width)
{
    return s.size() < width ? QByteArray(width - s.size(), ' ') + s : s;
}

// Blanks at both ends, as the port file's fields are trimmed.
QByteArrayView trimmed(QByteArrayView s)
{
    while (!s.isEmpty() && quint8(s.front()) <= ' ')
        s = s.sliced(1);
    while (!s.isEmpty() && quint8(s.back()) <= ' ')
        s.chop(1);
    return s;
}

QByteArray ipPortText(const TIpAddr &ip, int port)
{
    return IpToText(ip).toLatin1() + ':' + QByteArray::number(port);
}

} // namespace

QString IpToText(const TIpAddr &ip)
{
    return QStringLiteral("%1.%2.%3.%4").arg(ip[0]).arg(ip[1]).arg(ip[2]).arg(ip[3]);
}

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
    std::snprintf(buf, sizeof buf, "%.2x-%.2x-%.2x-%.2x-%.2x-%.2x",
                  mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return QString::fromLatin1(buf);
}

QString EtherTypeName(std::uint16_t type)
{
    for (const auto &row : kEtherProtos)
        if (row.type == type)
            return QString::fromLatin1(row.name);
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
    static const char *const names[8] = {"FIN", "SYN", "RST", "PSH", "ACK", "URG", "ECH", "CWR"};
    QStringList set;
    for (int bit = 0; bit < 8; ++bit)
        if (flags & (1u << bit))
            set << QString::fromLatin1(names[bit]);
    return set.join(QLatin1Char(' '));
}

QString PacketTimeText(double timestamp)
{
    // The time of day rounded to the millisecond, as date-times are decoded.
    constexpr long long msPerDay = 86400000LL;
    long long ms = 0;
    if (std::isfinite(timestamp)) {
        ms = std::llround(std::fmod(std::fabs(timestamp), 1.0) * double(msPerDay));
        if (ms >= msPerDay)
            ms = 0;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d:%03d", int(ms / 3600000), int(ms / 60000 % 60),
                  int(ms / 1000 % 60), int(ms % 1000));
    return QString::fromLatin1(buf);
}

// ---- port names ------------------------------------------------------------

QByteArray TPortNames::name(int port) const
{
    if (port > 0 && port < m_count && std::size_t(port) < m_names.size())
        return m_names[std::size_t(port)];
    return {};
}

void TPortNames::parse(QByteArrayView text)
{
    m_count = 0;
    m_names.clear();
    if (text.isEmpty())
        return; // no lines
    m_count = kTableSize;
    m_names.assign(kTableSize, QByteArray());
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        const QByteArrayView line = text.sliced(start, end - start);
        start = end + 1; // CR, LF and CR LF all end a line
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
        if (line.size() < 5 || line[0] == '#')
            continue;
        const qsizetype sp = line.indexOf(' ');  // 0-based here
        const qsizetype sl = line.indexOf('/');
        if (sp < 1 || sl < 0 || sp > sl)
            continue;
        const int port = leadingNumber(trimmed(line.sliced(sp, sl - sp)), kTableSize);
        if (port > 0 && port < m_count)
            m_names[std::size_t(port)] = line.first(sp).toByteArray();
    }
}

void TPortNames::loadFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        parse({});
        return;
    }
    const QByteArray all = f.readAll();
    parse(all);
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

QString ServiceName(int portSource, int portDest)
{
    if (!g_portNamesLoaded) {
        g_portNames.loadFile(QStringLiteral("ports.txt"));
        g_portNamesLoaded = true;
    }
    QByteArray result = g_portNames.name(portDest);
    if (result.isEmpty())
        result = g_portNames.name(portSource);
    if (!result.isEmpty())
        return QString::fromLatin1(result);
    for (const auto &row : kWellKnownSvcs)
        if (row.port == portSource || row.port == portDest)
            return QString::fromLatin1(row.name);
    return QStringLiteral("<%1>").arg(portSource < 1024 ? portSource : portDest);
}

// ---- counts ----------------------------------------------------------------

QString ShortByteSize(std::int64_t bytes)
{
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
    text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return text + QLatin1String(unit);
}

QString ThousandsText(std::int64_t count)
{
    const quint64 magnitude = count < 0 ? quint64(-(count + 1)) + 1 : quint64(count);
    const QString digits = QString::number(magnitude);
    const QString separator = QLocale().groupSeparator();
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return count < 0 ? QLatin1Char('-') + out : out;
}

// ---- log line --------------------------------------------------------------

TPacketLine FormatPacketLine(const TPacketInfo &p, bool fullData)
{
    const int dataLength = std::max(0, p.dataLength);
    QByteArray dataText = p.data;
    if (!fullData && dataLength > kShownDataBytes)
        dataText.truncate(kShownDataBytes);
    dataText = '[' + dataText + ']';

    QByteArray protocol, source, dest, service;
    TPacketLine result;
    if (p.etherType == kEtherTypeIp) {
        source = ipPortText(p.ipSource, p.portSource);
        dest = ipPortText(p.ipDest, p.portDest);
        if (p.ipProtocol == 1) {
            service = IcmpTypeName(p.icmpType).toLatin1().toLower();
        } else {
            if (dataLength == 0) // flags are 0, so this is empty, for other protocols
                dataText = TcpFlagsText(std::uint8_t(p.tcpFlags)).toLatin1();
            service = ServiceName(p.portSource, p.portDest).toLatin1().toLower();
        }
        protocol = IpProtocolName(p.ipProtocol).toLatin1();
        result.destination = QString::fromLatin1(dest);
    } else {
        protocol = EtherTypeName(p.etherType).toLatin1();
        source = MacToText(p.etherSource).toLatin1();
        dest = MacToText(p.etherDest).toLatin1();
    }
    for (char &c : dataText)
        if (quint8(c) < 32)
            c = ' ';

    QByteArray line = padRight(PacketTimeText(p.timestamp).toLatin1(), 12);
    line += ' ' + padRight(protocol, 4);
    line += ' ' + padLeft(QByteArray::number(p.packetLength), 4);
    line += "  " + padRight(source, 20);
    line += " > " + padRight(dest, 20);
    line += ' ' + padRight(service, 12);
    line += ' ' + padLeft(QByteArray::number(dataLength), 4);
    line += ' ' + dataText;
    result.line = QString::fromLatin1(line);
    return result;
}

QString LogHeaderText()
{
    return QStringLiteral("\r\nTime         Prot Plen  Source IP:Port         Dest IP:Port         "
                          "Service      Dlen Packet Data\r\n");
}
