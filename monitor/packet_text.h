#pragma once
// Text forms of what the monitor captured: names, addresses, times, counts
// and the monitor log line.
#include "packet_info.h"
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <unordered_map>

struct TEtherProto { std::uint16_t type; const char *name; };
struct TIPProto { std::uint8_t protocol; const char *name; };
struct TWellKnownSvc { int port; const char *name; };

QString IpToText(const TIpAddr &ip);
// Dotted text to an address; false (and 0.0.0.0) when it does not parse.
bool TextToIp(QByteArrayView text, TIpAddr &ip);
bool TextToIp(const QString &text, TIpAddr &ip);
QString MacToText(const TMacAddr &mac);
QString EtherTypeName(std::uint16_t type);
const char *etherTypeTableName(std::uint16_t type); // nullptr outside the table
QString IpProtocolName(std::uint8_t protocol);
QString IcmpTypeName(std::uint8_t type);
QString TcpFlagsText(std::uint8_t flags);
QString PacketTimeText(double timestamp);

// The leading decimal digits of a text as a number (0 when there are none);
// reading stops at the first other character. Values above ceiling come back
// as ceiling + 1, which callers treat as out of range.
int leadingNumber(QByteArrayView text, int ceiling);

// Port names from a services-style file ("name port/proto" lines).
class TPortNames {
public:
    static constexpr int kTableSize = 65536; // every port number
    // Count of usable indexes: kTableSize when the text had at least one
    // line, else 0. Only ports above 0 and below count() are named.
    int count() const { return m_count; }
    QByteArray name(int port) const;
    QByteArrayView lowerName(int port) const; // the name in lower case
    int longestName() const { return m_longest; } // in bytes
    void parse(QByteArrayView text);
    void loadFile(const QString &path); // a missing or empty file names nothing
private:
    struct Names { QByteArray name, lower; };
    const Names *find(int port) const;
    int m_count = 0;
    int m_longest = 0;
    // Only the named ports: a file names a few dozen of the 65,536.
    std::unordered_map<int, Names> m_names;
};

// The names of "ports.txt" of the current folder, read at the first call.
const TPortNames &servicePortNames();

// The built-in service table's row for a port pair (the first row, in table
// order, that names either port), or -1; and that row's name.
int firstWellKnownRow(int portSource, int portDest);
const char *wellKnownServiceName(int row, bool lower);
int wellKnownServiceCount(); // rows of the built-in table
// Forgets the loaded "ports.txt" so the next service look-up reads it again.
// The service column itself: putServiceColumn() in packet_line.h.
void resetServiceNames();

QString ShortByteSize(std::int64_t bytes);  // "1023", "1.50K", "15.0M", "1.00G"
QString ThousandsText(std::int64_t count);  // "1,234,567" under an English locale

struct TPacketLine {
    QString line;
    QString destination; // "a.b.c.d:port" for IPv4, empty otherwise
};
TPacketLine FormatPacketLine(const TPacketInfo &p, bool fullData);

// The blank line and column header written when a capture starts.
QString LogHeaderText();
