/*
 * Writes classic pcap files through QFile. open() writes the 24-byte file header in host byte
 * order, write() appends one record header and its bytes, and close() flushes. Any failure goes
 * through fail(), which records the reason and closes the file.
 */
#include "pcap_writer.h"
#include <algorithm>
#include <cstring>

namespace {
void put32(char *p, std::uint32_t v)
{
    std::memcpy(p, &v, 4);
}
} // namespace

bool TPcapWriter::fail()
{
    // Closing here makes a later close() return false, since the message is now set.
    m_message = QStringLiteral("%1: %2").arg(m_file.fileName(), m_file.errorString());
    m_file.close();
    return false;
}

bool TPcapWriter::open(const QString &path, std::uint32_t linkType, std::uint32_t snapLength)
{
    m_file.setFileName(path);
    m_snapLength = snapLength;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail();
    char h[24];
    put32(h, 0xa1b2c3d4);
    put32(h + 4, 2u | (4u << 16)); // version 2.4
    put32(h + 8, 0);               // time zone: UTC
    put32(h + 12, 0);              // timestamp accuracy
    put32(h + 16, snapLength);
    put32(h + 20, linkType);
    return m_file.write(h, sizeof h) == qint64(sizeof h) || fail();
}

bool TPcapWriter::write(std::uint32_t seconds, std::uint32_t microseconds, std::uint32_t wireLength,
                        std::span<const std::uint8_t> bytes)
{
    // With a snap length of 100, a 300-byte packet stores 100 bytes, and its wire length is at
    // least 100.
    const std::uint32_t captured = std::uint32_t(std::min<std::size_t>(bytes.size(), m_snapLength));
    char h[16];
    put32(h, seconds);
    put32(h + 4, microseconds);
    put32(h + 8, captured);
    put32(h + 12, std::max(wireLength, captured));
    if (m_file.write(h, sizeof h) != qint64(sizeof h)
        || m_file.write(reinterpret_cast<const char *>(bytes.data()), captured) != qint64(captured))
        return fail();
    return true;
}

bool TPcapWriter::close()
{
    // Not open: true if it was never opened, false after a failure.
    if (!m_file.isOpen())
        return m_message.isEmpty();
    if (!m_file.flush())
        return fail();
    m_file.close();
    return true;
}
