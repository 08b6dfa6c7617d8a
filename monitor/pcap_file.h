#pragma once
// Reading capture files in the classic pcap form, record by record through
// a fixed buffer, so a file of any size takes the same little memory. Both
// byte orders and both time resolutions (micro- and nanoseconds) are read.
// Every length in the file is checked before it is used: a file that is not
// pcap, or that declares absurd lengths, ends the reading with a message.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <span>
#include <memory>

struct TPcapRecord {
    std::uint32_t seconds = 0;      // since 1970-01-01 UTC
    std::uint32_t nanoseconds = 0;  // within the second, whatever the file's resolution
    std::uint32_t wireLength = 0;   // length on the wire
    std::span<const std::uint8_t> bytes; // the captured bytes; valid until the next read
};

// Link types read here.
constexpr std::uint32_t kLinkTypeEthernet = 1;
constexpr std::uint32_t kLinkTypeRaw = 101;  // bare IP datagrams
constexpr std::uint32_t kLinkTypeIpv4 = 228; // bare IPv4 datagrams

class TPcapReader {
public:
    // A captured length above this is not a packet: the file is damaged.
    static constexpr std::uint32_t kMaxRecordLength = 262144;

    enum class Result { Record, End, Truncated, Error };

    TPcapReader() = default;
    ~TPcapReader();
    TPcapReader(const TPcapReader &) = delete;
    TPcapReader &operator=(const TPcapReader &) = delete;

    // Opens a file ("-" reads standard input) and reads its header; false
    // with message() set when it cannot be read or is not a pcap file.
    bool open(const QString &path);
    // Reads from an open descriptor (not closed by the reader).
    bool openDescriptor(int fd, const QString &name);

    // Record: r holds the next record. End: no more records. Truncated:
    // the file ends inside a record (message() says where); Error: a read
    // failed or a record is damaged (message()).
    Result next(TPcapRecord &r);

    QString message() const { return m_message; }
    std::uint32_t linkType() const { return m_linkType; }
    std::uint32_t snapLength() const { return m_snapLength; }
    bool nanosecondResolution() const { return m_nanoseconds; }
    bool swapped() const { return m_swapped; }
    std::uint64_t recordsRead() const { return m_records; }

private:
    bool readHeader();
    // Makes at least n bytes available at m_at (fewer at the end of the file).
    std::size_t fill(std::size_t n) { return m_end - m_at >= n ? m_end - m_at : refill(n); }
    std::size_t refill(std::size_t n);
    std::uint32_t u32(const std::uint8_t *p) const;

    int m_fd = -1;
    bool m_ownsFd = false;
    QString m_name, m_message;
    std::unique_ptr<std::uint8_t[]> m_buffer; // filled by reads only: left uninitialised
    std::size_t m_size = 0;
    std::size_t m_at = 0, m_end = 0;
    bool m_eof = false, m_readError = false;
    bool m_swapped = false, m_nanoseconds = false;
    std::uint32_t m_linkType = 0, m_snapLength = 0;
    std::uint64_t m_records = 0;
};

// Local time of a record in the monitor's day form (days since 1899-12-30),
// as the window stamps the packets it captures. The zone's offset is looked
// up once per quarter hour of capture time, not per record.
class TLocalDays {
public:
    double of(std::uint32_t seconds, std::uint32_t nanoseconds);

private:
    std::int64_t m_windowStart = -1;
    std::int64_t m_offsetSeconds = 0;
};
