#pragma once
// The units' datagrams as a packet socket sees them: every IPv4 packet to
// UDP port 50000 on every interface, before the system's filters and
// whoever holds the port. It needs cap_net_raw.
#include <QByteArray>
#include <QString>
#include <optional>

struct UnitPortDatagram {
    QByteArray payload;
    quint32 sourceAddress = 0; // host order
    quint16 sourcePort = 0;
};

// The UDP payload of one IPv4 packet (IP header first) sent to UDP port
// 50000; nothing for any other packet, a fragment or a short one. Lengths
// the headers claim are clamped to the bytes there.
std::optional<UnitPortDatagram> unitPortDatagramInPacket(const QByteArray &ipPacket);

// A non-blocking AF_PACKET socket for IPv4 on every interface, filtered in
// the kernel to unfragmented UDP to port 50000. -1 when it can't open: then
// *error is the errno and *problem the text ("Permission denied (#10013 in
// socket)" without cap_net_raw).
int openUnitPortPacketSocket(int *error, QString *problem);
