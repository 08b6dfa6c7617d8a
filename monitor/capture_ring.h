#pragma once
// The last packets a capture saw, kept so they can be saved as a pcap file:
// a ring of fixed slots (the first bytes of each packet), filled by the
// capture thread, saved from the owner's thread. Memory is taken at the
// first packet and stays the same however long the capture runs.
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class TCaptureRing {
public:
    static constexpr std::size_t kPackets = 100000;
    static constexpr std::uint32_t kSnapLength = 256; // headers and the start of the payload

    void add(std::uint32_t seconds, std::uint32_t nanoseconds, std::uint32_t wireLength,
             std::span<const std::uint8_t> bytes);
    void clear();
    std::size_t size() const;
    // Oldest first; false with why when the file cannot be written.
    bool save(const QString &path, std::uint32_t linkType, QString *why) const;

private:
    struct Slot {
        std::uint32_t seconds, nanoseconds, wireLength, captured;
    };
    mutable std::mutex m_mutex;
    std::vector<Slot> m_slots;
    std::unique_ptr<std::uint8_t[]> m_bytes;
    std::size_t m_next = 0, m_count = 0;
};
