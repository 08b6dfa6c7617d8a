#include "udp_unit_transport.h"
#include "veltra_error.h"
#include "winsock_errors.h"

#include <QMetaObject>
#include <arpa/inet.h>
#include <cerrno>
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
        throw VeltraError(QStringLiteral("Cannot allocate socket."));
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    return fd;
}

} // namespace

UdpUnitTransport::UdpUnitTransport(QObject *parent, quint16 port, const char *broadcastAddress)
    : QObject(parent), m_port(port)
{
    m_broadcastAddress = ::inet_addr(broadcastAddress);
    m_receiver = openBroadcastSocket();
    // No address reuse: a second copy of the program must fail here.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(m_port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(m_receiver, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        ::close(m_receiver);
        m_receiver = -1;
        throw VeltraError(QStringLiteral("Could not bind socket. Address and port are already in use."));
    }
    try {
        m_sender = openBroadcastSocket();
    } catch (...) {
        ::close(m_receiver);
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
    m_handled.notify_all();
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

void UdpUnitTransport::broadcast(const QByteArray &datagram)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_port);
    to.sin_addr.s_addr = m_broadcastAddress;
    const ssize_t sent = ::sendto(m_sender, datagram.constData(), size_t(datagram.size()), 0,
                                  reinterpret_cast<sockaddr *>(&to), sizeof to);
    if (sent < 0) {
        const int err = errno;
        if (err == EMSGSIZE)
            throw VeltraError(QStringLiteral("Package Size Too Big."));
        const int code = winsockErrorFromErrno(err);
        throw VeltraError(QStringLiteral("Socket Error # %1\r\n%2").arg(code).arg(winsockErrorDescription(code)));
    }
    if (sent != datagram.size())
        throw VeltraError(QStringLiteral("Not all bytes sent."));
}

void UdpUnitTransport::receiveLoop()
{
    QByteArray buffer(ReadBufferSize, '\0');
    while (!m_stopping) {
        pollfd pfd[2] = {{m_receiver, POLLIN, 0}, {m_wake, POLLIN, 0}};
        const int ready = ::poll(pfd, m_wake >= 0 ? 2 : 1, 1000);
        if (ready <= 0 || m_stopping || !(pfd[0].revents & POLLIN))
            continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        // MSG_TRUNC reports the real size, so a datagram above the buffer is dropped, not cut.
        const ssize_t got = ::recvfrom(m_receiver, buffer.data(), size_t(buffer.size()), MSG_TRUNC,
                                       reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (got < 0 || got > ReadBufferSize)
            continue; // receive errors and oversized datagrams are dropped without a message
        handOver(QByteArray(buffer.constData(), int(got)));
    }
}

void UdpUnitTransport::handOver(const QByteArray &datagram)
{
    std::unique_lock lock(m_mutex);
    m_done = false;
    // The context object drops the call if the transport is gone first.
    QMetaObject::invokeMethod(this, [this, datagram] {
        try {
            deliver(datagram);
        } catch (...) {
            // errors on the receiving side are dropped without a message
        }
        {
            std::lock_guard inner(m_mutex);
            m_done = true;
        }
        m_handled.notify_all();
    }, Qt::QueuedConnection);
    m_handled.wait(lock, [this] { return m_done || m_stopping.load(); });
}
