/*
 * Turns the system's interface list and the packet library's adapter calls into string lists for
 * the monitor window. The library readers report failures as error text instead of raising, use
 * the library's version text to choose the buffer layout, and hand the raw buffer to the block
 * parsers; LocalAddressList alone raises.
 */
#include "adapter_lists.h"
#include "packet_blocks.h"
#include "packet_text.h"
#include "veltra_error.h"
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <vector>

QStringList LocalAddressList()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        throw VeltraError(QStringLiteral("Winsock Get Host Name failed"));
    QStringList out;
    for (ifaddrs *i = list; i; i = i->ifa_next) {
        // Only IPv4 entries that carry an address are kept; getifaddrs also lists entries of other
        // families.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK))
            continue;
        TIpAddr ip;
        // sin_addr is already in network order, so its four bytes copy straight into the address
        // in dotted order.
        std::memcpy(ip.data(), &reinterpret_cast<sockaddr_in *>(i->ifa_addr)->sin_addr, 4);
        out << IpToText(ip);
    }
    freeifaddrs(list);
    // The fallback keeps the result non-empty, so a caller can always take its first entry.
    if (out.isEmpty())
        out << QStringLiteral("127.0.0.1");
    return out;
}

int ReadAdapterNames(const PacketApi *lib, QStringList *names, QStringList *descriptions, QString &error)
{
    error.clear();
    if (!lib) {
        error = kNoPacketLibrary;
        return 0;
    }
    if (!names || !descriptions) {
        error = QStringLiteral("String List not intialised");
        return 0;
    }
    names->clear();
    descriptions->clear();
    const bool wide = adapterNamesAreWide(lib->PacketGetVersion(), false); // never the NT family here
    std::vector<std::uint8_t> buffer(4096, 0);
    std::uint32_t size = std::uint32_t(buffer.size());
    if (!lib->PacketGetAdapterNames(reinterpret_cast<char *>(buffer.data()), &size)) {
        error = QStringLiteral("Failed to get adaptor names");
        return 0;
    }
    const TBytes block(buffer.data(), buffer.size());
    if (wide)
        parseAdapterNames16(block, *names, *descriptions);
    else
        parseAdapterNames8(block, *names, *descriptions);
    return int(names->size());
}

int ReadAdapterAddresses(const PacketApi *lib, const QString &adapter, QStringList *addresses,
                         QStringList *masks, QStringList *broadcasts, QString &error)
{
    // The lists that were passed are cleared before any check, so a failed call never leaves stale
    // entries in them.
    for (QStringList *l : {addresses, masks, broadcasts})
        if (l)
            l->clear();
    error.clear();
    if (!lib) {
        error = kNoPacketLibrary;
        return 0;
    }
    if (!addresses || !masks || !broadcasts) {
        error = QStringLiteral("String List not intialised");
        return 0;
    }
    const bool shortEntries = addressEntriesAreShort(lib->PacketGetVersion());
    // The buffer has room for ten entries of the long layout; count starts at 10 and is what
    // parseAddressEntries receives afterwards.
    std::vector<std::uint8_t> buffer(10 * kLongAddressEntry, 0);
    int count = 10;
    // A library without this routine gives 0 with an empty error text, unlike the other failures.
    if (!lib->PacketGetNetInfoEx)
        return 0;
    if (!lib->PacketGetNetInfoEx(adapter.toLocal8Bit().constData(), buffer.data(), &count)) {
        error = QStringLiteral("Failed to get adaptor names");
        return 0;
    }
    const auto entries = parseAddressEntries(TBytes(buffer.data(), buffer.size()), count, shortEntries);
    for (const TAdapterAddress &a : entries) {
        *addresses << IpToText(a.address);
        *masks << IpToText(a.mask);
        *broadcasts << IpToText(a.broadcast);
    }
    return int(entries.size());
}

QString DriverVersionText(const PacketApi *lib)
{
    if (!lib)
        return kNoPacketLibrary;
    if (!lib->PacketGetDriverVersion)
        return QStringLiteral("Version not available");
    return lib->PacketGetDriverVersion();
}

QString PacketVersionText(const PacketApi *lib)
{
    return lib ? lib->PacketGetVersion() : kNoPacketLibrary;
}

int InitialAdapterIndex(const QStringList &descriptions)
{
    if (descriptions.isEmpty())
        return -1;
    int index = 0;
    // The check ignores case. Descriptions {"Dial-up", "Ethernet"} give 1; {"Dial A", "Dial B"}
    // also give 1, because the loop stops at the last entry.
    while (index < descriptions.size() - 1 && descriptions[index].toLower().contains(QLatin1String("dial")))
        ++index;
    return index;
}
