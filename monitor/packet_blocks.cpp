/*
 * Reads and writes the packet library's binary blocks through bounds-checked offsets: 0-terminated
 * name lists, fixed-stride address entries and frame blocks in which each frame follows its own
 * header. The version predicates pick the name width and the entry size that the parsers expect.
 * writeFrameHeader and frameRecordSize lay out records that walkFrames steps through, and a walk
 * can be resumed from the offset it returns.
 */
#include "packet_blocks.h"
#include <algorithm>
#include <cstring>

// All three conditions are needed: "3.0 beta" on the NT family gives true, "4.1.3" gives false,
// and "2.0" is false because it is not longer than 3 characters.
bool adapterNamesAreWide(const QString &packetVersion, bool ntFamily)
{
    return packetVersion.size() > 3 && ntFamily && addressEntriesAreShort(packetVersion);
}

bool addressEntriesAreShort(const QString &packetVersion)
{
    return packetVersion.size() > 3
        && (packetVersion.startsWith(QLatin1Char('2')) || packetVersion.startsWith(QLatin1String("3.0")));
}

namespace {

// The 8-bit text at offset, up to its 0 byte or the end of the block.
QByteArrayView textAt(TBytes block, std::size_t &offset)
{
    // When no 0 byte follows, offset ends at block.size(), which ends the callers' loops.
    const std::size_t start = offset;
    while (offset < block.size() && block[offset] != 0)
        ++offset;
    const QByteArrayView text(reinterpret_cast<const char *>(block.data()) + start, qsizetype(offset - start));
    if (offset < block.size())
        ++offset; // past the 0
    return text;
}

// Descriptions behind the names, until an empty one, the block end, or one
// description for every name.
void readDescriptions(TBytes block, std::size_t offset, const QStringList &names, QStringList &descriptions)
{
    while (offset < block.size() && descriptions.size() < names.size()) {
        const QByteArrayView text = textAt(block, offset);
        if (text.isEmpty())
            return;
        descriptions << QString::fromUtf8(text).trimmed();
    }
}

} // namespace

void parseAdapterNames8(TBytes block, QStringList &names, QStringList &descriptions)
{
    names.clear();
    descriptions.clear();
    std::size_t offset = 0;
    // For "a\0b\0\0x\0" the names are a and b; the empty text read at offset 4 ends the section
    // and leaves offset at 5, where the descriptions start.
    while (offset < block.size()) {
        const QByteArrayView text = textAt(block, offset);
        if (text.isEmpty())
            break; // end of the name section
        names << QString::fromUtf8(text).trimmed();
    }
    readDescriptions(block, offset, names, descriptions);
}

void parseAdapterNames16(TBytes block, QStringList &names, QStringList &descriptions)
{
    names.clear();
    descriptions.clear();
    std::size_t offset = 0;
    QString name;
    // Units are little-endian byte pairs, and an odd last byte is never read; a name that the
    // block ends inside, before its 0 unit, is not added.
    while (offset + 1 < block.size()) {
        const char16_t unit = char16_t(block[offset] | (block[offset + 1] << 8));
        offset += 2;
        if (unit != 0) {
            name += QChar(unit);
            continue;
        }
        if (name.isEmpty())
            break; // end of the name section
        names << name.trimmed();
        name.clear();
    }
    readDescriptions(block, offset, names, descriptions);
}

std::vector<TAdapterAddress> parseAddressEntries(TBytes buffer, int count, bool shortEntries)
{
    const std::size_t stride = shortEntries ? kShortAddressEntry : kLongAddressEntry;
    const std::size_t maskAt = shortEntries ? 20 : 132;
    const std::size_t broadcastAt = shortEntries ? 36 : 260;
    std::vector<TAdapterAddress> out;
    for (int i = 0; i < count; ++i) {
        const std::size_t base = std::size_t(i) * stride;
        // The first entry that does not fit ends the parse, so a count of 0 or less, or one larger
        // than the buffer holds, gives fewer entries or none.
        if (base + stride > buffer.size())
            break;
        TAdapterAddress a;
        std::memcpy(a.address.data(), buffer.data() + base + 4, 4);
        std::memcpy(a.mask.data(), buffer.data() + base + maskAt, 4);
        std::memcpy(a.broadcast.data(), buffer.data() + base + broadcastAt, 4);
        out.push_back(a);
    }
    return out;
}

void writeLongAddressEntry(std::uint8_t *buffer, int i, const TAdapterAddress &a)
{
    // Three 128-byte socket address blocks, each an IPv4 socket address:
    // family (2 bytes), port (2 bytes), address (4 bytes).
    std::uint8_t *entry = buffer + std::size_t(i) * kLongAddressEntry;
    // Zeroing first leaves port, the family's high byte and the rest of each block at 0; mask and
    // broadcast then land at 132 and 260, where parseAddressEntries reads long entries.
    std::memset(entry, 0, kLongAddressEntry);
    const TIpAddr *parts[3] = {&a.address, &a.mask, &a.broadcast};
    for (int k = 0; k < 3; ++k) {
        entry[k * 128] = 2; // AF_INET, little-endian as the library writes it
        std::memcpy(entry + k * 128 + 4, parts[k]->data(), 4);
    }
}

static void put32(std::uint8_t *at, std::uint32_t v) { std::memcpy(at, &v, 4); }
static std::uint32_t get32(const std::uint8_t *at)
{
    std::uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

void writeFrameHeader(std::uint8_t *at, const TFrameHeader &h)
{
    put32(at, h.seconds);
    put32(at + 4, h.microseconds);
    put32(at + 8, h.capturedLength);
    put32(at + 12, h.wireLength);
    std::memcpy(at + 16, &h.headerLength, 2);
    // The 2 padding bytes after the packed 18 are zeroed, so a written header fills
    // kFrameHeaderStride bytes.
    std::memset(at + 18, 0, kFrameHeaderStride - kFrameHeaderBytes);
}

std::size_t frameRecordSize(std::uint32_t headerLength, std::uint32_t capturedLength)
{
    // Header 20 with 61 captured bytes gives 84; 20 with 60 gives 80. The result is 0 only when
    // both lengths are 0.
    return (std::size_t(headerLength) + capturedLength + 3) & ~std::size_t(3);
}

TFrameWalk walkFrames(TBytes block, std::size_t offset, int limit,
                      const std::function<void(const TFrameHeader &, TBytes)> &onFrame)
{
    TFrameWalk walk;
    walk.offset = offset;
    while (walk.offset < block.size() && block.size() - walk.offset >= std::size_t(kFrameHeaderBytes)) {
        const std::uint8_t *at = block.data() + walk.offset;
        TFrameHeader h;
        h.seconds = get32(at);
        h.microseconds = get32(at + 4);
        h.capturedLength = get32(at + 8);
        h.wireLength = get32(at + 12);
        std::memcpy(&h.headerLength, at + 16, 2);
        const std::size_t advance = frameRecordSize(h.headerLength, h.capturedLength);
        // Without this, a header with both lengths 0 would repeat forever.
        if (advance == 0)
            break; // a header that cannot move on ends the block
        const TBytes frame = bytesFrom(block, walk.offset + h.headerLength);
        onFrame(h, frame.first(std::min<std::size_t>(frame.size(), h.capturedLength)));
        ++walk.frames;
        // Clamped to the block end, so a claimed length past it cannot wrap the offset.
        walk.offset = block.size() - walk.offset > advance ? walk.offset + advance : block.size();
        // For limit 2 and a three-frame block, the walk returns with frames 2, finished false and
        // offset at the third header, from which the next call resumes.
        if (limit > 0 && walk.frames >= limit && walk.offset < block.size())
            return walk;
    }
    walk.finished = true;
    walk.offset = block.size();
    return walk;
}
