#pragma once
// Who holds a UDP port on this machine: the sockets bound to it, from
// /proc/net/udp, and the processes that have one of them open (only the
// caller's own processes can be looked into, as with ss -p).
#include <QByteArray>
#include <QList>
#include <QString>

namespace PortHolder {

// The socket inodes bound to the local port in the text of /proc/net/udp.
QList<quint64> socketInodes(const QByteArray &procNetUdp, quint16 port);

struct Process {
    qint64 pid = 0;
    QString name; // its command name (/proc/PID/comm, at most 15 characters)
};

// The processes holding UDP port `port` in this network namespace, as far
// as they can be seen; empty when none can.
QList<Process> holders(quint16 port);

} // namespace PortHolder
