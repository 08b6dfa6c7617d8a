// One packet as the diagnosis's packet socket receives it (IPv4 header
// first), read for a unit's heartbeat. What must hold: a heartbeat is found
// only in an unfragmented UDP datagram to port 50000 that fits the packet,
// and its unit id is at most 12 characters.
#include "heartbeat_capture.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray packet(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto heartbeat = heartbeatInPacket(packet);
    if (!heartbeat)
        return 0;
    const int headerLength = (data[0] & 0x0f) * 4;
    if (size < std::size_t(headerLength) + 8 || data[9] != 17 || data[headerLength + 2] != 0xC3
        || data[headerLength + 3] != 0x50 || heartbeat->unitId.size() > 12)
        __builtin_trap();
    if (!packet.mid(headerLength + 8).contains("*VA45HB"))
        __builtin_trap();
    return 0;
}
