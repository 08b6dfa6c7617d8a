#include "udp_unit_transport.h"
#include "veltra_error.h"
#include "local_interfaces.h"
#include "send_out_of_each.h"
#include "unit_port_packets.h"

#include <QMetaObject>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int openBroadcastSocket()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw VeltraError(QStringLiteral("Cannot allocate socket."),
                          QStringLiteral("can't open a UDP socket: %1").arg(SystemErrorText(errno)));
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    return fd;
}

} // namespace

UdpUnitTransport::UdpUnitTransport(QObject *parent, quint16 port, const char *broadcastAddress, Receive receive)
    : QObject(parent), m_port(port)
{
    m_broadcastAddress = ::inet_addr(broadcastAddress);
    if (receive == Receive::PacketSocket) {
        int error = 0;
        QString problem;
        m_receiver = openUnitPortPacketSocket(&error, &problem);
        if (m_receiver < 0)
            throw VeltraError(problem, SystemErrorText(error));
        m_packets = true;
        openSender();
        return;
    }
    m_receiver = openBroadcastSocket();
    // No address reuse: a second copy of the program must fail here.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(m_port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(m_receiver, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        const int err = errno;
        ::close(m_receiver);
        m_receiver = -1;
        const QString text = QStringLiteral("Could not bind socket. Address and port are already in use.");
        const QString systemText = QStringLiteral("can't listen on UDP port %1: %2").arg(m_port).arg(SystemErrorText(err));
        if (err == EADDRINUSE)
            throw PortInUseError(text, systemText);
        throw VeltraError(text, systemText);
    }
    // Each datagram comes with the interface it arrived on.
    const int on = 1;
    ::setsockopt(m_receiver, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    // Room for a quarter of a second of a flood while the receiving thread
    // waits for a core on a busy machine (the system caps it at
    // net.core.rmem_max).
    const int receiveBuffer = 4 << 20;
    ::setsockopt(m_receiver, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    openSender();
}

// The sender is never bound: it works beside whoever holds the port.
void UdpUnitTransport::openSender()
{
    try {
        m_sender = openBroadcastSocket();
    } catch (...) {
        ::close(m_receiver);
        m_receiver = -1;
        throw;
    }
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { receiveLoop(); });
}

UdpUnitTransport::~UdpUnitTransport()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_room.notify_all();
    if (m_wake >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_wake >= 0)
        ::close(m_wake);
    if (m_receiver >= 0)
        ::close(m_receiver);
    if (m_sender >= 0)
        ::close(m_sender);
}

void UdpUnitTransport::broadcast(const QByteArray &datagram, int interfaceIndex)
{
    SendOutOfEach::run(SendOutOfEach::waysFor(interfaceIndex), datagram.size(),
                       [&](int index) { return sendOut(datagram, index); });
}

ssize_t UdpUnitTransport::sendOut(const QByteArray &datagram, int interfaceIndex)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_port);
    to.sin_addr.s_addr = m_broadcastAddress;
    iovec part{const_cast<char *>(datagram.constData()), size_t(datagram.size())};
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // The outgoing interface rides along with the datagram: the limited
    // broadcast then leaves there, with or without a route.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    if (interfaceIndex > 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr *c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = interfaceIndex;
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
    }
    return ::sendmsg(m_sender, &message, MSG_NOSIGNAL);
}

void UdpUnitTransport::receiveLoop()
{
    // A packet comes with its IP and UDP headers, up to the largest IPv4 packet.
    QByteArray buffer(m_packets ? 65536 : ReadBufferSize, '\0');
    while (!m_stopping) {
        pollfd pfd[2] = {{m_receiver, POLLIN, 0}, {m_wake, POLLIN, 0}};
        const int ready = ::poll(pfd, m_wake >= 0 ? 2 : 1, 1000);
        if (ready <= 0 || m_stopping || !(pfd[0].revents & POLLIN))
            continue;
        // What comes within a few milliseconds goes over in one hand-over:
        // waking the window's thread for every datagram of a steady stream
        // is what costs a busy link most.
        std::vector<Received> batch;
        Received one;
        const auto gatherUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(GatherMs);
        for (;;) {
            while (batch.size() < MaxBatch && (m_packets ? receiveOnePacket(buffer, one) : receiveOne(buffer, one))) {
                // The name look-up costs a socket and an ioctl; a batch mostly
                // comes in on one interface.
                if (!batch.empty() && batch.back().origin.interfaceIndex == one.origin.interfaceIndex)
                    one.origin.interfaceName = batch.back().origin.interfaceName;
                else
                    one.origin.interfaceName = LocalInterfaces::nameOf(one.origin.interfaceIndex);
                batch.push_back(std::move(one));
            }
            const auto left = gatherUntil - std::chrono::steady_clock::now();
            if (batch.size() >= MaxBatch || left <= std::chrono::nanoseconds(0) || m_stopping)
                break;
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            const timespec wait{time_t(ns / 1000000000), long(ns % 1000000000)};
            pollfd more[2] = {{m_receiver, POLLIN, 0}, {m_wake, POLLIN, 0}};
            if (::ppoll(more, m_wake >= 0 ? 2 : 1, &wait, nullptr) <= 0 || !(more[0].revents & POLLIN))
                break;
        }
        if (!batch.empty())
            queue(batch);
    }
}

bool UdpUnitTransport::receiveOne(QByteArray &buffer, Received &out)
{
    for (;;) {
        sockaddr_in from{};
        iovec part{buffer.data(), size_t(buffer.size())};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // MSG_TRUNC reports the real size, so a datagram above the buffer is dropped, not cut.
        const ssize_t got = ::recvmsg(m_receiver, &message, MSG_TRUNC | MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false; // nothing left (or a receive error): dropped without a message
        if (got > ReadBufferSize)
            continue; // oversized datagrams are dropped without a message
        out.datagram = QByteArray(buffer.constData(), int(got));
        out.origin = DatagramOrigin{};
        out.origin.sourceAddress = ntohl(from.sin_addr.s_addr);
        out.origin.sourcePort = ntohs(from.sin_port);
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info;
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                out.origin.interfaceIndex = info.ipi_ifindex;
            }
        }
        return true;
    }
}

bool UdpUnitTransport::receiveOnePacket(QByteArray &buffer, Received &out)
{
    for (;;) {
        sockaddr_ll from{};
        socklen_t length = sizeof from;
        const ssize_t got = ::recvfrom(m_receiver, buffer.data(), size_t(buffer.size()), MSG_TRUNC | MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr *>(&from), &length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        // This host's own sends (veltra's, the port holder's) are not the units'.
        if (got > buffer.size() || from.sll_pkttype == PACKET_OUTGOING)
            continue;
        std::optional<UnitPortDatagram> d = unitPortDatagramInPacket(QByteArray::fromRawData(buffer.constData(), got));
        if (!d || d->payload.size() > ReadBufferSize)
            continue; // oversized datagrams are dropped, as the bound socket drops them
        out.datagram = QByteArray(d->payload.constData(), d->payload.size()); // a copy: the buffer is reused
        out.origin = DatagramOrigin{};
        out.origin.sourceAddress = d->sourceAddress;
        out.origin.sourcePort = d->sourcePort;
        out.origin.interfaceIndex = from.sll_ifindex;
        return true;
    }
}

void UdpUnitTransport::queue(std::vector<Received> &batch)
{
    std::unique_lock lock(m_mutex);
    for (Received &r : batch) {
        m_room.wait(lock, [this] {
            return m_stopping.load() || (m_waiting.size() < MaxWaiting && m_waitingBytes < MaxWaitingBytes);
        });
        if (m_stopping)
            return;
        m_waitingBytes += size_t(r.datagram.size());
        m_waiting.push_back(std::move(r));
        if (!m_handlingPosted) {
            m_handlingPosted = true;
            // The context object drops the call if the transport is gone first.
            QMetaObject::invokeMethod(this, [this] { handleWaiting(); }, Qt::QueuedConnection);
        }
    }
}

void UdpUnitTransport::handleWaiting()
{
    // A handler that waits runs the event loop; datagrams that come
    // meanwhile wait for it to end, as they do behind any handler, and are
    // then handled by the call further up the stack, in order.
    if (m_handling)
        return;
    m_handling = true;
    for (int handled = 0;; ++handled) {
        Received r;
        {
            std::lock_guard lock(m_mutex);
            if (m_waiting.empty() || m_stopping) {
                m_handlingPosted = false;
                break;
            }
            if (handled == MaxHandledInOneGo) {
                // The rest after the window's other events, still in order.
                QMetaObject::invokeMethod(this, [this] { handleWaiting(); }, Qt::QueuedConnection);
                break;
            }
            r = std::move(m_waiting.front());
            m_waiting.pop_front();
            m_waitingBytes -= size_t(r.datagram.size());
        }
        m_room.notify_one();
        try {
            deliver(r.datagram, r.origin);
        } catch (...) {
            // errors on the receiving side are dropped without a message
        }
    }
    m_handling = false;
}
