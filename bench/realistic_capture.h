#pragma once
// A capture file like one taken on a busy office LAN: a few dozen hosts,
// TCP with and without payload, UDP (DNS, NTP, mDNS, others), ICMP, IGMP,
// fragmented datagrams, ARP, LLDP, the units' broadcasts on port 50000, and
// junk (random datagrams, frames cut short, IPv6, broken IPv4 headers).
// The same count always gives the same file.
#include <QString>
#include <cstdint>

// Writes count frames; false (with why) when the file cannot be written.
bool writeRealisticCapture(const QString &path, std::uint64_t count, QString *why);
