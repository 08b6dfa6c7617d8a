/*
 * Reads classic pcap capture files through one reusable buffer. open() or openDescriptor() sizes
 * the buffer, then readHeader() checks the magic number, byte order, time resolution and link
 * type. Each next() call asks fill() first for a 16-byte record header and then for the whole
 * record, and returns a span into the buffer. refill() slides the unread bytes to the front and
 * reads more behind them. End of file and read errors stay set in m_eof and m_readError, so later
 * calls do no more reads. TLocalDays turns record times into local day numbers and looks up the
 * zone offset once per 900-second window.
 */
#include "pcap_file.h"
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr std::uint32_t kMagicMicro = 0xa1b2c3d4;
constexpr std::uint32_t kMagicNano = 0xa1b23c4d;
constexpr std::uint32_t kMagicPcapng = 0x0a0d0d0a;
constexpr std::size_t kFileHeaderLength = 24;
constexpr std::size_t kRecordHeaderLength = 16;
// A largest record (262144 bytes plus its 16-byte header) always fits, because refill() first
// moves the unread bytes to the front of the buffer.
constexpr std::size_t kBufferSize = 512 * 1024; // above the largest record allowed

std::uint32_t swap32(std::uint32_t v)
{
    return __builtin_bswap32(v);
}

// Records can start at any byte offset, so memcpy is used for the read instead of dereferencing a
// cast pointer.
std::uint32_t load32(const std::uint8_t *p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
} // namespace

TPcapReader::~TPcapReader()
{
    // A descriptor handed to openDescriptor() belongs to the caller and stays open.
    if (m_ownsFd && m_fd >= 0)
        ::close(m_fd);
}

bool TPcapReader::open(const QString &path)
{
    if (path == QLatin1String("-"))
        return openDescriptor(STDIN_FILENO, QStringLiteral("standard input"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        m_message = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const bool ok = openDescriptor(fd, path);
    // Ownership is set even when the header check fails, so the destructor still closes the
    // descriptor.
    m_ownsFd = true;
    return ok;
}

bool TPcapReader::openDescriptor(int fd, const QString &name)
{
    m_fd = fd;
    m_name = name;
    // A small file needs no more than its size (grown below if it grows).
    struct stat st {};
    m_size = kBufferSize;
    // A 1000-byte regular file gets max(1001, 4096) = 4096 bytes instead of 512 KiB; pipes and
    // larger files get the full size.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 && std::size_t(st.st_size) < kBufferSize)
        m_size = std::max<std::size_t>(std::size_t(st.st_size) + 1, 4096);
    m_buffer.reset(new std::uint8_t[m_size]);
    m_at = m_end = 0;
    m_eof = m_readError = false;
    m_records = 0;
    return readHeader();
}

std::uint32_t TPcapReader::u32(const std::uint8_t *p) const
{
    const std::uint32_t v = load32(p);
    return m_swapped ? swap32(v) : v;
}

std::size_t TPcapReader::refill(std::size_t n)
{
    // Once the end of input or an error has been seen, no more reads are made and only what is
    // buffered is reported.
    if (m_eof)
        return m_end - m_at;
    if (n > m_size) { // only for a file that grew while it was read
        std::unique_ptr<std::uint8_t[]> larger(new std::uint8_t[kBufferSize]);
        std::memcpy(larger.get(), m_buffer.get() + m_at, m_end - m_at);
        m_buffer = std::move(larger);
        m_size = kBufferSize;
        m_end -= m_at;
        m_at = 0;
    }
    // Move what is left to the front, then read behind it.
    std::memmove(m_buffer.get(), m_buffer.get() + m_at, m_end - m_at);
    m_end -= m_at;
    m_at = 0;
    // Each read asks for all the free room, not just the n bytes needed, so the following fill()
    // calls are usually served from the buffer.
    while (m_end < n && !m_eof) {
        const ssize_t got = ::read(m_fd, m_buffer.get() + m_end, m_size - m_end);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            m_message = QStringLiteral("%1: %2").arg(m_name, QString::fromLocal8Bit(std::strerror(errno)));
            m_readError = true;
            m_eof = true;
        } else if (got == 0) {
            m_eof = true;
        } else {
            m_end += std::size_t(got);
        }
    }
    return m_end - m_at;
}

bool TPcapReader::readHeader()
{
    const std::size_t have = fill(kFileHeaderLength);
    if (m_readError)
        return false;
    // The magic number is checked before the length, so a short file of 4 to 23 bytes with a wrong
    // magic is reported as not pcap, not as truncated.
    if (have >= 4) {
        const std::uint32_t magic = load32(m_buffer.get());
        if (magic == kMagicPcapng) {
            m_message = QStringLiteral("%1: a pcapng file; only pcap files are read "
                                       "(convert it with: editcap -F pcap IN OUT)").arg(m_name);
            return false;
        }
        // A file written on a machine with the other byte order shows the magic byte-reversed;
        // from here on u32() swaps every header field.
        m_swapped = magic == swap32(kMagicMicro) || magic == swap32(kMagicNano);
        const std::uint32_t m = m_swapped ? swap32(magic) : magic;
        if (m != kMagicMicro && m != kMagicNano) {
            m_message = QStringLiteral("%1: not a pcap capture file").arg(m_name);
            return false;
        }
        m_nanoseconds = m == kMagicNano;
    }
    if (have < kFileHeaderLength) {
        m_message = have < 4 ? QStringLiteral("%1: not a pcap capture file").arg(m_name)
                             : QStringLiteral("%1: the file ends inside its header").arg(m_name);
        return false;
    }
    const std::uint8_t *h = m_buffer.get() + m_at;
    m_snapLength = u32(h + 16);
    m_linkType = u32(h + 20) & 0x0FFFFFFF; // the top bits carry FCS flags
    m_at += kFileHeaderLength;
    if (m_linkType != kLinkTypeEthernet && m_linkType != kLinkTypeRaw && m_linkType != kLinkTypeIpv4) {
        m_message = QStringLiteral("%1: link type %2 is not read here (Ethernet and raw IPv4 are)")
                        .arg(m_name).arg(m_linkType);
        return false;
    }
    return true;
}

TPcapReader::Result TPcapReader::next(TPcapRecord &r)
{
    const std::size_t have = fill(kRecordHeaderLength);
    if (m_readError)
        return Result::Error;
    if (have == 0)
        return Result::End;
    const std::uint64_t number = m_records + 1;
    if (have < kRecordHeaderLength) {
        m_message = QStringLiteral("%1: truncated last record %2: the file ends inside its header")
                        .arg(m_name).arg(number);
        // Everything left is used up, so the next call sees no bytes and returns End.
        m_at = m_end;
        return Result::Truncated;
    }
    const std::uint8_t *h = m_buffer.get() + m_at;
    const std::uint32_t captured = u32(h + 8);
    // The declared length is checked before fill(need), so a damaged length never asks for more
    // than the buffer can hold.
    if (captured > kMaxRecordLength) {
        m_message = QStringLiteral("%1: record %2 declares %3 captured bytes, more than %4: "
                                   "the file is damaged")
                        .arg(m_name).arg(number).arg(captured).arg(kMaxRecordLength);
        return Result::Error;
    }
    r.seconds = u32(h);
    r.nanoseconds = u32(h + 4);
    if (!m_nanoseconds)
        r.nanoseconds = r.nanoseconds < 1000000 ? r.nanoseconds * 1000 : 999999999;
    r.nanoseconds = std::min<std::uint32_t>(r.nanoseconds, 999999999);
    // A wire length below the captured one is not possible: take the captured.
    r.wireLength = std::max(u32(h + 12), captured);
    const std::size_t need = kRecordHeaderLength + captured;
    if (fill(need) < need) {
        if (m_readError)
            return Result::Error;
        m_message = QStringLiteral("%1: truncated last record %2: %3 of its %4 captured bytes are in the file")
                        .arg(m_name).arg(number).arg(m_end - m_at - kRecordHeaderLength).arg(captured);
        m_at = m_end;
        return Result::Truncated;
    }
    // The span points into the buffer, which the next refill() moves or replaces.
    r.bytes = std::span<const std::uint8_t>(m_buffer.get() + m_at + kRecordHeaderLength, captured);
    m_at += need;
    // The count grows only for complete records; it also numbers the record named in truncation
    // messages.
    m_records = number;
    return Result::Record;
}

double TLocalDays::of(std::uint32_t seconds, std::uint32_t nanoseconds)
{
    constexpr std::int64_t kWindow = 900;
    const std::int64_t s = seconds;
    // For example, seconds 1000 give a window of 900 to 1799; records inside it reuse the offset
    // found for the first one.
    if (m_windowStart < 0 || s < m_windowStart || s >= m_windowStart + kWindow) {
        m_windowStart = s - s % kWindow;
        const time_t t = time_t(s);
        tm local{};
        m_offsetSeconds = localtime_r(&t, &local) ? local.tm_gmtoff : 0;
    }
    constexpr double kUnixEpochDays = 25569.0; // 1970-01-01 in days since 1899-12-30
    // With offset 0, seconds 86400 give 25569 + 1 = 25570.0.
    return kUnixEpochDays + double(s + m_offsetSeconds) / 86400.0 + double(nanoseconds) / 86400e9;
}
