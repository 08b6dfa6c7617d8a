/*
 * Enumerates the machine's IPv4 interfaces through getifaddrs into LocalInterface records, which
 * broadcastInterfaces filters and which isLoopback and nameOf complement with look-ups by index;
 * every call reads the system list afresh and frees it before returning, so nothing is kept
 * between calls.
 */
#include "local_interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace LocalInterfaces {

QList<LocalInterface> list()
{
    QList<LocalInterface> result;
    ifaddrs *all = nullptr;
    // A failed query yields an empty list rather than an error.
    if (::getifaddrs(&all) != 0)
        return result;
    for (const ifaddrs *a = all; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_name)
            continue;
        const QByteArray name(a->ifa_name);
        // An interface with several IPv4 addresses appears several times in the system list; only
        // its first entry is kept, found by a linear scan over the names already collected.
        bool seen = false;
        for (const LocalInterface &known : result)
            seen = seen || known.name == name;
        if (seen)
            continue;
        LocalInterface i;
        i.name = name;
        // if_nametoindex gives 0 when the name does not resolve, and broadcastInterfaces drops
        // such entries.
        i.index = int(::if_nametoindex(a->ifa_name));
        i.address = ntohl(reinterpret_cast<const sockaddr_in *>(a->ifa_addr)->sin_addr.s_addr);
        if (a->ifa_netmask)
            i.netmask = ntohl(reinterpret_cast<const sockaddr_in *>(a->ifa_netmask)->sin_addr.s_addr);
        i.up = (a->ifa_flags & IFF_UP) != 0;
        i.running = (a->ifa_flags & IFF_RUNNING) != 0;
        i.broadcast = (a->ifa_flags & IFF_BROADCAST) != 0;
        i.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
        result << i;
    }
    ::freeifaddrs(all);
    return result;
}

QList<LocalInterface> broadcastInterfaces()
{
    QList<LocalInterface> result;
    for (const LocalInterface &i : list())
        if (i.carriesBroadcasts() && i.index > 0)
            result << i;
    return result;
}

bool isLoopback(int index)
{
    const QByteArray name = nameOf(index);
    ifaddrs *all = nullptr;
    if (name.isEmpty() || ::getifaddrs(&all) != 0)
        return false;
    bool loopback = false;
    // Matches any entry of that name, whatever its address family, and stops at the first one
    // flagged loopback.
    for (const ifaddrs *a = all; a && !loopback; a = a->ifa_next)
        loopback = a->ifa_name && name == a->ifa_name && (a->ifa_flags & IFF_LOOPBACK);
    ::freeifaddrs(all);
    return loopback;
}

QByteArray nameOf(int index)
{
    char name[IF_NAMESIZE + 1] = {};
    if (index <= 0 || !::if_indextoname(unsigned(index), name))
        return {};
    return QByteArray(name);
}

QString dottedAddress(quint32 hostOrder)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(hostOrder >> 24)
        .arg((hostOrder >> 16) & 0xff)
        .arg((hostOrder >> 8) & 0xff)
        .arg(hostOrder & 0xff);
}

} // namespace LocalInterfaces
