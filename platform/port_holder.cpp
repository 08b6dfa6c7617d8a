/*
 * Finds which processes hold a UDP port in two passes. socketInodes reads the text of
 * /proc/net/udp and collects the inodes of sockets whose local port matches. holders reads that
 * table under a size cap and turns each inode into a "socket:[N]" link text. It then walks every
 * numeric /proc entry's fd directory, looking for a descriptor whose link ends in one of those
 * texts. A fd directory that cannot be listed gives no entries and is passed over; each matching
 * process is reported once, with its comm name.
 */
#include "port_holder.h"

#include "bounded_read.h"

#include <QDir>
#include <QFile>
#include <QSet>

namespace PortHolder {

QList<quint64> socketInodes(const QByteArray &procNetUdp, quint16 port)
{
    // "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ..."
    // "   7: 00000000:C350 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 41234 2 ..."
    QList<quint64> inodes;
    const QList<QByteArray> lines = procNetUdp.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 10)
            continue;
        const QByteArray local = fields[1];
        const qsizetype colon = local.lastIndexOf(':');
        bool ok = false;
        // The local address is hex IP:port, so the port is parsed in base 16: C350 gives 50000.
        const uint localPort = local.mid(colon + 1).toUInt(&ok, 16);
        if (colon < 0 || !ok || localPort != port)
            continue;
        // Field 9 is the inode in decimal (41234 in the sample line). Zero and repeats are
        // dropped, so each inode appears once.
        const quint64 inode = fields[9].toULongLong(&ok);
        if (ok && inode != 0 && !inodes.contains(inode))
            inodes << inode;
    }
    return inodes;
}

QList<Process> holders(quint16 port)
{
    // A machine has a few dozen UDP sockets; the cap only guards the read.
    const BoundedRead table = ReadBounded(QStringLiteral("/proc/net/udp"), 4 * 1024 * 1024);
    if (table.status != BoundedRead::Ok)
        return {};
    QSet<QString> wanted;
    for (const quint64 inode : socketInodes(table.content, port))
        wanted.insert(QStringLiteral("socket:[%1]").arg(inode));
    QList<Process> found;
    if (wanted.isEmpty())
        return found;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : pids) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
        const QStringList fds = QDir(fdDir).entryList(QDir::System | QDir::NoDotAndDotDot);
        for (const QString &fd : fds) {
            // A socket descriptor's link reads socket:[inode]. section(-1) keeps what follows the
            // last slash, so a file path gives its base name and does not match.
            if (!wanted.contains(QFile::symLinkTarget(fdDir + QLatin1Char('/') + fd).section(QLatin1Char('/'), -1)))
                continue;
            const BoundedRead comm = ReadBounded(QStringLiteral("/proc/%1/comm").arg(pid), 64);
            found << Process{pid, QString::fromLocal8Bit(comm.content).trimmed()};
            // One matching descriptor is enough. Breaking here keeps a process that holds several
            // of the sockets from being listed twice.
            break;
        }
    }
    return found;
}

} // namespace PortHolder
