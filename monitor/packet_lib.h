#pragma once
// The packet library: the adapter, packet and request operations the packet
// monitor is written against, implemented on libpcap, which is loaded at run
// time. Without libpcap there is no library and everything behaves as without
// a packet driver. Tests can build a PacketApi of their own.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

struct TPacketAdapter; // an open adapter, owned by the library

// A receive buffer bound to a packet object; a read fills it with frame
// headers and frames and sets bytesReceived.
struct TPacketObject {
    std::uint8_t *buffer = nullptr;
    std::uint32_t length = 0;
    std::uint32_t bytesReceived = 0;
};

struct TNetType {
    std::uint32_t linkType = 0;  // 0: 802.3 Ethernet
    std::uint64_t linkSpeed = 0; // bits per second, 0 when unknown
};

struct TPacketOidData {
    std::uint32_t oid = 0;
    std::uint32_t length = 0;
    std::uint8_t data[6] = {};
};

constexpr std::uint32_t kOidCurrentAddress = 0x01010102; // the adapter's current 802.3 address
constexpr std::uint32_t kFilterPromiscuous = 0x20;
constexpr std::uint32_t kFilterDirected = 0x01;

struct PacketApi {
    std::function<bool(char *buffer, std::uint32_t *size)> PacketGetAdapterNames;
    std::function<TPacketAdapter *(const char *name)> PacketOpenAdapter;
    std::function<void(TPacketAdapter *)> PacketCloseAdapter;
    std::function<TPacketObject *()> PacketAllocatePacket;
    std::function<void(TPacketObject *, void *buffer, std::uint32_t length)> PacketInitPacket;
    std::function<void(TPacketObject *)> PacketFreePacket;
    std::function<bool(TPacketAdapter *, TPacketObject *, bool wait)> PacketReceivePacket;
    std::function<bool(TPacketAdapter *, std::uint32_t filter)> PacketSetHwFilter;
    std::function<bool(TPacketAdapter *, bool set, TPacketOidData *)> PacketRequest;
    std::function<bool(TPacketAdapter *, int bytes)> PacketSetBuff;
    std::function<bool(TPacketAdapter *, TNetType *)> PacketGetNetType;
    std::function<bool(TPacketAdapter *, int milliseconds)> PacketSetReadTimeout;
    std::function<QString()> PacketGetVersion;
    // Optional: callers test for them.
    std::function<bool(const char *name, std::uint8_t *entries, int *count)> PacketGetNetInfoEx;
    std::function<QString()> PacketGetDriverVersion;
    std::function<int(TPacketAdapter *, int snapLength)> PacketSetSnapLen;
    // Frames received and dropped by the system since the adapter opened.
    std::function<bool(TPacketAdapter *, std::uint32_t *received, std::uint32_t *dropped)> PacketGetStats;
};

// The program-wide library: loaded by the first call that finds libpcap
// ("libpcap.so.0.8", "libpcap.so.1", "libpcap.so"), reused afterwards;
// nullptr while libpcap cannot be loaded.
const PacketApi *packetLibrary();
// A library over the first of the given libpcap file names that loads, or
// nullptr. Kept for the program's lifetime.
const PacketApi *loadPacketLibrary(const QStringList &libpcapNames);
