#pragma once
// One captured packet as both capture back-ends hand it to their owner.
#include <QByteArray>
#include <QMetaType>
#include <array>
#include <cstdint>
#include <functional>

class QObject;

using TIpAddr = std::array<std::uint8_t, 4>;   // IPv4 address, wire order
using TMacAddr = std::array<std::uint8_t, 6>;  // MAC address, wire order

struct TPacketInfo {
    std::int32_t packetLength = 0; // frame length, Ethernet header included
    std::uint16_t etherType = 0;   // host order; 0x0800 for IPv4
    TMacAddr etherSource{};
    TMacAddr etherDest{};
    TIpAddr ipSource{};
    TIpAddr ipDest{};
    std::int32_t portSource = 0;
    std::int32_t portDest = 0;
    std::uint8_t ipProtocol = 0;
    std::uint16_t tcpFlags = 0;    // TCP header bytes 12..13, big-endian
    bool outbound = false;
    std::uint8_t icmpType = 0;
    std::int32_t dataLength = 0;   // payload length from the headers, never negative
    QByteArray data;               // payload bytes kept (may be fewer than dataLength)
    double timestamp = 0;          // local time, days since 1899-12-30
};
Q_DECLARE_METATYPE(TPacketInfo)

// The per-packet event of both monitors; always called on the owner's thread.
using TPacketEvent = std::function<void(QObject *sender, const TPacketInfo &info)>;

// Addresses as 32-bit values for the ignore list and the LAN mask; the byte
// order is the machine's, which is all that matching and masking need.
std::uint32_t ipValue(const TIpAddr &ip);
