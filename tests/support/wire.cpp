/*
 * Wraps UDP sockets for tests: UdpSender enables broadcast on its socket and reports whether each
 * whole datagram was sent, while WireCapture owns a socket and, each time its read notifier fires,
 * stores every pending datagram in order and passes each to an optional callback.
 */
#include "wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

UdpSender::UdpSender() : UdpSender(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}

UdpSender::UdpSender(int fd) : m_fd(fd)
{
    const int on = 1;
    // A failed socket() leaves -1, so setup is skipped and ok() reports false.
    if (m_fd >= 0)
        ::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
}

UdpSender::~UdpSender()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool UdpSender::send(const QByteArray &datagram, const char *address, quint16 port) const
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = ::inet_addr(address);
    // A failed sendto returns -1, so this is true only when every byte left.
    return ::sendto(m_fd, datagram.constData(), size_t(datagram.size()), 0, reinterpret_cast<sockaddr *>(&to),
                    sizeof to)
        == ssize_t(datagram.size());
}

WireCapture::WireCapture(int fd, QObject *parent)
    : QObject(parent), m_fd(fd), m_notifier(fd, QSocketNotifier::Read)
{
    connect(&m_notifier, &QSocketNotifier::activated, this, [this] { drain(); });
}

WireCapture::~WireCapture()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void WireCapture::drain()
{
    QByteArray buffer(9000, '\0');
    for (;;) {
        // MSG_DONTWAIT makes recv return -1 once the queue is empty, ending the loop instead of
        // blocking; any other error ends it too.
        const ssize_t n = ::recv(m_fd, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT);
        if (n < 0)
            return;
        // A datagram longer than the 9000-byte buffer is stored cut to 9000 bytes.
        datagrams << buffer.left(int(n));
        if (onDatagram)
            onDatagram(datagrams.last());
    }
}

QList<QByteArray> WireCapture::containing(const QByteArray &marker) const
{
    QList<QByteArray> out;
    for (const QByteArray &d : datagrams)
        if (d.contains(marker))
            out << d;
    return out;
}
