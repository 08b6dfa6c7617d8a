#include "heartbeat_capture.h"
#include "reply_parsing.h"
#include "veltra_error.h"

#include <QSocketNotifier>
#include <arpa/inet.h>
#include <cerrno>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr quint16 UnitPort = 50000;

quint32 readBig(const QByteArray &b, int at, int size)
{
    quint32 v = 0;
    for (int i = 0; i < size; ++i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}
} // namespace

std::optional<CapturedHeartbeat> heartbeatInPacket(const QByteArray &p)
{
    if (p.size() < 20 || (quint8(p[0]) >> 4) != 4 || quint8(p[9]) != 17)
        return std::nullopt;
    const int headerLength = (quint8(p[0]) & 0x0f) * 4;
    if (headerLength < 20 || (readBig(p, 6, 2) & 0x3fff) != 0) // options bad, or a fragment
        return std::nullopt;
    const int total = std::min<int>(int(readBig(p, 2, 2)), int(p.size()));
    if (total < headerLength + 8 || readBig(p, headerLength + 2, 2) != UnitPort)
        return std::nullopt;
    const int udpLength = std::min<int>(int(readBig(p, headerLength + 4, 2)), total - headerLength);
    if (udpLength < 8)
        return std::nullopt;
    const QByteArray payload = p.mid(headerLength + 8, udpLength - 8);
    if (!payload.contains("*VA45HB"))
        return std::nullopt;
    CapturedHeartbeat h;
    h.unitId = ReplyParsing::unitIdFromHeartbeat(payload);
    h.sourceAddress = readBig(p, 12, 4);
    return h;
}

HeartbeatCapture::HeartbeatCapture(QObject *parent) : QObject(parent)
{
    m_fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_IP));
    if (m_fd < 0) {
        const int err = errno;
        m_problem = QStringLiteral("a packet socket: %1").arg(SystemErrorText(err));
        m_lacksRight = err == EPERM || err == EACCES;
        return;
    }
    // Only UDP to port 50000, unfragmented, reaches this program: the socket
    // stays quiet whatever else the machine carries.
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 9),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 17, 0, 6),
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 6),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, 0x3fff, 4, 0),
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 2),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, UnitPort, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0x40000),
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
    sock_fprog program{sizeof code / sizeof code[0], code};
    ::setsockopt(m_fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
    m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readAll(); });
}

HeartbeatCapture::~HeartbeatCapture()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void HeartbeatCapture::readAll()
{
    QByteArray buffer(65536, '\0');
    for (;;) {
        sockaddr_ll from{};
        socklen_t length = sizeof from;
        const ssize_t got = ::recvfrom(m_fd, buffer.data(), size_t(buffer.size()), 0,
                                       reinterpret_cast<sockaddr *>(&from), &length);
        if (got < 0)
            return;
        if (from.sll_pkttype == PACKET_OUTGOING)
            continue;
        auto heartbeat = heartbeatInPacket(buffer.left(int(got)));
        if (!heartbeat)
            continue;
        heartbeat->interfaceIndex = from.sll_ifindex;
        if (onHeartbeat)
            onHeartbeat(*heartbeat);
    }
}
