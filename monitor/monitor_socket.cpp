#include "monitor_socket.h"
#include "packet_text.h"
#include "veltra_error.h"
#include "winsock_errors.h"
#include "pcap_file.h"
#include <QSocketNotifier>
#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/if_packet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <cerrno>
#include <cstdint>
#include <ifaddrs.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int kWsaInvalidArgument = 10022;
constexpr int kWsaMessageTooLong = 10040;
constexpr int kWsaHostNotFound = 11001;
// Bounded per notice so a flood cannot starve the event loop; the notifier
// fires again while datagrams wait.
constexpr int kMaxDatagramsPerNotice = 512;
// The ring: blocks of 1 MiB, each handed over when full or 50 ms after its
// first packet; a frame keeps up to 16 KiB of a packet, more than the
// monitor decodes (its full length is counted all the same). The capture
// thread empties a block in a few milliseconds; the ring holds what comes
// while that thread waits for a core, which on a busy machine at 300,000
// packets a second takes more than 4 MiB.
constexpr unsigned kRingBlockSize = 1u << 20;
constexpr unsigned kRingBlocks = unsigned(TMonitorSocket::RingBytes / kRingBlockSize);
constexpr unsigned kRingFrameSize = 1u << 14;
constexpr unsigned kRingBlockTimeoutMs = 50;
constexpr int kPollTimeoutMs = 100;

bool isDottedText(const QString &text)
{
    for (QChar c : text)
        if (!(c.isDigit() || c == QLatin1Char('.')))
            return false;
    return true;
}

// The interface that owns an IPv4 address: its index, and whether it is the
// loopback; 0 when no interface owns it.
int interfaceOwning(in_addr address, bool &loopback)
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return 0;
    int index = 0;
    for (ifaddrs *i = list; i && !index; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        if (reinterpret_cast<sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr == address.s_addr) {
            index = int(if_nametoindex(i->ifa_name));
            loopback = i->ifa_flags & IFF_LOOPBACK;
        }
    }
    freeifaddrs(list);
    return index;
}
bool attachIpv4Filter(int fd)
{
    static sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, std::uint32_t(SKF_AD_OFF + SKF_AD_PROTOCOL)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ETH_P_IP, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFF),
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
    sock_fprog program{sizeof code / sizeof code[0], code};
    return setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}
} // namespace

QString socketErrorText(int wsaCode, const QString &operation)
{
    return QStringLiteral("%1 (#%2 in %3)").arg(winsockErrorDescription(wsaCode)).arg(wsaCode).arg(operation);
}

TMonitorSocket::TMonitorSocket(QObject *owner)
    : TMonitorBase(owner)
{
    m_captureLinkType = kLinkTypeRaw; // bare IPv4 datagrams
}

TMonitorSocket::~TMonitorSocket()
{
    stopCapture();
}

void TMonitorSocket::setAddr(const QString &addr)
{
    const QString value = addr.trimmed();
    if (isCapturing() && value != m_addr)
        throw VeltraError(QStringLiteral("Cannot change Addr if not closed"));
    m_addr = value;
}

void TMonitorSocket::raiseSocketError(int wsaCode, const char *operation)
{
    m_lastError = wsaCode;
    throw VeltraError(socketErrorText(wsaCode, QLatin1String(operation)));
}

void TMonitorSocket::startCapture()
{
    TIpAddr own;
    TextToIp(m_addr, own);
    m_ownAddress = ipValue(own);
    prepareFilterAndTotals();
    CaptureClock::resetBase();
    stopCapture();

    if (m_addr.isEmpty()) {
        m_lastError = kWsaInvalidArgument;
        throw VeltraError(QStringLiteral("listen: address not assigned"));
    }
    in_addr address{};
    if (!isDottedText(m_addr)) {
        // Only numeric addresses are taken: a monitor address never needs a
        // name look-up, which could reach the network.
        m_lastError = kWsaHostNotFound;
        throw VeltraError(QStringLiteral("Winsock Resolve Host: Cannot convert host address '%1' - %2 (#%3)")
                              .arg(m_addr, winsockErrorDescription(kWsaHostNotFound))
                              .arg(kWsaHostNotFound));
    }
    if (inet_aton(m_addr.toLatin1().constData(), &address) == 0) {
        m_lastError = kWsaInvalidArgument;
        throw VeltraError(QStringLiteral("Winsock Resolve Host: '%1' Invalid IP address.").arg(m_addr));
    }

    // Protocol 0 until bound, so nothing from other interfaces is queued.
    const int fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        raiseSocketError(winsockErrorFromErrno(errno), "socket");
    bool loopback = false;
    const int index = address.s_addr == INADDR_ANY ? -1 : interfaceOwning(address, loopback);
    if (index <= 0) {
        ::close(fd);
        if (index < 0) // every interface at once: refused like receive-all on no address
            raiseSocketError(kWsaInvalidArgument, "WSAIoctl(SIO_RCVALL)");
        raiseSocketError(winsockErrorFromErrno(EADDRNOTAVAIL), "Bind");
    }
    // Datagrams going out reach only sockets bound to every protocol, so
    // bind to all and let a socket filter keep IPv4 alone.
    if (!attachIpv4Filter(fd)) {
        const int err = errno;
        ::close(fd);
        raiseSocketError(winsockErrorFromErrno(err), "Bind");
    }
    sockaddr_ll bindTo{};
    bindTo.sll_family = AF_PACKET;
    bindTo.sll_protocol = htons(ETH_P_ALL);
    bindTo.sll_ifindex = index;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&bindTo), sizeof bindTo) != 0) {
        const int err = errno;
        ::close(fd);
        raiseSocketError(winsockErrorFromErrno(err), "Bind");
    }
    m_fd = fd;
    m_loopback = loopback;
    m_lastError = 0;
    ifreq request{};
    if (if_indextoname(unsigned(index), request.ifr_name) && ioctl(fd, SIOCGIFMTU, &request) == 0)
        m_mtu = request.ifr_mtu;
    if (setUpRing(fd)) {
        m_stop = false;
        m_thread = std::thread(&TMonitorSocket::ringLoop, this);
        return;
    }
    m_notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TMonitorSocket::readPending);
}

bool TMonitorSocket::setUpRing(int fd)
{
    int version = TPACKET_V3;
    if (setsockopt(fd, SOL_PACKET, PACKET_VERSION, &version, sizeof version) != 0)
        return false;
    tpacket_req3 req{};
    req.tp_block_size = kRingBlockSize;
    req.tp_block_nr = kRingBlocks;
    req.tp_frame_size = kRingFrameSize;
    req.tp_frame_nr = kRingBlockSize / kRingFrameSize * kRingBlocks;
    req.tp_retire_blk_tov = kRingBlockTimeoutMs;
    if (setsockopt(fd, SOL_PACKET, PACKET_RX_RING, &req, sizeof req) != 0)
        return false;
    const std::size_t size = std::size_t(kRingBlockSize) * kRingBlocks;
    void *ring = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_LOCKED, fd, 0);
    if (ring == MAP_FAILED)
        ring = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (ring == MAP_FAILED)
        return false;
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        munmap(ring, size);
        return false;
    }
    m_ring = static_cast<std::uint8_t *>(ring);
    m_ringSize = size;
    m_blockSize = kRingBlockSize;
    m_blockCount = kRingBlocks;
    m_wakeFd = wake;
    tpacket_stats_v3 stats{};
    socklen_t length = sizeof stats;
    getsockopt(fd, SOL_PACKET, PACKET_STATISTICS, &stats, &length); // starts the count afresh
    return true;
}

void TMonitorSocket::ringLoop()
{
    TLocalDays localDays;
    std::size_t block = 0;
    pollfd fds[2] = {{m_fd, POLLIN | POLLERR, 0}, {m_wakeFd, POLLIN, 0}};
    while (!m_stop.load(std::memory_order_relaxed)) {
        auto *desc = reinterpret_cast<tpacket_block_desc *>(m_ring + block * m_blockSize);
        if (!(__atomic_load_n(&desc->hdr.bh1.block_status, __ATOMIC_ACQUIRE) & TP_STATUS_USER)) {
            readKernelDrops();
            poll(fds, 2, kPollTimeoutMs);
            continue;
        }
        const std::uint32_t packets = desc->hdr.bh1.num_pkts;
        std::uint8_t *at = reinterpret_cast<std::uint8_t *>(desc) + desc->hdr.bh1.offset_to_first_pkt;
        for (std::uint32_t i = 0; i < packets; ++i) {
            auto *h = reinterpret_cast<tpacket3_hdr *>(at);
            const auto *from = reinterpret_cast<const sockaddr_ll *>(at + TPACKET_ALIGN(sizeof(tpacket3_hdr)));
            // The loopback interface shows every datagram twice, going out and
            // coming in; one copy is the datagram.
            const bool skip = (m_loopback && from->sll_pkttype == PACKET_OUTGOING)
                              || from->sll_protocol != htons(ETH_P_IP) || h->tp_len == 0;
            if (!skip) {
                TPacketInfo p;
                p.timestamp = localDays.of(h->tp_sec, h->tp_nsec);
                const timespec when{time_t(h->tp_sec), long(h->tp_nsec)};
                if (acceptDatagram(TBytes(at + h->tp_net, h->tp_snaplen), h->tp_len, when, p))
                    enqueueRecord(std::move(p));
            }
            at += h->tp_next_offset;
        }
        __atomic_store_n(&desc->hdr.bh1.block_status, TP_STATUS_KERNEL, __ATOMIC_RELEASE);
        block = (block + 1) % m_blockCount;
        readKernelDrops(); // once a block, so a ring that never empties still reports
    }
    readKernelDrops();
}

void TMonitorSocket::readKernelDrops()
{
    tpacket_stats_v3 stats{};
    socklen_t length = sizeof stats;
    if (getsockopt(m_fd, SOL_PACKET, PACKET_STATISTICS, &stats, &length) == 0)
        noteKernelDrops(stats.tp_drops); // the kernel starts counting afresh at each read
}

void TMonitorSocket::stopCapture()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_thread.joinable()) {
        m_stop = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
        m_thread.join();
    }
    if (m_ring) {
        munmap(m_ring, m_ringSize);
        m_ring = nullptr;
    }
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
        m_wakeFd = -1;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void TMonitorSocket::readPending()
{
    std::uint8_t buffer[kRawReceiveLimit];
    for (int i = 0; i < kMaxDatagramsPerNotice && m_fd >= 0; ++i) {
        sockaddr_ll from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, MSG_TRUNC | MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                m_lastError = winsockErrorFromErrno(errno);
            if (errno != EINTR)
                return;
            continue;
        }
        // Longer than the buffer (a large send the system has yet to cut
        // into packets): the headers are in what was read, and the whole
        // length is counted.
        const std::size_t wireLength = std::size_t(n);
        // The loopback interface shows every datagram twice, going out and
        // coming in; one copy is the datagram.
        if (m_loopback && from.sll_pkttype == PACKET_OUTGOING)
            continue;
        if (from.sll_protocol != htons(ETH_P_IP))
            continue;
        TPacketInfo p;
        p.timestamp = CaptureClock::now();
        timespec when{};
        clock_gettime(CLOCK_REALTIME, &when);
        if (n > 0 && acceptDatagram(TBytes(buffer, std::min(wireLength, sizeof buffer)), wireLength, when, p)
            && OnPacketEvent)
            OnPacketEvent(this, p);
    }
}

void TMonitorSocket::handleDatagram(TBytes datagram)
{
    TPacketInfo p;
    p.timestamp = CaptureClock::now();
    timespec when{};
    clock_gettime(CLOCK_REALTIME, &when);
    if (acceptDatagram(datagram, datagram.size(), when, p) && OnPacketEvent)
        OnPacketEvent(this, p);
}

bool TMonitorSocket::acceptDatagram(TBytes datagram, std::size_t wireLength, const timespec &when, TPacketInfo &p)
{
    decodeDatagramHeader(datagram, p);
    if (wireLength > datagram.size()) // only part of it was captured
        p.packetLength = int(std::min<std::size_t>(wireLength, 0x7fff0000)) + kEthernetHeaderLength;
    p.outbound = ipValue(p.ipSource) == m_ownAddress;
    if (m_filter.drops(p))
        return false;
    m_captured.add(std::uint32_t(when.tv_sec), std::uint32_t(when.tv_nsec), std::uint32_t(std::min<std::size_t>(wireLength, UINT32_MAX)), datagram);
    // A TCP send larger than the link takes leaves as several packets once
    // the system (or the card) cuts it: count those, each with its headers.
    const int ipHeader = ipHeaderLength(datagram), total = p.packetLength - kEthernetHeaderLength;
    const int tcpHeader = p.ipProtocol == 6 ? tcpHeaderLength(bytesFrom(datagram, std::size_t(ipHeader))) : 0;
    const int segmentPayload = m_mtu - ipHeader - tcpHeader;
    if (p.ipProtocol == 6 && total > m_mtu && ipHeader >= 20 && tcpHeader >= 20 && segmentPayload > 0) {
        const int payload = total - ipHeader - tcpHeader;
        const int segments = (payload + segmentPayload - 1) / segmentPayload;
        m_totals.count(p.outbound, segments,
                       std::int64_t(payload) + std::int64_t(segments) * (kEthernetHeaderLength + ipHeader + tcpHeader));
    } else {
        m_totals.count(p);
    }
    if (!OnPacketEvent)
        return false;
    // Only a wanted record gets a copy of its payload.
    decodeIpPayload(datagram, kRawReceiveLimit, TPayloadKeep::Borrow, p);
    if (PacketWanted && !PacketWanted(p))
        return false;
    p.data.clear();
    decodeIpPayload(datagram, kRawReceiveLimit, m_ignoreData, p);
    return true;
}
