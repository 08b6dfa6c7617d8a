#include "monitor_socket.h"
#include "packet_text.h"
#include "veltra_error.h"
#include "winsock_errors.h"
#include <QSocketNotifier>
#include <arpa/inet.h>
#include <linux/filter.h>
#include <cerrno>
#include <ifaddrs.h>
#include <net/ethernet.h>
#include <netpacket/packet.h>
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
    m_notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TMonitorSocket::readPending);
}

void TMonitorSocket::stopCapture()
{
    delete m_notifier;
    m_notifier = nullptr;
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
        if (std::size_t(n) > sizeof buffer) {
            m_lastError = kWsaMessageTooLong; // longer than the buffer: skipped
            continue;
        }
        // The loopback interface shows every datagram twice, going out and
        // coming in; one copy is the datagram.
        if (m_loopback && from.sll_pkttype == PACKET_OUTGOING)
            continue;
        if (from.sll_protocol != htons(ETH_P_IP))
            continue;
        if (n > 0)
            handleDatagram(TBytes(buffer, std::size_t(n)));
    }
}

void TMonitorSocket::handleDatagram(TBytes datagram)
{
    TPacketInfo p;
    decodeDatagramHeader(datagram, p);
    p.outbound = ipValue(p.ipSource) == m_ownAddress;
    p.timestamp = CaptureClock::now();
    if (m_filter.drops(p))
        return;
    m_totals.count(p);
    if (!OnPacketEvent)
        return;
    decodeIpPayload(datagram, kRawReceiveLimit, m_ignoreData, p);
    OnPacketEvent(this, p);
}
