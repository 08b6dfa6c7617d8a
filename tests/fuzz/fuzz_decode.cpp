// Decoder and log-line formatter on arbitrary captures.
#include "packet_decode.h"
#include "packet_text.h"
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 12)
        return 0;
    // Header: mode byte, wire length (4 bytes), timestamp (8 bytes, any bits).
    const std::uint8_t mode = data[0];
    std::int32_t wire;
    std::memcpy(&wire, data + 1, 4);
    double timestamp;
    std::memcpy(&timestamp, data + 4, 8);
    // An exact-size copy, so any read past the capture hits the red zone.
    const std::size_t n = size - 12;
    auto *capture = new std::uint8_t[n ? n : 1];
    std::memcpy(capture, data + 12, n);
    const TBytes bytes(capture, n);
    const bool ignoreData = mode & 2;
    TPacketInfo p = (mode & 1) ? decodeFrame(bytes, wire, ignoreData) : decodeDatagram(bytes, ignoreData);
    p.timestamp = timestamp;
    if (p.dataLength < 0 || p.data.size() > qsizetype(n))
        __builtin_trap();
    const TPacketLine line = FormatPacketLine(p, mode & 4);
    if (line.line.isEmpty())
        __builtin_trap();
    ShortByteSize(std::int64_t(wire) * 1000003);
    ThousandsText(wire);
    delete[] capture;
    return 0;
}
