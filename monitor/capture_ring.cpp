/*
 * Keeps the last kPackets packets in fixed slots, the newest overwriting the oldest, and writes
 * them out as a pcap file; one mutex guards the slots between the capture thread's add and the
 * owner's save.
 */
#include "capture_ring.h"
#include "pcap_writer.h"
#include <algorithm>
#include <cstring>

void TCaptureRing::add(std::uint32_t seconds, std::uint32_t nanoseconds, std::uint32_t wireLength,
                       std::span<const std::uint8_t> bytes)
{
    std::lock_guard lock(m_mutex);
    // Storage for 100000 slots of 256 bytes is taken on the first add, and clear keeps it.
    if (!m_bytes) {
        m_slots.resize(kPackets);
        m_bytes.reset(new std::uint8_t[kPackets * kSnapLength]);
    }
    const std::uint32_t captured = std::uint32_t(std::min<std::size_t>(bytes.size(), kSnapLength));
    // The wire length is never below the captured length.
    m_slots[m_next] = {seconds, nanoseconds, std::max(wireLength, captured), captured};
    if (captured > 0) // an empty view may have no data pointer at all
        std::memcpy(m_bytes.get() + m_next * kSnapLength, bytes.data(), captured);
    m_next = (m_next + 1) % kPackets;
    m_count = std::min(m_count + 1, kPackets);
}

void TCaptureRing::clear()
{
    std::lock_guard lock(m_mutex);
    m_next = m_count = 0;
}

std::size_t TCaptureRing::size() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}

bool TCaptureRing::save(const QString &path, std::uint32_t linkType, QString *why) const
{
    TPcapWriter writer;
    bool ok = writer.open(path, linkType, kSnapLength);
    {
        std::lock_guard lock(m_mutex);
        // Finds the oldest slot: with 100000 kept and m_next 5 it is 5; with 3 kept and m_next 3
        // it is 0.
        const std::size_t first = (m_next + kPackets - m_count) % kPackets;
        for (std::size_t i = 0; ok && i < m_count; ++i) {
            const std::size_t at = (first + i) % kPackets;
            const Slot &s = m_slots[at];
            ok = writer.write(s.seconds, s.nanoseconds / 1000, s.wireLength,
                              std::span<const std::uint8_t>(m_bytes.get() + at * kSnapLength, s.captured));
        }
    }
    // Close runs even after a failed open or write.
    ok = writer.close() && ok;
    if (!ok && why)
        *why = writer.message();
    return ok;
}
