/*
 * Watches raw packets for unit heartbeats. The constructor opens the packet socket and connects a
 * read notifier to readAll. readAll drains the waiting packets, keeps those heartbeatInPacket
 * accepts, stamps each with the interface it arrived on and hands it to onHeartbeat. When the
 * socket can't be opened, the object stays inert and keeps the reason, and whether it was a
 * permission error.
 */
#include "heartbeat_capture.h"
#include "reply_parsing.h"
#include "veltra_error.h"
#include "unit_port_packets.h"

#include <QSocketNotifier>
#include <linux/if_packet.h>
#include <sys/socket.h>
#include <unistd.h>

std::optional<CapturedHeartbeat> heartbeatInPacket(const QByteArray &p)
{
    const std::optional<UnitPortDatagram> d = unitPortDatagramInPacket(p);
    // The marker may sit anywhere in the payload, not only at its front, and the unit id is then
    // read from the payload as its sender wrote it.
    if (!d || !d->payload.contains("*VA45HB"))
        return std::nullopt;
    CapturedHeartbeat h;
    h.unitId = ReplyParsing::unitIdFromHeartbeat(d->payload);
    h.sourceAddress = d->sourceAddress;
    return h;
}

HeartbeatCapture::HeartbeatCapture(QObject *parent) : QObject(parent)
{
    int error = 0;
    QString windowText; // the window's words; this capture speaks the system's
    m_fd = openUnitPortPacketSocket(&error, &windowText);
    if (m_fd < 0) {
        m_problem = QStringLiteral("a packet socket: %1").arg(SystemErrorText(error));
        // EPERM or EACCES means the process may not open a packet socket, which the diagnosis
        // turns into a setcap hint.
        m_lacksRight = error == EPERM || error == EACCES;
        return;
    }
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
        // A negative count ends this drain; the notifier calls readAll again when more packets
        // arrive.
        if (got < 0)
            return;
        // A packet socket also sees the packets this machine sends itself; those are skipped.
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
