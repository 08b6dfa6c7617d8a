#pragma once
// The packet library's data blocks, read with bounds checks: the adapter
// name block, the per-adapter address entries and the frame blocks that a
// read returns (a frame header in front of every frame).
#include "packet_decode.h"
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

// Names are 16-bit only for old packet libraries on the NT family; the
// version text decides, as the library itself does.
bool adapterNamesAreWide(const QString &packetVersion, bool ntFamily);
// Short (48-byte) address entries for the same old libraries, long (384-byte) otherwise.
bool addressEntriesAreShort(const QString &packetVersion);

// "name\0name\0\0desc\0desc\0" with 8-bit texts; names and descriptions are
// appended to the lists given (both cleared first).
void parseAdapterNames8(TBytes block, QStringList &names, QStringList &descriptions);
// The same with the names as 16-bit units and the descriptions 8-bit.
void parseAdapterNames16(TBytes block, QStringList &names, QStringList &descriptions);

struct TAdapterAddress {
    TIpAddr address{};
    TIpAddr mask{};
    TIpAddr broadcast{};
};
constexpr int kShortAddressEntry = 48;
constexpr int kLongAddressEntry = 384;
// The first count entries that lie wholly inside the buffer.
std::vector<TAdapterAddress> parseAddressEntries(TBytes buffer, int count, bool shortEntries);
// Writes one long entry at entry index i (the buffer must hold it).
void writeLongAddressEntry(std::uint8_t *buffer, int i, const TAdapterAddress &a);

// Driver frame header: capture time (seconds and microseconds since 1970
// UTC), captured length, length on the wire, header length.
struct TFrameHeader {
    std::uint32_t seconds = 0;
    std::uint32_t microseconds = 0;
    std::uint32_t capturedLength = 0;
    std::uint32_t wireLength = 0;
    std::uint16_t headerLength = 0;
};
constexpr int kFrameHeaderBytes = 18;     // the fields above, packed
constexpr int kFrameHeaderStride = 20;    // what our library writes: padded to 4
void writeFrameHeader(std::uint8_t *at, const TFrameHeader &h);
// Bytes a frame takes in a block: header plus frame, rounded up to 4.
std::size_t frameRecordSize(std::uint32_t headerLength, std::uint32_t capturedLength);

struct TFrameWalk {
    int frames = 0;          // frames handed to the callback
    std::size_t offset = 0;  // where the next header starts
    bool finished = false;   // the block is used up
};
// Walks the block from offset; stops after limit frames when limit > 0.
// The frame bytes given never reach past the block, even when a header claims more.
TFrameWalk walkFrames(TBytes block, std::size_t offset, int limit,
                      const std::function<void(const TFrameHeader &, TBytes)> &onFrame);
