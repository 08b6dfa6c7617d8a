/*
 * Provides the packet library's calls on top of libpcap, which is loaded at run time with dlopen
 * and bound symbol by symbol. makeApi fills a PacketApi with lambdas that share one Pcap, so the
 * library stays loaded while any of them lives; interface details come from ioctl requests and
 * getifaddrs. The calls return the same binary blocks the packet library writes, built with
 * packet_blocks, so one reader serves both. loadPacketLibrary keeps one PacketApi per list of
 * library names and does not remove it, so the returned pointer stays valid.
 */
#include "packet_lib.h"
#include "packet_blocks.h"
#include <QByteArray>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <ifaddrs.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>
#include <map>
#include <memory>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <unistd.h>

// The few libpcap types used, as its stable interface defines them; no
// build-time dependency on libpcap.
extern "C" {
struct pcap;
struct pcap_addr;
// pcap_findalldevs fills this list, so the field order must be libpcap's; it is walked through
// next.
struct pcap_if {
    pcap_if *next;
    char *name;
    char *description;
    pcap_addr *addresses;
    std::uint32_t flags;
};
struct pcap_pkthdr {
    timeval ts;
    std::uint32_t caplen;
    std::uint32_t len;
};
}

namespace {

// libpcap's error buffer size; every call that takes err gets one this large.
constexpr int kErrbufSize = 256;
constexpr std::uint32_t kPcapIfLoopback = 0x1;
constexpr int kDltEthernet = 1;
constexpr int kMaxSnap = 65535;
// The capture buffer asked for at open; PacketSetBuff accepts sizes up to it.
constexpr int kDriverBuffer = 1000000;

// Entry points resolved from the loaded library; handle stays open for as long as the lambdas hold
// this object.
struct Pcap {
    void *handle = nullptr;
    int (*findalldevs)(pcap_if **, char *) = nullptr;
    void (*freealldevs)(pcap_if *) = nullptr;
    pcap *(*create)(const char *, char *) = nullptr;
    int (*set_snaplen)(pcap *, int) = nullptr;
    int (*set_promisc)(pcap *, int) = nullptr;
    int (*set_timeout)(pcap *, int) = nullptr;
    int (*set_buffer_size)(pcap *, int) = nullptr;
    int (*set_immediate_mode)(pcap *, int) = nullptr;
    int (*activate)(pcap *) = nullptr;
    void (*close)(pcap *) = nullptr;
    int (*next_ex)(pcap *, pcap_pkthdr **, const unsigned char **) = nullptr;
    int (*setnonblock)(pcap *, int, char *) = nullptr;
    int (*get_selectable_fd)(pcap *) = nullptr;
    int (*datalink)(pcap *) = nullptr;
    const char *(*lib_version)() = nullptr;
    struct Stats {
        // The layout of libpcap's statistics record, in its field order, because pcap_stats writes
        // into it.
        unsigned received, dropped, interfaceDropped;
    };
    int (*stats)(pcap *, Stats *) = nullptr; // optional
};

// False when the symbol is missing, so a chain of && stops at the first absent one.
template <class F>
bool bind(void *lib, const char *name, F &f)
{
    f = reinterpret_cast<F>(dlsym(lib, name));
    return f != nullptr;
}

// Tries the names in order; the first library that has every required symbol wins, and one that
// lacks any is closed before the next name is tried.
std::shared_ptr<Pcap> openLibpcap(const QStringList &names)
{
    for (const QString &name : names) {
        // RTLD_NOW resolves everything here rather than on first call; RTLD_LOCAL keeps the
        // symbols out of the global namespace.
        void *lib = dlopen(name.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            continue;
        auto p = std::make_shared<Pcap>();
        p->handle = lib;
        const bool ok = bind(lib, "pcap_findalldevs", p->findalldevs) && bind(lib, "pcap_freealldevs", p->freealldevs)
            && bind(lib, "pcap_create", p->create) && bind(lib, "pcap_set_snaplen", p->set_snaplen)
            && bind(lib, "pcap_set_promisc", p->set_promisc) && bind(lib, "pcap_set_timeout", p->set_timeout)
            && bind(lib, "pcap_set_buffer_size", p->set_buffer_size)
            && bind(lib, "pcap_set_immediate_mode", p->set_immediate_mode)
            && bind(lib, "pcap_activate", p->activate) && bind(lib, "pcap_close", p->close)
            && bind(lib, "pcap_next_ex", p->next_ex) && bind(lib, "pcap_setnonblock", p->setnonblock)
            && bind(lib, "pcap_get_selectable_fd", p->get_selectable_fd)
            && bind(lib, "pcap_datalink", p->datalink) && bind(lib, "pcap_lib_version", p->lib_version);
        if (ok) {
            // Optional: without pcap_stats, PacketGetStats is not assigned.
            bind(lib, "pcap_stats", p->stats);
            return p;
        }
        dlclose(lib);
    }
    return nullptr;
}

// Interface requests go through a throw-away datagram socket; it sends nothing.
bool interfaceRequest(const char *name, unsigned long request, ifreq &req)
{
    std::memset(&req, 0, sizeof req);
    // A name that does not fit with its 0 fails instead of being truncated; the memset above
    // supplies the terminator strncpy leaves out.
    if (std::strlen(name) >= sizeof req.ifr_name)
        return false;
    std::strncpy(req.ifr_name, name, sizeof req.ifr_name - 1);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::ioctl(fd, request, &req) == 0;
    ::close(fd);
    return ok;
}

bool isEthernet(const char *name)
{
    ifreq req;
    // An interface whose request fails counts as not Ethernet.
    return interfaceRequest(name, SIOCGIFHWADDR, req) && req.ifr_hwaddr.sa_family == ARPHRD_ETHER;
}

} // namespace

// One open capture. fd is libpcap's selectable descriptor; snapLength caps what
// PacketReceivePacket copies per frame, while the capture itself keeps kMaxSnap; promiscuous
// mirrors the membership set through PacketSetHwFilter.
struct TPacketAdapter {
    pcap *handle = nullptr;
    std::string name;
    int fd = -1;
    int readTimeout = -1; // milliseconds; -1 waits until a frame arrives
    int snapLength = kMaxSnap;
    bool promiscuous = false;
};

namespace {

PacketApi makeApi(std::shared_ptr<Pcap> pc)
{
    PacketApi api;

    api.PacketGetVersion = [pc] { return QString::fromLatin1(pc->lib_version()); };

    // Kernel name and release, e.g. "Linux 6.1.0".
    api.PacketGetDriverVersion = [] {
        utsname u{};
        if (uname(&u) != 0)
            return QStringLiteral("Version not available");
        return QStringLiteral("%1 %2").arg(QString::fromLatin1(u.sysname), QString::fromLatin1(u.release));
    };

    // Ethernet adapters only: the frames are read as Ethernet frames.
    api.PacketGetAdapterNames = [pc](char *buffer, std::uint32_t *size) {
        char err[kErrbufSize] = {};
        pcap_if *devices = nullptr;
        if (!buffer || !size || pc->findalldevs(&devices, err) != 0)
            return false;
        QByteArray names, descriptions;
        for (pcap_if *d = devices; d; d = d->next) {
            // Nameless, loopback and non-Ethernet interfaces are left out.
            if (!d->name || !*d->name || (d->flags & kPcapIfLoopback) || !isEthernet(d->name))
                continue;
            names += QByteArray(d->name) + '\0';
            // Falling back to the name keeps one description per name.
            const QByteArray description = d->description && *d->description ? QByteArray(d->description)
                                                                               : QByteArray(d->name);
            descriptions += description + '\0';
        }
        pc->freealldevs(devices);
        // Names, an extra 0, descriptions, an extra 0: the layout parseAdapterNames8 reads. With
        // no adapters it is the 2-byte block "\0\0".
        const QByteArray block = names + '\0' + descriptions + '\0';
        // Too small: the needed size goes back in *size, so the caller can retry with a larger
        // buffer.
        if (std::uint32_t(block.size()) > *size) {
            *size = std::uint32_t(block.size());
            return false;
        }
        std::memcpy(buffer, block.constData(), std::size_t(block.size()));
        *size = std::uint32_t(block.size());
        return true;
    };

    api.PacketOpenAdapter = [pc](const char *name) -> TPacketAdapter * {
        char err[kErrbufSize] = {};
        if (!name || !*name)
            return nullptr;
        pcap *h = pc->create(name, err);
        if (!h)
            return nullptr;
        pc->set_snaplen(h, kMaxSnap);
        pc->set_promisc(h, 0);
        pc->set_timeout(h, 100);
        pc->set_buffer_size(h, kDriverBuffer);
        // Immediate mode delivers each frame as it arrives instead of batching it until the
        // time-out.
        pc->set_immediate_mode(h, 1);
        // Negative results of pcap_activate are errors. Non-blocking mode makes next_ex return 0
        // when nothing is queued; PacketReceivePacket does its waiting with poll instead.
        if (pc->activate(h) < 0 || pc->setnonblock(h, 1, err) < 0) {
            pc->close(h);
            return nullptr;
        }
        auto *a = new TPacketAdapter;
        a->handle = h;
        a->name = name;
        a->fd = pc->get_selectable_fd(h);
        return a;
    };

    api.PacketCloseAdapter = [pc](TPacketAdapter *a) {
        if (!a)
            return;
        pc->close(a->handle);
        delete a;
    };

    api.PacketAllocatePacket = [] { return new TPacketObject; };
    // The buffer stays the caller's; this only records it and clears the received count.
    api.PacketInitPacket = [](TPacketObject *p, void *buffer, std::uint32_t length) {
        p->buffer = static_cast<std::uint8_t *>(buffer);
        p->length = length;
        p->bytesReceived = 0;
    };
    api.PacketFreePacket = [](TPacketObject *p) { delete p; };

    // Promiscuous mode through the capture socket's membership, which can be
    // changed on an open adapter.
    api.PacketSetHwFilter = [](TPacketAdapter *a, std::uint32_t filter) {
        if (!a || a->fd < 0)
            return false;
        // Only the promiscuous bit is looked at; when it already matches, nothing is changed.
        const bool wanted = filter & kFilterPromiscuous;
        if (wanted == a->promiscuous)
            return true;
        packet_mreq req{};
        req.mr_ifindex = int(if_nametoindex(a->name.c_str()));
        req.mr_type = PACKET_MR_PROMISC;
        if (req.mr_ifindex == 0
            || setsockopt(a->fd, SOL_PACKET, wanted ? PACKET_ADD_MEMBERSHIP : PACKET_DROP_MEMBERSHIP, &req,
                          sizeof req) != 0)
            return false;
        // Updated only after the membership change succeeds, so a failure leaves the old state in
        // place.
        a->promiscuous = wanted;
        return true;
    };

    api.PacketGetNetType = [pc](TPacketAdapter *a, TNetType *type) {
        if (!a || !type || pc->datalink(a->handle) != kDltEthernet)
            return false;
        // Only Ethernet adapters are accepted; type and speed are reported as 0.
        type->linkType = 0;
        type->linkSpeed = 0;
        return true;
    };

    if (pc->stats)
        api.PacketGetStats = [pc](TPacketAdapter *a, std::uint32_t *received, std::uint32_t *dropped) {
            Pcap::Stats st{};
            if (!a || pc->stats(a->handle, &st) != 0)
                return false;
            *received = st.received;
            *dropped = st.dropped;
            return true;
        };

    api.PacketSetSnapLen = [](TPacketAdapter *a, int snapLength) {
        // 0 becomes 1 and 100000 becomes 65535.
        a->snapLength = std::clamp(snapLength, 1, kMaxSnap);
        return a->snapLength;
    };

    // The driver buffer is set when the adapter opens; it is that size.
    api.PacketSetBuff = [](TPacketAdapter *a, int bytes) { return a && bytes > 0 && bytes <= kDriverBuffer; };

    api.PacketSetReadTimeout = [](TPacketAdapter *a, int milliseconds) {
        if (!a)
            return false;
        // Used as poll's time-out: -1 waits until a frame arrives, 0 returns at once.
        a->readTimeout = milliseconds;
        return true;
    };

    api.PacketReceivePacket = [pc](TPacketAdapter *a, TPacketObject *p, bool wait) {
        if (!a || !p || !p->buffer)
            return false;
        p->bytesReceived = 0;
        pollfd pfd{a->fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, wait ? a->readTimeout : 0);
        // An interrupted wait counts as a time-out: success with an empty block.
        if (ready < 0)
            return errno == EINTR;
        if (ready == 0)
            return true; // time-out: an empty block
        // The largest record one frame can take, e.g. snap length 65535 gives 65556; looping only
        // while that fits means a copy never overruns the buffer, and used never exceeds length.
        const std::size_t largest = frameRecordSize(kFrameHeaderStride, std::uint32_t(a->snapLength));
        std::size_t used = 0;
        while (p->length - used >= largest) {
            pcap_pkthdr *h = nullptr;
            const unsigned char *data = nullptr;
            // Drains what is queued: 0 means nothing more; an error fails the call only when
            // nothing was gathered, otherwise the frames read so far are returned.
            const int rc = pc->next_ex(a->handle, &h, &data);
            if (rc == 0)
                break;
            if (rc < 0) {
                if (used == 0)
                    return false;
                break;
            }
            TFrameHeader fh;
            fh.seconds = std::uint32_t(h->ts.tv_sec);
            fh.microseconds = std::uint32_t(h->ts.tv_usec);
            fh.capturedLength = std::min<std::uint32_t>(h->caplen, std::uint32_t(a->snapLength));
            fh.wireLength = h->len;
            // Each record is a 20-byte header, the captured bytes and padding to 4, the layout
            // walkFrames reads.
            fh.headerLength = kFrameHeaderStride;
            writeFrameHeader(p->buffer + used, fh);
            std::memcpy(p->buffer + used + kFrameHeaderStride, data, fh.capturedLength);
            used += frameRecordSize(fh.headerLength, fh.capturedLength);
        }
        p->bytesReceived = std::uint32_t(used);
        return true;
    };

    api.PacketRequest = [](TPacketAdapter *a, bool set, TPacketOidData *request) {
        // Only queries of kOidCurrentAddress with room for 6 bytes are served.
        if (!a || !request || set || request->oid != kOidCurrentAddress || request->length < 6)
            return false;
        ifreq req;
        if (!interfaceRequest(a->name.c_str(), SIOCGIFHWADDR, req))
            return false;
        std::memcpy(request->data, req.ifr_hwaddr.sa_data, 6);
        request->length = 6;
        return true;
    };

    api.PacketGetNetInfoEx = [](const char *name, std::uint8_t *entries, int *count) {
        // *count is the capacity in long entries on entry and the number filled on return; an
        // unknown interface fails.
        if (!name || !entries || !count || if_nametoindex(name) == 0)
            return false;
        ifaddrs *list = nullptr;
        if (getifaddrs(&list) != 0)
            return false;
        int filled = 0;
        for (ifaddrs *i = list; i && filled < *count; i = i->ifa_next) {
            // Only IPv4 addresses whose interface name matches exactly are taken.
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || std::strcmp(i->ifa_name, name) != 0)
                continue;
            TAdapterAddress a;
            auto take = [](sockaddr *s, TIpAddr &out) {
                if (s && s->sa_family == AF_INET)
                    std::memcpy(out.data(), &reinterpret_cast<sockaddr_in *>(s)->sin_addr, 4);
            };
            take(i->ifa_addr, a.address);
            take(i->ifa_netmask, a.mask);
            // Without IFF_BROADCAST the broadcast stays 0.
            if (i->ifa_flags & IFF_BROADCAST)
                take(i->ifa_broadaddr, a.broadcast);
            writeLongAddressEntry(entries, filled++, a);
        }
        freeifaddrs(list);
        *count = filled;
        return true;
    };

    return api;
}

std::mutex g_libraryMutex;
// Keyed by the names joined with '\n'; entries are not removed, so returned pointers stay valid.
std::map<QString, std::unique_ptr<PacketApi>> g_libraries;

} // namespace

const PacketApi *loadPacketLibrary(const QStringList &libpcapNames)
{
    std::lock_guard<std::mutex> lock(g_libraryMutex);
    const QString key = libpcapNames.join(QLatin1Char('\n'));
    auto it = g_libraries.find(key);
    if (it != g_libraries.end())
        return it->second.get();
    std::shared_ptr<Pcap> pc = openLibpcap(libpcapNames);
    // A failed load is not cached.
    if (!pc)
        return nullptr; // tried again by the next call
    auto api = std::make_unique<PacketApi>(makeApi(pc));
    const PacketApi *result = api.get();
    g_libraries.emplace(key, std::move(api));
    return result;
}

const PacketApi *packetLibrary()
{
    // Tried in this order.
    static const QStringList names{QStringLiteral("libpcap.so.0.8"), QStringLiteral("libpcap.so.1"),
                                   QStringLiteral("libpcap.so")};
    return loadPacketLibrary(names);
}
